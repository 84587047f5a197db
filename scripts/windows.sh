#!/usr/bin/env bash
# The Windows build, cross-compiled on Debian: installs what it needs, cross-builds Qt's base
# once into a cache folder (scripts/win/qt.sh), cross-builds the programs and the tests that
# run under Wine, and packages them in build-win/:
#   vlm-tool-<version>-setup.exe   the installer (NSIS)
#   vlm-tool-<version>-win64.zip   the same files, to run from a folder or a USB stick
# `scripts/windows.sh test` then runs the Windows tests under Wine (scripts/win/wine-tests.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
mode="${1:-build}"
case "$mode" in build|test) ;; *) echo "usage: scripts/windows.sh [build|test]" >&2; exit 2 ;; esac
start=$(date +%s)

# Debian's host Qt tools (moc, rcc, lrelease of the same version) come with the Linux setup.
./scripts/setup.sh g++-mingw-w64-x86-64-posix ninja-build nsis zip wine wine64 socat \
  xvfb xauth x11-utils dpkg-dev xz-utils

./scripts/win/qt.sh
. scripts/win/env.sh
# Qt's own Chinese texts, where Qt looks for them (the tests) and beside the programs (below).
mkdir -p "$qt/translations"
cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$qt/translations/"

echo "== building the Windows programs"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/scripts/win/mingw.cmake" "${launcher[@]}" >/dev/null
cmake --build build-win -j"$(nproc 2>/dev/null || echo 2)"

echo "== packaging"
stage=build-win/stage
rm -rf "$stage"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/translations"
cp build-win/vlmtool.exe build-win/vlmctl.exe build-win/vlmsim.exe "$stage/"
for m in Core Gui Widgets Network PrintSupport; do cp "$qt/bin/Qt6$m.dll" "$stage/"; done
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
[ -f "$qt/plugins/styles/qwindowsvistastyle.dll" ] && cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
cp "$(gcclib)/libstdc++-6.dll" "$(gcclib)/libgcc_s_seh-1.dll" "$winpthreadlib/libwinpthread-1.dll" "$stage/"
# Qt's own Chinese texts, so its file and print dialogs speak the interface's language.
cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$stage/translations/"
x86_64-w64-mingw32-strip "$stage"/*.exe
cp README.md "$stage/README.txt"
rm -f build-win/vlm-tool-*-setup.exe build-win/vlm-tool-*-win64.zip
(cd packaging/windows && makensis -V2 -DVERSION="$version" -DSTAGE="$root/$stage" \
  -DOUT="$root/build-win/vlm-tool-$version-setup.exe" vlm-tool.nsi)
rm -rf "build-win/vlm-tool-$version"
cp -r "$stage" "build-win/vlm-tool-$version"
(cd build-win && zip -qr9 "vlm-tool-$version-win64.zip" "vlm-tool-$version")
rm -rf "build-win/vlm-tool-$version"
ls -la build-win/vlm-tool-"$version"-setup.exe build-win/vlm-tool-"$version"-win64.zip
echo "Windows build done in $(( ($(date +%s) - start) / 60 )) min $(( ($(date +%s) - start) % 60 )) s"

if [ "$mode" = test ]; then
  ./scripts/win/wine-tests.sh
fi
