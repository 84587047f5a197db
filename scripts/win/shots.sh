#!/usr/bin/env bash
# Screenshots of the Windows build under Wine, for the README (docs/win-*.png):
#   win-demo.png    vlmtool.exe --demo as Wine shows it on an X display, the KX310 panel
#                   opened from its menu;
#   win-kx310.png, win-filedialog.png   from vlmshots.exe, drawn by the Windows build of Qt.
# Needs scripts/windows.sh first. Wine gets a prefix of its own with Debian's Chinese font.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
out="${1:-docs}"
. scripts/win/env.sh
work=$(mktemp -d /tmp/vlm-shots.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win64
display=:$(( 50 + RANDOM % 40 ))
Xvfb "$display" -screen 0 1366x768x24 >/dev/null 2>&1 &
xvfb=$!
cleanup() { wineserver -k 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
export DISPLAY=$display
wineboot -i >/dev/null 2>&1
wineserver -w
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$WINEPREFIX/drive_c/windows/Fonts/"
stage="$root/build-win/stage"

# The program as a technician starts it.
wine "$stage/vlmtool.exe" --demo --lang zh >/dev/null 2>&1 &
for _ in $(seq 60); do xdotool search --name "VLM" >/dev/null 2>&1 && break; sleep 0.5; done
sleep 3
win=$(xdotool search --name "VLM" | head -1)
xdotool windowmove "$win" 20 20
sleep 1
# The menu bar's first menu, then its first entry (the KX310 panel).
xdotool mousemove 60 30 click 1; sleep 1
xdotool key Down Return; sleep 6
import -window root "$out/win-demo.png"
wineserver -k 2>/dev/null || true

# The README's set, drawn by the Windows build.
mkdir -p "$work/set"
WINEPATH="$(build_winepath)" QT_PLUGIN_PATH="$(winepath -w "$qt/plugins")" \
  timeout 600 wine "$root/build-win/vlmshots.exe" "$(winepath -w "$work/set")" >"$work/vlmshots.log" 2>&1 || true
for f in kx310 filedialog; do
  [ -f "$work/set/$f.png" ] && cp "$work/set/$f.png" "$out/win-$f.png"
done
ls -la "$out"/win-*.png
