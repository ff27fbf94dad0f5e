#!/usr/bin/env bash
# Installs what is missing, builds, and starts the portal on a demo account (embedded SQLite).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
PORTAL=build/bin/korva-portal
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found. Starting the portal under Xvfb (a virtual X display)."
  echo "To see it, run ./run.sh from a desktop session, or use Qt's VNC plugin:"
  echo "  QT_QPA_PLATFORM=vnc:size=1280x800 $PORTAL --demo   (then connect a VNC viewer to port 5900)"
  if ! command -v xvfb-run >/dev/null; then
    echo "xvfb-run is not installed; use the VNC command above." >&2
    exit 1
  fi
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$PORTAL" --demo "$@"
fi
exec "$PORTAL" --demo "$@"
