#!/usr/bin/env bash
# Writes the gzipped man page of one of the programs from its --help and --version
# (help2man), for the Debian package: scripts/manpage.sh PROGRAM "one-line summary" OUT.1.gz
set -euo pipefail
prog=$(realpath "$1")
summary=$2
out=$3
name=$(basename "$prog")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# help2man finds the synopsis under "Usage:" with "or:" lines; the programs say "usage:"
# and indent the other forms under the first.
cat >"$work/$name" <<WRAP
#!/bin/sh
"$prog" "\$@" | sed -e '1s/^usage:/Usage:/' -e 's/^       \\($name\\) /  or:  \\1 /'
WRAP
chmod +x "$work/$name"
see=()
for other in vlmtool vlmctl vlmsim; do
  [ "$other" = "$name" ] || see+=("\\fB$other\\fR(1)")
done
{
  echo "[SEE ALSO]"
  echo "${see[0]}, ${see[1]}; /usr/share/doc/vlm-tool/README.md.gz"
} >"$work/include"
# The help holds Chinese words: read it as UTF-8.
help2man --locale=C.UTF-8 --no-info --name="$summary" --include="$work/include" --output="$work/$name.1" "$work/$name"
gzip -9n -c "$work/$name.1" >"$out"
