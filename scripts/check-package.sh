#!/usr/bin/env bash
# Builds the Debian package and checks it as an installer would see it: its files, its
# Depends, its desktop entry, and the programs extracted from it answering --version.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(vlm .*VERSION \([0-9.]*\)).*/\1/p' CMakeLists.txt)
deb=build-pkg/vlm-tool_${version}_amd64.deb
./scripts/package.sh >/dev/null
fail() { echo "package check: $*" >&2; exit 1; }
[ -f "$deb" ] || fail "no $deb"

contents=$(dpkg-deb -c "$deb")
for f in usr/bin/vlmtool usr/bin/vlmctl usr/bin/vlmsim usr/share/applications/vlm-tool.desktop \
         usr/share/icons/hicolor/48x48/apps/vlm-tool.png usr/share/icons/hicolor/256x256/apps/vlm-tool.png; do
  grep -q "\./$f\$" <<<"$contents" || fail "$f missing"
done
depends=$(dpkg-deb -f "$deb" Depends)
grep -q "libqt6serialport6" <<<"$depends" || fail "Depends lacks the Qt serial-port runtime: $depends"
grep -q "fonts-wqy-microhei" <<<"$depends" || fail "Depends lacks the CJK font: $depends"
# Read whole first: grep -q leaving early would break dpkg-deb's pipe and, with pipefail, the check.
description=$(dpkg-deb -f "$deb" Description)
grep -q dialout <<<"$description" || fail "description does not mention the dialout group"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/vlm-tool.desktop" || fail "desktop entry does not validate"
for p in vlmtool vlmctl vlmsim; do
  out=$("$root/usr/bin/$p" --version)
  [ "$out" = "$p $version" ] || fail "$p --version said '$out'"
done
"$root/usr/bin/vlmctl" --help | grep -q "^usage: vlmctl" || fail "vlmctl --help"
"$root/usr/bin/vlmtool" --help | grep -q "^usage: vlmtool" || fail "vlmtool --help"
# The English translation travels inside the programs.
en=$("$root/usr/bin/vlmctl" --lang en --port /dev/vlm-no-such-port kx310 read || true)
[ "$en" = "port Port not found or in use" ] || fail "vlmctl --lang en said '$en'"
echo "package check: $deb ($(du -k "$deb" | cut -f1) KiB) good; Depends: $depends"
