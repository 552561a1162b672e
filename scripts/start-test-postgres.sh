#!/usr/bin/env bash
# Starts a throwaway PostgreSQL cluster on 127.0.0.1 (trust auth, loopback only)
# for the backend tests and prints its URL on stdout. Use it as:
#   export TAVRO_TEST_PG_URL="$(scripts/start-test-postgres.sh)"
# Settings: TAVRO_TEST_PG_PORT (default 55432), TAVRO_TEST_PG_DIR (default /tmp/tavro-test-pg).
# scripts/stop-test-postgres.sh stops it and removes its files.
set -euo pipefail

port="${TAVRO_TEST_PG_PORT:-55432}"
dir="${TAVRO_TEST_PG_DIR:-/tmp/tavro-test-pg}"
url="postgresql://postgres@127.0.0.1:${port}/postgres"

bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "start-test-postgres: no PostgreSQL server binaries under /usr/lib/postgresql (apt-get install postgresql)" >&2
  exit 1
fi

# initdb refuses to run as root: run the cluster as the postgres system user then.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

if "$bin/pg_isready" -q -h 127.0.0.1 -p "$port"; then
  echo "$url"
  exit 0
fi

rm -rf "$dir"
mkdir -p "$dir"
if [ "$(id -u)" -eq 0 ]; then chown postgres: "$dir"; fi
as_owner "$bin/initdb" -D "$dir/data" -U postgres --auth=trust -E UTF8 --no-locale >"$dir/initdb.log" 2>&1 || {
  cat "$dir/initdb.log" >&2
  exit 1
}
as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
  -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c max_connections=400" start >/dev/null || {
  cat "$dir/server.log" >&2
  exit 1
}
echo "$url"
