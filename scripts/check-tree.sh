#!/usr/bin/env bash
# Fails when the tree holds a symlink or a path of somebody's machine: both
# work on one machine only and break every fresh clone elsewhere.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard)
else
  mapfile -d '' files < <(find . -path ./build -prune -o \( -type f -o -type l \) -print0)
fi

status=0
for file in "${files[@]}"; do
  if [ -L "$file" ]; then
    echo "check-tree: $file is a symlink (to $(readlink "$file"))" >&2
    status=1
  fi
done

# Home and work folders of a machine, in Unix and Windows spelling.
pattern='(^|[^A-Za-z0-9_.~-])/(work|home|root|Users)/[A-Za-z0-9_.-]+|[A-Za-z]:\\\\(Users|work)\\\\'
existing=()
for file in "${files[@]}"; do
  [ -f "$file" ] && [ ! -L "$file" ] && existing+=("$file")
done
if [ ${#existing[@]} -gt 0 ]; then
  if matches=$(grep -nIE "$pattern" -- "${existing[@]}"); then
    echo "check-tree: absolute machine paths in the tree:" >&2
    echo "$matches" >&2
    status=1
  fi
fi

if [ $status -eq 0 ]; then echo "check-tree: ${#files[@]} files, no symlinks or machine paths"; fi
exit $status
