#!/usr/bin/env bash
# Builds a release of the three programs, their man pages and the Debian package
# build-pkg/vlm-tool_<version>_amd64.deb (install: sudo apt install ./build-pkg/vlm-tool_*.deb).
set -euo pipefail
cd "$(dirname "$0")/.."
# help2man: the man pages, made from the programs' --help.
./scripts/setup.sh help2man
cmake -S . -B build-pkg -DCMAKE_BUILD_TYPE=Release -DVLM_TESTS=OFF >/dev/null
cmake --build build-pkg -j"$(nproc 2>/dev/null || echo 2)" --target vlmtool vlmctl vlmsim packagedocs
rm -f build-pkg/vlm-tool_*.deb
(cd build-pkg && cpack -G DEB >/dev/null)
ls build-pkg/vlm-tool_*_amd64.deb
