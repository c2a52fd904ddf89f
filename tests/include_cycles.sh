#!/usr/bin/env bash
# Fails when the source folders include each other in a cycle: every folder builds on
# the folders below it only. include_cycles.sh <source root>
set -euo pipefail
cd "$1"
pairs=$(mktemp)
loop=$(mktemp)
trap 'rm -f "$pairs" "$loop"' EXIT
# "file:#include "path"" for every quoted include; a path that is not a project file
# (a name beside the file, a system header) is left out.
grep -rH --include='*.cpp' --include='*.h' '^#include "' app core effects platform scene shell sprites tools |
  sed 's/^\([^:]*\):#include "\([^"]*\)".*/\1 \2/' |
  while read -r file included; do
    [ -e "$included" ] || continue
    from=${file%/*} to=${included%/*}
    if [ "$from" != "$to" ]; then echo "$from $to"; fi
  done | sort -u >"$pairs"
if ! tsort "$pairs" >/dev/null 2>"$loop"; then
  echo "These folders include each other in a cycle:" >&2
  sed -n 's/^tsort: //p' "$loop" | tail -n +2 >&2
  exit 1
fi
