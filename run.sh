#!/usr/bin/env bash
# Sets up, builds and starts the program in demo mode on the built-in simulated bus.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target vlmtool vlmsim vlmctl
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting under xvfb-run (a virtual display; nothing will be seen)."
  exec xvfb-run -a ./build/vlmtool --demo "$@"
fi
exec ./build/vlmtool --demo "$@"
