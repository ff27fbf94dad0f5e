#!/usr/bin/env bash
# Installs the Debian 12 packages KORVA needs to build, run, test and benchmark; skips what is present.
# Assumes nothing but bash and apt-get (a minimal Debian 12 with the checkout): every tool the
# scripts, the tests and the portal call comes from this list.
set -euo pipefail
PKGS=(cmake ninja-build g++ ccache pkg-config
      qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql qt6-translations-l10n
      qt6-webengine-dev
      libxlsxwriter-dev zlib1g-dev sqlite3 libsqlite3-dev libgmp-dev libpq-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      fonts-wqy-microhei tzdata poppler-utils
      postgresql-15 postgresql-client-15 passwd
      xvfb xauth x11-utils time)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "install-deps: these packages are missing and installing them needs root; run as root" \
           "or install sudo: ${missing[*]}" >&2
      exit 1
    fi
    SUDO=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${SUDO[@]}" apt-get update -qq || echo "install-deps: apt-get update failed; trying the package lists already present" >&2
  "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
