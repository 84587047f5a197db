#!/usr/bin/env bash
# Refreshes translations/vlm_en.ts from the sources (a developer's tool, not part of the build):
# new texts come in unfinished, texts gone from the sources are dropped. Then
# scripts/ts-fill.py fills the translations from a dictionary.
set -euo pipefail
cd "$(dirname "$0")/.."
LUPDATE=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
"$LUPDATE" -silent src cli -ts translations/vlm_en.ts -target-language en -no-obsolete -locations none
