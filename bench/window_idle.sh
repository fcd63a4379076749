#!/usr/bin/env bash
# The desktop window's processor time, signed in and left alone on its home
# screen: starts Xvfb, a private MariaDB and the real client in its window
# (as bench/window_memory.sh does, with its DevTools endpoint on loopback),
# registers a fresh account and signs the window in through its page
# (bench/window_home.mjs), waits for the home screen, lets go of the page,
# then with no input at all lets it settle for QZN_WINDOW_SETTLE_SECONDS
# (default 10) and samples the whole window tree (the program and every
# process it started: the web engine's renderer and GPU processes) for
# QZN_WINDOW_SECONDS (default 180) in 30 s slices. Each slice is named by its
# seconds since the home screen showed (the globe's ambient rotation, where
# the window draws it, stops 90 s after the last input), with its CPU seconds
# a minute, the whole tree's and each kind of process's; then the whole
# measure. After it, QZN_WINDOW_LOOK_SECONDS (default 30, 0 skips it) of
# looking at the idle page through DevTools: whether WebGL runs there, what
# the globe's place holds, running CSS animations and a trace of what wakes
# each process. Screenshots of the home screen land in QZN_WINDOW_SHOTS
# (default build/test-artifacts/window-idle).
# Re-runnable; leaves nothing behind but the screenshots.
#
#   bench/window_idle.sh                        # builds the client first
#   QZN_WINDOW_CLIENT=/other/build/qu3nzo bench/window_idle.sh
set -euo pipefail
cd "$(dirname "$0")/.."
SETTLE="${QZN_WINDOW_SETTLE_SECONDS:-10}"
SECONDS_MEASURED="${QZN_WINDOW_SECONDS:-180}"
LOOK="${QZN_WINDOW_LOOK_SECONDS:-30}"
SHOTS="${QZN_WINDOW_SHOTS:-$PWD/build/test-artifacts/window-idle}"
SLICE=30
for n in "$SETTLE" "$SECONDS_MEASURED" "$LOOK"; do
  [[ "$n" =~ ^[0-9]+$ ]] || { echo "[window] the seconds must be whole numbers" >&2; exit 2; }
done
. bench/window_lib.sh
window_setup Xvfb node
[ -d ui/node_modules/playwright-core ] || (cd ui && npm ci --prefer-offline >/dev/null)

DEVTOOLS="$(qzn_free_port)"
window_client_start QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$DEVTOOLS"
echo "[window] $display: signing the window in"
node bench/window_home.mjs sign-in "$DEVTOOLS" "$SHOTS" || { window_alive "$client_root" "the client" "$WORK/client.err"; exit 1; }
home_at=$(date +%s.%N)

# CPU ticks of a tree by kind of process: "main renderer gpu other".
ticks_by_kind() {
  local p main=0 renderer=0 gpu=0 other=0 t cmd
  for p in $(tree_of "$1"); do
    t=$(awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$p/stat" 2>/dev/null) || continue
    cmd=$(tr "\\0" " " 2>/dev/null <"/proc/$p/cmdline") || continue
    case "$cmd" in
      *--type=renderer*) renderer=$((renderer + t)) ;;
      *--type=gpu-process*) gpu=$((gpu + t)) ;;
      *--type=*) other=$((other + t)) ;;
      *) main=$((main + t)) ;;
    esac
  done
  echo "$main $renderer $gpu $other"
}
since_home() { awk -v a="$home_at" -v b="$(date +%s.%N)" 'BEGIN { printf "%.0f", b - a }'; }
per_minute() { awk -v k="$1" -v s="$2" 'BEGIN { printf "%.2f", k / 100 / s * 60 }'; }

echo "[window] the home screen shows; no input from now on; settling $SETTLE s"
sleep "$SETTLE"
window_alive "$client_root" "the client" "$WORK/client.err"
echo "[window] CPU s/min of the window tree, by slice of its seconds since the home screen showed:"
printf '  %-12s %8s %8s %9s %6s %6s\n' seconds tree main renderer gpu other
read -r m0 r0 g0 o0 <<<"$(ticks_by_kind "$client_root")"
t0=$(date +%s.%N)
from=$(since_home)
first=("$m0" "$r0" "$g0" "$o0")
slices=$(((SECONDS_MEASURED + SLICE - 1) / SLICE))
for i in $(seq 1 "$slices"); do
  # Each slice ends at its own time from the start, whatever the sampling took.
  wait_s=$(awk -v t0="$t0" -v i="$i" -v s="$SLICE" -v m="$SECONDS_MEASURED" -v now="$(date +%s.%N)" 'BEGIN { e = i * s; if (e > m) e = m; w = t0 + e - now; printf "%.2f", (w > 0 ? w : 0) }')
  sleep "$wait_s"
  read -r m1 r1 g1 o1 <<<"$(ticks_by_kind "$client_root")"
  t1=$(date +%s.%N)
  to=$(since_home)
  s=$(awk -v b="$t1" -v p="${tp:-$t0}" 'BEGIN { printf "%.3f", b - p }')
  printf '  %-12s %8s %8s %9s %6s %6s\n' "$from-$to" \
    "$(per_minute $(((m1 - m0) + (r1 - r0) + (g1 - g0) + (o1 - o0))) "$s")" \
    "$(per_minute $((m1 - m0)) "$s")" "$(per_minute $((r1 - r0)) "$s")" "$(per_minute $((g1 - g0)) "$s")" "$(per_minute $((o1 - o0)) "$s")"
  m0=$m1 r0=$r1 g0=$g1 o0=$o1 tp=$t1 from=$to
done
window_alive "$client_root" "the client" "$WORK/client.err"
s=$(awk -v a="$t0" -v b="$tp" 'BEGIN { printf "%.3f", b - a }')
printf '  %-12s %8s %8s %9s %6s %6s\n' "whole" \
  "$(per_minute $(((m0 - first[0]) + (r0 - first[1]) + (g0 - first[2]) + (o0 - first[3]))) "$s")" \
  "$(per_minute $((m0 - first[0])) "$s")" "$(per_minute $((r0 - first[1])) "$s")" "$(per_minute $((g0 - first[2])) "$s")" "$(per_minute $((o0 - first[3])) "$s")"
echo "[window] the tree's processes:"
for p in $(tree_of "$client_root"); do
  printf '  %7s %s\n' "$p" "$(tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline" | grep -oE '^[^ ]+|--type=[a-z-]+|--utility-sub-type=[a-zA-Z.]+' | tr '\n' ' ')"
done
if [ "$LOOK" -gt 0 ]; then
  node bench/window_home.mjs look "$DEVTOOLS" "$SHOTS" "$LOOK"
fi
echo "[window] screenshots in $SHOTS"
