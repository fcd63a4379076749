#!/bin/sh
# Every unwind entry of the given programs covers at least one byte. An empty
# entry sharing its address with a function hides that function's own entry
# from the unwinder: an exception thrown there ends the process instead of
# reaching its handler.
set -eu
status=0
for program in "$@"; do
  empty="$(readelf --debug-dump=frames "$program" 2>/dev/null | grep -cE 'FDE .*pc=([0-9a-f]+)\.\.\1$' || true)"
  if [ "$empty" != "0" ]; then
    echo "$program: $empty empty unwind entries" >&2
    status=1
  fi
done
[ "$status" = 0 ] && echo "unwind tables complete in $# programs"
exit "$status"
