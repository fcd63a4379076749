#!/bin/sh
# The run's slow factor (scripts/lib/slow.sh) counts the busy share of the
# run's own cores only, from two /proc/stat readings: each case gives the
# cores' list, each core's ticks before and after (user nice system idle
# iowait irq softirq steal, cores 0 to 3 in order) and the share and factor
# expected.
set -eu
# shellcheck source=scripts/lib/slow.sh
. "$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
idle=100,0,0,100,0,0,0,0
status=0
while IFS='|' read -r what list after share factor floor; do
  [ -n "$what" ] || continue
  {
    printf 'cpu  999 0 999 999 0 0 0 0 0 0\n'
    for c in 0 1 2 3; do printf 'cpu%d %s 0 0\n' "$c" "$(echo "$idle" | tr , ' ')"; done
    printf 'intr 12345 0 0\n'
  } >"$work/before"
  {
    printf 'cpu  999 0 999 999 0 0 0 0 0 0\n'
    c=0
    for core in $after; do
      printf 'cpu%d %s 0 0\n' "$c" "$(echo "$core" | tr , ' ')"
      c=$((c + 1))
    done
    printf 'intr 12345 0 0\n'
  } >"$work/after"
  got_share="$(qzn_busy_share "$(qzn_cpu_ticks "$work/before" "$list")" "$(qzn_cpu_ticks "$work/after" "$list")")"
  got_factor="$(qzn_factor_of_share "$got_share" "$floor")"
  if [ "$got_share" != "$share" ] || [ "$got_factor" != "$factor" ]; then
    echo "$what: share $got_share, factor $got_factor; expected $share and $factor" >&2
    status=1
  fi
done <<CASES
others flat out, own idle|0-1|100,0,0,200,0,0,0,0 100,0,0,200,0,0,0,0 200,0,0,100,0,0,0,0 200,0,0,100,0,0,0,0|0.00|1.0|1
own half busy|0-1|150,0,0,150,0,0,0,0 150,0,0,150,0,0,0,0 100,0,0,200,0,0,0,0 100,0,0,200,0,0,0,0|0.50|2.0|1
own flat out|0-1|200,0,0,100,0,0,0,0 150,0,50,100,0,0,0,0 100,0,0,200,0,0,0,0 100,0,0,200,0,0,0,0|1.00|8.0|1
a list with a gap|0,2|175,0,0,125,0,0,0,0 200,0,0,100,0,0,0,0 175,0,0,125,0,0,0,0 200,0,0,100,0,0,0,0|0.75|4.0|1
a range and a core|1-2,3|100,0,0,200,0,0,0,0 120,0,0,180,0,0,0,0 120,0,0,180,0,0,0,0 120,0,0,180,0,0,0,0|0.20|1.3|1
iowait idle, nice busy|0|100,10,10,150,30,0,0,0 100,0,0,100,0,0,0,0 100,0,0,100,0,0,0,0 100,0,0,100,0,0,0,0|0.20|1.3|1
steal and interrupts busy|0|100,0,0,140,0,10,10,40 100,0,0,100,0,0,0,0 100,0,0,100,0,0,0,0 100,0,0,100,0,0,0,0|0.60|2.5|1
no tick between the readings|0-3|100,0,0,100,0,0,0,0 100,0,0,100,0,0,0,0 100,0,0,100,0,0,0,0 100,0,0,100,0,0,0,0|0.00|1.0|1
an own core without a line|7|200,0,0,100,0,0,0,0 200,0,0,100,0,0,0,0 200,0,0,100,0,0,0,0 200,0,0,100,0,0,0,0|0.00|1.0|1
the floor above the load|0-1|150,0,0,150,0,0,0,0 150,0,0,150,0,0,0,0 100,0,0,200,0,0,0,0 100,0,0,200,0,0,0,0|0.50|3.0|3
the load above the floor|0-1|180,0,0,120,0,0,0,0 180,0,0,120,0,0,0,0 100,0,0,200,0,0,0,0 100,0,0,200,0,0,0,0|0.80|5.0|2.5
CASES
# The live reading of this shell's own cores gives a factor within bounds.
live="$(qzn_slow_factor 1)"
case "$live" in
  [1-7].[0-9] | 8.0) ;;
  *) echo "live factor $live out of bounds" >&2; status=1 ;;
esac
exit $status
