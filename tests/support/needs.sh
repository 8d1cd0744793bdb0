#!/bin/sh
# needs.sh <program>... -- <command> [<argument>...]
# Runs the command where every program named is on PATH. Otherwise it says which are missing and
# ends with 77, which CTest reports as a skipped test (pellomarch_add_tool_test).
missing=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  command -v "$1" >/dev/null 2>&1 || missing="$missing $1"
  shift
done
if [ $# -eq 0 ]; then
  echo "usage: needs.sh <program>... -- <command>..." >&2
  exit 2
fi
shift
if [ -n "$missing" ]; then
  echo "SKIPPED: not installed:$missing"
  exit 77
fi
exec "$@"
