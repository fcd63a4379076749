#!/usr/bin/env bash
# The desktop window's memory beside another Qt chat client's, side by side
# on one virtual display: starts Xvfb, a private MariaDB and the real client
# in its window (as a user starts it, inside a private keyring session), and
# the comparison client (QZN_WINDOW_PEER, default nheko) with an empty home,
# lets both settle on their sign-in screens for QZN_WINDOW_SETTLE_SECONDS
# (default 60), then samples each process tree (the program and every process
# it started: the web engine's renderer and GPU processes) every 5 s for
# QZN_WINDOW_SECONDS (default 60) and prints the medians of the summed RSS and
# PSS (PSS shares a library's pages among the processes that map it), the
# ratio, and the CPU seconds a minute of each tree while idle.
# Re-runnable; leaves nothing behind. bench/window_idle.sh measures the
# signed-in home screen.
#
#   bench/window_memory.sh                      # builds the client first
#   QZN_WINDOW_CLIENT=/other/build/qu3nzo bench/window_memory.sh
set -euo pipefail
cd "$(dirname "$0")/.."
PEER="${QZN_WINDOW_PEER:-nheko}"
SETTLE="${QZN_WINDOW_SETTLE_SECONDS:-60}"
SECONDS_MEASURED="${QZN_WINDOW_SECONDS:-60}"
. bench/window_lib.sh
window_setup Xvfb "$PEER"

mkdir -p "$WORK/peer-home"
# shellcheck disable=SC2119 # as a user starts it, nothing added
window_client_start
(
  export DISPLAY="$display" QT_QPA_PLATFORM=xcb HOME="$WORK/peer-home" XDG_CONFIG_HOME="$WORK/peer-home/.config"
  export XDG_DATA_HOME="$WORK/peer-home/.local/share" XDG_CACHE_HOME="$WORK/peer-home/.cache" QTWEBENGINE_DISABLE_SANDBOX=1
  exec dbus-run-session -- "$PEER"
) >"$WORK/peer.out" 2>&1 &
pids+=($!)
peer_root=$!

echo "[window] $display: the client and $PEER settle for $SETTLE s"
sleep "$SETTLE"
window_alive "$client_root" "the client" "$WORK/client.err"
window_alive "$peer_root" "$PEER" "$WORK/peer.out"
read -r _ _ c0 <<<"$(sample "$client_root")"
read -r _ _ p0 <<<"$(sample "$peer_root")"
t0=$(date +%s.%N)
: >"$WORK/samples"
for _ in $(seq 1 $((SECONDS_MEASURED / 5))); do
  sleep 5
  echo "client $(sample "$client_root")" >>"$WORK/samples"
  echo "peer $(sample "$peer_root")" >>"$WORK/samples"
done
t1=$(date +%s.%N)
read -r _ _ c1 <<<"$(sample "$client_root")"
read -r _ _ p1 <<<"$(sample "$peer_root")"
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
row() {
  local who="$1" name="$2" ticks="$3"
  local rss pss procs
  rss=$(awk -v w="$who" '$1 == w { print $2 }' "$WORK/samples" | median)
  pss=$(awk -v w="$who" '$1 == w { print $3 }' "$WORK/samples" | median)
  procs=$(tree_of "$([ "$who" = client ] && echo "$client_root" || echo "$peer_root")" | wc -l)
  awk -v n="$name" -v r="$rss" -v p="$pss" -v k="$ticks" -v s="$(echo "$t1 - $t0" | bc)" -v c="$procs" 'BEGIN {
    printf "  %-10s %6d %10.0f %10.0f %12.2f\n", n, c, r / 1024, p / 1024, k / 100 / s * 60 }'
}
echo "[window] medians over $SECONDS_MEASURED s, both on their sign-in screens:"
printf '  %-10s %6s %10s %10s %12s\n' tree procs RSS_MB PSS_MB cpu_s/min
row client qu3nzo $((c1 - c0))
row peer "$PEER" $((p1 - p0))
if [ -n "${QZN_WINDOW_DETAIL:-}" ]; then
  echo "[window] the client's processes (RSS, PSS in MB):"
  for p in $(tree_of "$client_root"); do
    awk -v p="$p" -v c="$(tr '\0' ' ' <"/proc/$p/cmdline" | cut -c1-110)" '/^Rss:/ { r = $2 } /^Pss:/ { s = $2 } END { printf "    %7.0f %7.0f  %s\n", r / 1024, s / 1024, c }' "/proc/$p/smaps_rollup"
  done
fi
c_rss=$(awk '$1 == "client" { print $2 }' "$WORK/samples" | median)
p_rss=$(awk '$1 == "peer" { print $2 }' "$WORK/samples" | median)
c_pss=$(awk '$1 == "client" { print $3 }' "$WORK/samples" | median)
p_pss=$(awk '$1 == "peer" { print $3 }' "$WORK/samples" | median)
awk -v a="$c_rss" -v b="$p_rss" -v c="$c_pss" -v d="$p_pss" 'BEGIN { printf "  ratio      RSS %.2f x, PSS %.2f x\n", a / b, c / d }'
