#!/usr/bin/env bash
# How soon the page's sign-in form shows: starts a private MariaDB and the
# real client (as bench/idle_statements.sh does), then opens its page again
# and again in headless Chromium with a cold cache (a new profile each time),
# side by side with a static page served on loopback with the same
# compression, and prints the medians (bench/page_start.mjs).
#
# QZN_PAGE_RUNS is the number of loads of each page (default 9). Other
# clients, for instance an older build, are measured in the same turns:
#   QZN_PAGE_CLIENTS="build/qu3nzo /other/checkout/build/qu3nzo" bench/page_start.sh
# (default: build/qu3nzo, built when missing). Re-runnable; leaves nothing
# behind.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${QZN_PAGE_CLIENTS:-}" ]; then
  [ -x build/qu3nzo ] || scripts/build --target qu3nzo >/dev/null
  QZN_PAGE_CLIENTS="$PWD/build/qu3nzo"
fi
clients=()
for c in $QZN_PAGE_CLIENTS; do clients+=("$(realpath "$c")"); done
SCHEMA="$(dirname "${clients[0]}")/../db/schema.sql"
[ -f "$SCHEMA" ] || SCHEMA=db/schema.sql

. scripts/lib/mariadb.sh
. scripts/lib/keyring.sh
WORK="$(mktemp -d /tmp/qzn-page-start.XXXXXX)"
PORT="$(qzn_free_port)"
cleanup() {
  qzn_mariadb_stop "$WORK/mariadb"
  rm -rf "$WORK"
}
trap cleanup EXIT
qzn_mariadb_start "$WORK/mariadb" "$PORT"
PW="$(qzn_mariadb_new_db qzn_page "$SCHEMA")"

# Each client runs as scripts/run starts it (no display: it prints its
# address), with a data folder of its own, inside one private keyring session.
cat >"$WORK/session.sh" <<'EOF'
set -euo pipefail
pids=()
trap 'for p in "${pids[@]}"; do kill $p 2>/dev/null || true; wait $p 2>/dev/null || true; done' EXIT
urls=()
i=0
for bin in "$@"; do
  i=$((i + 1))
  mkdir -p "$WORK/data$i"
  XDG_DATA_HOME="$WORK/data$i" "$bin" >"$WORK/client$i.out" 2>"$WORK/client$i.err" &
  pids+=($!)
  url=""
  for _ in $(seq 1 200); do
    url="$(sed -n 's/.*Qu3nzo ready at \([^ ]*\).*/\1/p' "$WORK/client$i.out")"
    [ -n "$url" ] && break
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$url" ]; then
    echo "[page] the client $bin did not start:" >&2
    cat "$WORK/client$i.err" >&2
    exit 1
  fi
  urls+=("$bin=$url")
done
QZN_PAGE_URLS="${urls[*]}" node bench/page_start.mjs
EOF
(
  unset DISPLAY WAYLAND_DISPLAY
  export WORK QZN_DB_URL="mysql://qzn_page:$PW@127.0.0.1:$PORT/qzn_page"
  # Nothing outside this machine is reached.
  export QZN_PWNED_RANGE_URL="http://127.0.0.1:1" QZN_PUBLIC_IP_URL="http://127.0.0.1:1"
  qzn_with_keyring "$WORK/keyring" bash "$WORK/session.sh" "${clients[@]}"
)
