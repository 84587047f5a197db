#!/usr/bin/env bash
# Fails when a folder of src/ includes a folder it may not (see src/README.md): the layers
# run one way, app -> panels -> widgets -> devices -> link -> i18n, with cli and sim
# beside them.
set -euo pipefail
cd "$(dirname "$0")/../src"
declare -A allowed=(
  [app]="app panels widgets devices link i18n"
  [panels]="panels widgets devices link i18n"
  [widgets]="widgets devices link i18n"
  [cli]="cli devices link i18n"
  [devices]="devices link i18n"
  [sim]="sim link i18n"
  [link]="link i18n"
  [i18n]="i18n"
)
bad=0
for dir in */; do
  dir=${dir%/}
  if [ -z "${allowed[$dir]+x}" ]; then
    echo "src/$dir: a folder without a layer (add it to src/README.md and this script)"
    bad=1
    continue
  fi
  while IFS= read -r hit; do
    target=$(sed -E 's@.*#include "([^/"]+)/.*@\1@' <<<"${hit#*:*:}")
    case " ${allowed[$dir]} " in
      *" $target "*) ;;
      *) echo "src/$hit: $dir may not include $target"; bad=1 ;;
    esac
  done < <(grep -rnE '^\s*#\s*include "[^/"]+/' "$dir" || true)
done
[ $bad -eq 0 ] && echo "layers: one way"
exit $bad
