#!/usr/bin/env bash
# Creates the KORVA tables in an existing PostgreSQL database:
#   PGPASSWORD=... scripts/create-pg-account.sh "host=db.example port=5432 dbname=korva user=admin"
# The argument is a libpq connection string (or a database name). The system tables go into the
# schema qvsystem (made when missing, and filled only when its tables are not there yet); the
# account tables into the first schema of the role's search_path (normally public). Everything
# runs in one transaction: a failure leaves the database as it was.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 \"host=... port=... dbname=... user=...\"" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
CONN="$1"
PSQL=(psql -X -q -v ON_ERROR_STOP=1 "$CONN")

# The schema's tokens and their PostgreSQL values: schema/tokens.txt read as the program reads it
# (blank and '#' lines skipped, fields trimmed, the last line also without its newline) and
# refused on the same lines, before the server is asked anything.
trim() { sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' <<<"$1"; }
token_form='^\{\{[ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_]+\}\}$'
tokens=()
values=()
n=0
while IFS= read -r line || [ -n "$line" ]; do
  n=$((n + 1))
  line="$(trim "$line")"
  case "$line" in '' | '#'*) continue ;; esac
  bars="${line//[^|]/}"
  token="$(trim "${line%%|*}")"
  if [ "${#bars}" -ne 2 ] || ! [[ "$token" =~ $token_form ]]; then
    echo "create-pg-account: schema/tokens.txt line $n: not \"{{TOKEN}} | SQLite | PostgreSQL\"" >&2
    exit 1
  fi
  tokens+=("$token")
  values+=("$(trim "${line##*|}")")
done <schema/tokens.txt

has_system="$("${PSQL[@]}" -At -c "SELECT to_regclass('qvsystem.ua_account_sub') IS NOT NULL")"
if [ "$("${PSQL[@]}" -At -c "SELECT to_regclass('hr_tm_period') IS NOT NULL")" = "t" ]; then
  echo "create-pg-account: the database already holds an account" >&2
  exit 1
fi

sql="$(
  echo "CREATE SCHEMA IF NOT EXISTS qvsystem;"
  [ "$has_system" = "t" ] || cat schema/system/*.sql
  cat schema/account/*.sql
)"
for i in "${!tokens[@]}"; do
  sql="${sql//"${tokens[$i]}"/"${values[$i]}"}"
done
if grep -q '{{' <<<"$sql"; then
  echo "create-pg-account: schema/ uses a token schema/tokens.txt does not know" >&2
  exit 1
fi
"${PSQL[@]}" --single-transaction >/dev/null <<<"$sql"
echo "create-pg-account: account tables created"
