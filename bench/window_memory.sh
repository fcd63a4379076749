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
# Re-runnable; leaves nothing behind.
#
#   bench/window_memory.sh                      # builds the client first
#   QZN_WINDOW_CLIENT=/other/build/qu3nzo bench/window_memory.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${QZN_WINDOW_CLIENT:-}" ]; then
  scripts/build --target qu3nzo >/dev/null
  QZN_WINDOW_CLIENT="$PWD/build/qu3nzo"
fi
CLIENT_BIN="$(realpath "$QZN_WINDOW_CLIENT")"
SCHEMA="$(dirname "$CLIENT_BIN")/../db/schema.sql"
[ -f "$SCHEMA" ] || SCHEMA=db/schema.sql
PEER="${QZN_WINDOW_PEER:-nheko}"
SETTLE="${QZN_WINDOW_SETTLE_SECONDS:-60}"
SECONDS_MEASURED="${QZN_WINDOW_SECONDS:-60}"
# The comparison client comes from Debian's packages, as the rest of what
# the project needs (scripts/setup); it is installed here, for this bench only.
if ! command -v "$PEER" >/dev/null && [ "$(id -u)" -eq 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$PEER" >/dev/null
fi
for tool in Xvfb "$PEER"; do
  command -v "$tool" >/dev/null || { echo "[window] $tool is not installed (apt-get install xvfb $PEER)" >&2; exit 2; }
done

. scripts/lib/mariadb.sh
. scripts/lib/keyring.sh
WORK="$(mktemp -d /tmp/qzn-window.XXXXXX)"
PORT="$(qzn_free_port)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  qzn_mariadb_stop "$WORK/mariadb"
  rm -rf "$WORK"
}
trap cleanup EXIT
qzn_mariadb_start "$WORK/mariadb" "$PORT"
export QZN_MARIADB_SOCKET
PW="$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')"
qzn_mariadb_sql -e "CREATE DATABASE qzn_window CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
  CREATE USER 'qzn_window'@'127.0.0.1' IDENTIFIED BY '$PW';
  GRANT ALL PRIVILEGES ON qzn_window.* TO 'qzn_window'@'127.0.0.1';"
qzn_mariadb_sql qzn_window <"$SCHEMA"

display=""
for n in $(seq 90 140); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  if [ -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "[window] no free display for Xvfb" >&2; exit 1; }

mkdir -p "$WORK/client-home" "$WORK/peer-home"
# The client as a user starts it, in its window; root runs the web engine
# without its sandbox.
(
  export DISPLAY="$display" QT_QPA_PLATFORM=xcb HOME="$WORK/client-home" QTWEBENGINE_DISABLE_SANDBOX=1
  export QZN_DB_URL="mysql://qzn_window:$PW@127.0.0.1:$PORT/qzn_window"
  export QZN_PWNED_RANGE_URL="http://127.0.0.1:1" QZN_PUBLIC_IP_URL="http://127.0.0.1:1"
  exec bash -c '. scripts/lib/keyring.sh; qzn_with_keyring "$0/keyring" "$1"' "$WORK" "$CLIENT_BIN"
) >"$WORK/client.out" 2>"$WORK/client.err" &
pids+=($!)
client_root=$!
(
  export DISPLAY="$display" QT_QPA_PLATFORM=xcb HOME="$WORK/peer-home" XDG_CONFIG_HOME="$WORK/peer-home/.config"
  export XDG_DATA_HOME="$WORK/peer-home/.local/share" XDG_CACHE_HOME="$WORK/peer-home/.cache" QTWEBENGINE_DISABLE_SANDBOX=1
  exec dbus-run-session -- "$PEER"
) >"$WORK/peer.out" 2>&1 &
pids+=($!)
peer_root=$!

# Every process under a root, but for the shells, session buses and keyring
# that start the programs (both sides have their own).
tree_of() {
  local root="$1"
  ps -e -o pid=,ppid=,comm= | awk -v r="$root" '{ parent[$1] = $2; name[$1] = $3 } END {
    for (p in parent) {
      if (name[p] ~ /^(bash|dbus-daemon|dbus-run-sessio|gnome-keyring-d)$/) continue
      q = p; while (q != "" && q != 0 && q != 1) { if (q == r) { print p; break } q = parent[q] } } }'
}
# "rss_kb pss_kb cpu_ticks" summed over a tree.
sample() {
  local rss=0 pss=0 ticks=0 p
  for p in $(tree_of "$1"); do
    [ -r "/proc/$p/smaps_rollup" ] || continue
    rss=$((rss + $(awk '/^Rss:/ { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)))
    pss=$((pss + $(awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)))
    ticks=$((ticks + $(awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$p/stat" 2>/dev/null || echo 0)))
  done
  echo "$rss $pss $ticks"
}

echo "[window] $display: the client and $PEER settle for $SETTLE s"
sleep "$SETTLE"
kill -0 "$client_root" 2>/dev/null || { echo "[window] the client stopped:" >&2; tail -20 "$WORK/client.err" >&2; exit 1; }
kill -0 "$peer_root" 2>/dev/null || { echo "[window] $PEER stopped:" >&2; tail -20 "$WORK/peer.out" >&2; exit 1; }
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
