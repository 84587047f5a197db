# Sourced by the Windows scripts: where the cross-built Qt, the MinGW runtime and the
# version are, in one place.
qt_cache="${VLM_QT_WIN:-${XDG_CACHE_HOME:-$HOME/.cache}/vlm-qt-win}"
qt="$qt_cache/qt"
version=$(sed -n 's/^project(vlm .*VERSION \([0-9.]*\)).*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../../CMakeLists.txt")
# The MinGW runtime's DLLs: libstdc++ and libgcc beside the posix compiler, libwinpthread.
gcclib() { dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)"; }
winpthreadlib=/usr/x86_64-w64-mingw32/lib
# WINEPATH for programs run straight from build-win: Qt's DLLs and the runtime's.
build_winepath() { echo "$(winepath -w "$qt/bin");$(winepath -w "$(gcclib)");$(winepath -w "$winpthreadlib")"; }
