#!/usr/bin/env bash
# Builds the Debian package and checks it as an installer would see it: lintian finds no
# error in it, its files, its Depends, its desktop entry, its documents and man pages, and the
# programs extracted from it answering --version.
set -euo pipefail
cd "$(dirname "$0")/.."
# lintian, and man (man-db) to read the man pages.
./scripts/setup.sh lintian man-db
version=$(sed -n 's/^project(vlm .*VERSION \([0-9.]*\)).*/\1/p' CMakeLists.txt)
deb=build-pkg/vlm-tool_${version}_amd64.deb
./scripts/package.sh >/dev/null
fail() { echo "package check: $*" >&2; exit 1; }
[ -f "$deb" ] || fail "no $deb"

# Errors fail the check; warnings and the rest are shown.
lint=$(lintian --allow-root --tag-display-limit 0 "$deb" 2>&1 || true)
[ -n "$lint" ] && echo "$lint" >&2
if grep -q '^E: ' <<<"$lint"; then
  fail "lintian found errors"
fi
grep -q "^vlm-tool (${version})" packaging/changelog || fail "packaging/changelog does not start at ${version}"

contents=$(dpkg-deb -c "$deb")
for f in usr/bin/vlmtool usr/bin/vlmctl usr/bin/vlmsim usr/share/applications/vlm-tool.desktop \
         usr/share/icons/hicolor/48x48/apps/vlm-tool.png usr/share/icons/hicolor/256x256/apps/vlm-tool.png \
         usr/share/doc/vlm-tool/copyright usr/share/doc/vlm-tool/changelog.gz usr/share/doc/vlm-tool/README.md.gz \
         usr/share/man/man1/vlmtool.1.gz usr/share/man/man1/vlmctl.1.gz usr/share/man/man1/vlmsim.1.gz; do
  grep -q "\./$f\$" <<<"$contents" || fail "$f missing"
done
depends=$(dpkg-deb -f "$deb" Depends)
grep -q "libqt6serialport6" <<<"$depends" || fail "Depends lacks the Qt serial-port runtime: $depends"
grep -q "fonts-wqy-microhei" <<<"$depends" || fail "Depends lacks the CJK font: $depends"
grep -q "qt6-translations-l10n" <<<"$depends" || fail "Depends lacks Qt's translations: $depends"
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
# Read whole first here too: grep -q leaving at the first line can break the program's pipe.
help=$("$root/usr/bin/vlmctl" --help)
grep -q "^usage: vlmctl" <<<"$help" || fail "vlmctl --help"
help=$("$root/usr/bin/vlmtool" --help)
grep -q "^usage: vlmtool" <<<"$help" || fail "vlmtool --help"
# Each man page reads without a warning from man or groff, under its name, with its options.
for p in vlmtool vlmctl vlmsim; do
  page=$root/usr/share/man/man1/$p.1.gz
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>"$root/man-warnings") || fail "man -l $p.1.gz failed"
  [ ! -s "$root/man-warnings" ] || fail "man -l $p.1.gz warned: $(cat "$root/man-warnings")"
  grep -q "^NAME" <<<"$text" || fail "$p.1.gz has no NAME"
  grep -q "^SYNOPSIS" <<<"$text" || fail "$p.1.gz has no SYNOPSIS"
  grep -q -- "--version" <<<"$text" || fail "$p.1.gz lacks --version"
done
# The English translation travels inside the programs.
en=$("$root/usr/bin/vlmctl" --lang en --port /dev/vlm-no-such-port kx310 read || true)
[ "$en" = "port Port not found or in use" ] || fail "vlmctl --lang en said '$en'"
echo "package check: $deb ($(du -k "$deb" | cut -f1) KiB) good; Depends: $depends"
