#!/usr/bin/env bash
# Runs every Google Benchmark binary of a build folder (default build/default),
# each benchmark beside its baseline, and prints the results. The backend load
# tool needs a running server and is started separately (see README).
set -euo pipefail
build="${1:-build/default}"
shift || true
for bench in tavro_engine_bench tavro_physics_bench tavro_realtime_bench tavro_match_bench tavro_combat_bench tavro_demo_bench; do
  binary="$(find "$build/bench" -type f -name "$bench" -perm -u+x | head -n 1)"
  if [ -z "$binary" ]; then
    echo "run-benchmarks: $bench is not built under $build" >&2
    exit 1
  fi
  echo "== $bench"
  (cd "$(dirname "$0")/.." && "$binary" "$@")
done
