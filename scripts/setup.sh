#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; quiet and quick when present.
# Packages named as arguments come too (the package and Windows scripts' own tools).
set -euo pipefail
# qt6-tools-dev and qt6-l10n-tools: the linguist tools that build the English translation;
# qt6-translations-l10n: Qt's own dialogs in Chinese; clang and libclang-rt-14-dev: the fuzz targets.
pkgs=(cmake g++ qt6-base-dev qt6-serialport-dev fonts-wqy-microhei fonts-dejavu-core xvfb xauth dpkg-dev desktop-file-utils
      qt6-l10n-tools qt6-tools-dev qt6-translations-l10n clang libclang-rt-14-dev "$@")
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
