#!/usr/bin/env bash
# Stops the cluster scripts/start-test-postgres.sh started and removes its files.
set -euo pipefail

dir="${TAVRO_TEST_PG_DIR:-/tmp/tavro-test-pg}"
bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
[ -d "$dir/data" ] || exit 0

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
rm -rf "$dir"
