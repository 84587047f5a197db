#!/usr/bin/env bash
# Cross-builds Qt's base (the version Debian ships, from Debian's own source package) for
# 64-bit Windows with MinGW, once, into a cache folder outside the repository. Reused while
# the folder holds a finished install; a fresh machine builds it again (25-40 min on 2 cores).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/env.sh"
cache="$qt_cache"
prefix="$qt"
if [ -f "$prefix/.complete" ]; then
  echo "Qt for Windows: $prefix (cached)"
  exit 0
fi
mkdir -p "$cache"
start=$(date +%s)

# The source, through an apt configuration of our own so the machine's sources stay as they are.
src=$(ls -d "$cache"/src/qt6-base-*/ 2>/dev/null | head -1 || true)
if [ -z "$src" ]; then
  apt="$cache/apt"
  mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$cache/src"
  suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  echo "deb-src http://deb.debian.org/debian $suite main" > "$apt/sources.list"
  opts=(-o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent
        -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt" -o Debug::NoLocking=1
        -o APT::Sandbox::User=root)
  echo "== fetching Qt's base source (Debian's qt6-base)"
  apt-get "${opts[@]}" update -qq
  (cd "$cache/src" && apt-get "${opts[@]}" source -qq qt6-base)
  src=$(ls -d "$cache"/src/qt6-base-*/ | head -1)
fi
src="${src%/}"
echo "== configuring Qt for Windows from $src"
build="$cache/build"
rm -rf "$build"
mkdir -p "$build"
cmake -S "$src" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/mingw.cmake" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
  -DFEATURE_sql=OFF -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_dbus=OFF \
  -DFEATURE_openssl=OFF -DFEATURE_tabletevent=OFF -DFEATURE_dynamicgl=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
  -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
  -DFEATURE_testlib=ON -DFEATURE_printsupport=ON > "$cache/configure.log" 2>&1 \
  || { tail -40 "$cache/configure.log"; exit 1; }
echo "== building Qt for Windows (25-40 min on two cores the first time)"
# Ninja's own [n/N] lines are the progress shown.
set +e
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" 2>&1 | tee "$cache/build.log" \
  | grep --line-buffered -E '^\[[0-9]+/[0-9]+\]' | awk '{ if (NR % 200 == 0) { print $1; fflush() } }'
rc=${PIPESTATUS[0]}
set -e
[ "$rc" -eq 0 ] || { grep -m20 -B2 -A10 'error' "$cache/build.log" | head -60; exit 1; }
cmake --install "$build" > "$cache/install.log"
touch "$prefix/.complete"
rm -rf "$build"
echo "Qt for Windows built in $(( ($(date +%s) - start) / 60 )) min: $prefix"
