#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from the house style in
# .clang-format; `scripts/check-format.sh --fix` rewrites them in place.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

if ! command -v clang-format >/dev/null 2>&1; then
  echo "check-format: clang-format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- '*.h' '*.cpp')
else
  mapfile -d '' files < <(find . -path ./build -prune -o \( -name '*.h' -o -name '*.cpp' \) -print0)
fi

if [ "${1:-}" = "--fix" ]; then
  clang-format -i -- "${files[@]}"
  exit 0
fi
clang-format --dry-run --Werror -- "${files[@]}"
echo "check-format: ${#files[@]} files follow .clang-format"
