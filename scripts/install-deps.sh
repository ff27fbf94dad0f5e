#!/usr/bin/env bash
# Installs the Debian 12 packages KORVA needs to build, run and test; skips what is present.
set -euo pipefail
PKGS=(cmake ninja-build g++ ccache pkg-config
      qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql qt6-translations-l10n
      libxlsxwriter-dev zlib1g-dev libgmp-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      fonts-wqy-microhei xvfb xauth poppler-utils sqlite3 libsqlite3-dev
      postgresql-15 postgresql-client-15)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -y -qq || true
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
