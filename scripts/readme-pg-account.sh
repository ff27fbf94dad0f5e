#!/usr/bin/env bash
# Makes an account in an empty PostgreSQL database by the README's own steps (its
# create-pg-account.sh line and its psql rows), the README's example connection replaced by this one:
#   PGPASSWORD=... scripts/readme-pg-account.sh "host=... port=... dbname=... user=..."
# Used by the tests and the documented-commands check, so that what the README shows is what runs.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 \"host=... port=... dbname=... user=...\"" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
# The code block that starts with the script's line, up to its end.
steps="$(awk '/^    PGPASSWORD=\.\.\. scripts\/create-pg-account\.sh / { on = 1 }
              on && !/^    / { exit }
              on { print substr($0, 5) }' README.md)"
if ! grep -q '^psql "host=db\.example' <<<"$steps"; then
  echo "readme-pg-account: README.md shows no create-pg-account.sh line followed by psql rows" >&2
  exit 1
fi
export README_PG_CONN="$1"
steps="$(sed -E 's/^PGPASSWORD=\.\.\. //; s/"host=db\.example[^"]*"/"$README_PG_CONN"/g' <<<"$steps")"
bash -euo pipefail -c "$steps"
