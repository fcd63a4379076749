# shellcheck shell=bash
# What the window benches share (sourced by bench/window_memory.sh and
# bench/window_idle.sh, from the checkout's root): the client to measure, a
# private MariaDB with the schema, a virtual display, the real client started
# in its window as a user starts it, and the readings of a process tree.
#
#   window_setup TOOL...    the client (built unless QZN_WINDOW_CLIENT names
#                           one), the tools (installed from Debian's packages
#                           when root), the database and the display
#   window_client_start [NAME=VALUE...]
#                           starts the client (extra environment given) and
#                           sets client_root
#   window_alive PID WHAT LOG
#                           fails with the log's end when PID has ended
#   tree_of ROOT            every process of a tree, one pid a line
#   sample ROOT             "rss_kb pss_kb cpu_ticks" summed over a tree
#
# Leaves nothing behind: every process started here ends, and the work
# folder goes, when the bench exits.

. scripts/lib/mariadb.sh
. scripts/lib/keyring.sh

pids=()
WORK=""
window_cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  if [ -n "$WORK" ]; then
    qzn_mariadb_stop "$WORK/mariadb"
    rm -rf "$WORK"
  fi
}
trap window_cleanup EXIT

window_setup() {
  if [ -z "${QZN_WINDOW_CLIENT:-}" ]; then
    scripts/build --target qu3nzo >/dev/null
    QZN_WINDOW_CLIENT="$PWD/build/qu3nzo"
  fi
  CLIENT_BIN="$(realpath "$QZN_WINDOW_CLIENT")"
  SCHEMA="$(dirname "$CLIENT_BIN")/../db/schema.sql"
  [ -f "$SCHEMA" ] || SCHEMA=db/schema.sql
  # What the bench needs comes from Debian's packages, as the rest of what
  # the project needs (scripts/setup); it is installed here, for the bench only.
  local tool missing=()
  for tool in "$@"; do command -v "$tool" >/dev/null || missing+=("$tool"); done
  if [ "${#missing[@]}" -gt 0 ] && [ "$(id -u)" -eq 0 ]; then
    local packages=()
    for tool in "${missing[@]}"; do
      case "$tool" in Xvfb) packages+=(xvfb) ;; node) packages+=(nodejs) ;; *) packages+=("$tool") ;; esac
    done
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${packages[@]}" >/dev/null
  fi
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "[window] $tool is not installed (apt-get install it)" >&2; exit 2; }
  done

  WORK="$(mktemp -d /tmp/qzn-window.XXXXXX)"
  PORT="$(qzn_free_port)"
  qzn_mariadb_start "$WORK/mariadb" "$PORT"
  export QZN_MARIADB_SOCKET
  PW="$(qzn_mariadb_new_db qzn_window "$SCHEMA")"

  display=""
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    if [ -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
  done
  [ -n "$display" ] || { echo "[window] no free display for Xvfb" >&2; exit 1; }
  mkdir -p "$WORK/client-home"
}

# The client as a user starts it, in its window; root runs the web engine
# without its sandbox.
window_client_start() {
  (
    export DISPLAY="$display" QT_QPA_PLATFORM=xcb HOME="$WORK/client-home" QTWEBENGINE_DISABLE_SANDBOX=1
    export QZN_DB_URL="mysql://qzn_window:$PW@127.0.0.1:$PORT/qzn_window"
    export QZN_PWNED_RANGE_URL="http://127.0.0.1:1" QZN_PUBLIC_IP_URL="http://127.0.0.1:1"
    # shellcheck disable=SC2163 # the arguments are NAME=VALUE
    [ "$#" -gt 0 ] && export "$@"
    exec bash -c '. scripts/lib/keyring.sh; qzn_with_keyring "$0/keyring" "$1"' "$WORK" "$CLIENT_BIN"
  ) >"$WORK/client.out" 2>"$WORK/client.err" &
  pids+=($!)
  # shellcheck disable=SC2034 # read by the benches
  client_root=$!
}

window_alive() {
  kill -0 "$1" 2>/dev/null && return 0
  echo "[window] $2 stopped:" >&2
  tail -20 "$3" >&2
  exit 1
}

# Every process under a root, but for the shells, session buses, keyring (and
# its log filter) that start the programs (each program has its own).
tree_of() {
  local root="$1"
  ps -e -o pid=,ppid=,comm= | awk -v r="$root" '{ parent[$1] = $2; name[$1] = $3 } END {
    for (p in parent) {
      if (name[p] ~ /^(bash|dbus-daemon|dbus-run-sessio|gnome-keyring-d|grep)$/) continue
      q = p; while (q != "" && q != 0 && q != 1) { if (q == r) { print p; break } q = parent[q] } } }'
}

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
