#!/bin/sh
# expect_exit.sh CODE PATTERN COMMAND...: runs COMMAND and passes when it
# exits with CODE and its stderr has a line matching PATTERN (grep -E).
expected=$1
pattern=$2
shift 2
errors=$(mktemp)
"$@" 2>"$errors"
code=$?
cat "$errors" >&2
matched=0
grep -Eq -e "$pattern" "$errors" && matched=1
rm -f "$errors"
if [ "$code" -ne "$expected" ]; then
  echo "expected exit code $expected, got $code" >&2
  exit 1
fi
if [ "$matched" -ne 1 ]; then
  echo "no stderr line matches: $pattern" >&2
  exit 1
fi
