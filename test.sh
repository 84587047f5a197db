#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite twice: a plain build, then a build with
# address and undefined-behaviour sanitizers running the same tests; then each fuzz target
# for a few seconds (a clang build of its own).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen

echo "== build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
echo "== tests"
ctest --test-dir build --output-on-failure -j2

echo "== package"
./scripts/check-package.sh

echo "== sanitizer build (address, undefined)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVLM_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
echo "== tests under sanitizers"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j2
echo "== fuzz targets, a few seconds each (scripts/fuzz.sh runs them longer)"
./scripts/fuzz.sh 5
echo "== all tests passed"
