#!/usr/bin/env bash
# The Windows tests under Wine, on what scripts/windows.sh built in build-win/:
#  1. the test programs that need no pseudo-terminal (build-win/windows-tests.txt), offscreen;
#  2. the Windows serial port's own test against a COM port mapped to a pseudo-terminal;
#  3. the installer, installed silently, and the installed programs end to end: vlmctl
#     against vlmsim behind COM5, a search, a pulled adapter during --watch and its return.
# Wine runs in a prefix of its own in a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
. scripts/win/env.sh
work=$(mktemp -d /tmp/vlm-wine.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win64
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail=0
failed() { echo "FAIL: $*"; fail=1; }

# Windows' own platform on a virtual X display: under Wine, Qt's offscreen platform cannot
# make the windows the panel tests open. Wine's desktop
# starts with the prefix, so the display comes first.
display=:$(( 100 + RANDOM % 100 ))
Xvfb "$display" -screen 0 1920x1080x24 >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display QT_QPA_PLATFORM=windows
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done

t0=$(date +%s)
echo "== Wine prefix"
wineboot -i >/dev/null 2>&1
wineserver -w
# Chinese glyphs: a Chinese Windows has its fonts; the prefix gets Debian's.
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$WINEPREFIX/drive_c/windows/Fonts/"

# Qt's DLLs and plugins for the test programs, straight from the cross-built Qt.
export WINEPATH="$(build_winepath)"
export QT_PLUGIN_PATH="$(winepath -w "$qt/plugins")"
echo "== test programs"
while read -r t; do
  [ -n "$t" ] && [ "$t" != tst_winserial_win ] || continue
  exe=$(find build-win/tests -name "$t.exe" | head -1)
  start=$(date +%s%N)
  # Results in a file of their own: whatever Wine prints stays apart.
  if timeout 300 wine "$exe" -o "$(winepath -w "$work/$t.txt"),txt" >"$work/$t.log" 2>&1; then
    printf '  %-28s passed  %5d ms\n' "$t" $(( ($(date +%s%N) - start) / 1000000 ))
  else
    failed "$t"; grep -E "^(FAIL|QWARN|QFATAL|   |Totals)|failure location" "$work/$t.txt" | head -30 || true
  fi
done < build-win/windows-tests.txt

# A COM port whose far end is socat: each connection to its TCP port gets a new
# pseudo-terminal behind COM5; closing it hangs the line up, like a pulled adapter.
peer_port=$(( 20000 + RANDOM % 20000 ))
# (-t and unlink-close: a closing terminal's link must not take its successor's away.)
socat -t 0.05 TCP-LISTEN:$peer_port,bind=127.0.0.1,reuseaddr,fork \
  PTY,link="$work/com5",raw,echo=0,unlink-close=0 >/dev/null 2>&1 &
pids+=($!)
ln -sf "$work/com5" "$WINEPREFIX/dosdevices/com5"
sleep 0.5

echo "== Windows serial port"
if VLM_TEST_COM=COM5 VLM_TEST_PEER=$peer_port timeout 300 wine "$(find build-win/tests -name tst_winserial_win.exe)" \
    -o "$(winepath -w "$work/winserial.txt"),txt" >"$work/winserial.log" 2>&1; then
  grep -E "^(PASS|SKIP)" "$work/winserial.txt" | sed 's/^/  /'
else
  failed tst_winserial_win; grep -E "^(PASS|FAIL|QWARN|   |Totals)|failure location" "$work/winserial.txt" | head -30 || true
fi
kill "${pids[-1]}" 2>/dev/null || true
unset 'pids[-1]'

echo "== installer"
unset QT_PLUGIN_PATH WINEPATH QT_QPA_PLATFORM
wine "build-win/vlm-tool-$version-setup.exe" /S >/dev/null 2>&1
wineserver -w
inst="$WINEPREFIX/drive_c/Program Files/VLM Tool"
[ -f "$inst/vlmctl.exe" ] || failed "installer: no vlmctl.exe in $inst"
out=$(wine "$inst/vlmctl.exe" --version 2>&1 | tr -d '\r' || true)
[ "$out" = "vlmctl $version" ] && echo "  vlmctl.exe --version: $out" || failed "vlmctl --version: $out"
ls "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/" | grep -q "VLM综合测试软件" \
  && echo "  Start-menu entry: VLM综合测试软件" || failed "no Start-menu entry"

# The installed vlmsim serves a line on TCP; socat puts it behind COM5, as a USB adapter would be.
sim_port=$(( 20000 + RANDOM % 20000 ))
wine "$inst/vlmsim.exe" kx310:1:9600 mz21:7:9600 --tcp $sim_port >"$work/sim.out" 2>"$work/sim.err" &
pids+=($!)
for _ in $(seq 50); do grep -q "^TCP" "$work/sim.out" 2>/dev/null && break; sleep 0.2; done
grep -q "^TCP" "$work/sim.out" || { failed "vlmsim.exe --tcp did not start"; cat "$work/sim.err"; }
adapter() {
  socat PTY,link="$work/adapter",raw,echo=0 TCP:127.0.0.1:$sim_port 2>/dev/null &
  adapter_pid=$!
  pids+=($adapter_pid)
  for _ in $(seq 50); do [ -e "$work/adapter" ] && break; sleep 0.1; done
}
adapter
ln -sf "$work/adapter" "$WINEPREFIX/dosdevices/com5"
ctl() { wine "$inst/vlmctl.exe" --lang zh "$@" | tr -d '\r' || true; }

echo "== vlmctl.exe against vlmsim.exe behind COM5"
out=$(ctl --port COM5 --addr 1 kx310 read)
echo "  kx310 read: $out"
echo "$out" | grep -q "^temperature=[0-9.-]* humidity=[0-9.]*$" || failed "kx310 read"
out=$(ctl --port COM5 mz21 search --rates 9600 2>"$work/search.err")
echo "  mz21 search: $out"
echo "$out" | grep -q "baud=9600 address=7" || failed "mz21 search"

echo "== a pulled adapter during --watch"
ctl --port COM5 --addr 1 --watch --period 500 kx310 read >"$work/watch.out" &
watch_pid=$!
sleep 4
kill "$adapter_pid"
sleep 4
adapter
sleep 6
kill -INT "$watch_pid" 2>/dev/null || true
wineserver -k >/dev/null 2>&1 || true
sed 's/^/  /' "$work/watch.out" | head -40
grep -q "串口已断开" "$work/watch.out" || failed "the pulled adapter was not reported"
sed -n '/串口已断开/,$p' "$work/watch.out" | grep -q "^temperature=" || failed "no reading once the adapter was back"

echo "(Wine tests: $(( $(date +%s) - t0 )) s)"
[ $fail -eq 0 ] && echo "== Windows tests passed" || { echo "== Windows tests FAILED"; exit 1; }
