#!/usr/bin/env bash
# The client's resident memory: starts a private MariaDB and the real client
# (as bench/page_start.sh does), then bench/client_memory.py sends it single
# wide inputs (each may lift it at most 256 MiB over idle) and a burst of
# QZN_MEMORY_CALLERS callers (default 36) over a mix of commands for
# QZN_MEMORY_BURST_SECONDS (default 60; the fault it guards against shows
# within the first minute), after which the resident set must be back within
# 64 MiB of idle; last, wide calls held by the paused MariaDB and by a slow
# stand-in ffmpeg may lift it 512 MiB at most, and must all answer. Last,
# 16 and 32 callers of a 71 MiB answer each that read nothing for 12 s,
# over HTTP and over one page socket, may lift it 512 MiB at most, and each
# must be answered (whole, or refused as too large) once they read;
# QZN_MEMORY_ONLY=slow measures only those. QZN_MEMORY_ONLY=events measures
# only 4 and 8 page sockets that read nothing while 100 events of 1 MiB are
# broadcast (plugin:event|emit), within the same bound. Fails past a bound. Another
# build is measured with
#   QZN_MEMORY_CLIENT=/other/checkout/build/qu3nzo bench/client_memory.sh
# Re-runnable; leaves nothing behind.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${QZN_MEMORY_CLIENT:-}" ]; then
  [ -x build/qu3nzo ] || scripts/build --target qu3nzo >/dev/null
  QZN_MEMORY_CLIENT="$PWD/build/qu3nzo"
fi
CLIENT="$(realpath "$QZN_MEMORY_CLIENT")"
SCHEMA="$(dirname "$CLIENT")/../db/schema.sql"
[ -f "$SCHEMA" ] || SCHEMA=db/schema.sql

. scripts/lib/mariadb.sh
. scripts/lib/keyring.sh
WORK="$(mktemp -d /tmp/qzn-client-memory.XXXXXX)"
PORT="$(qzn_free_port)"
cleanup() {
  qzn_mariadb_stop "$WORK/mariadb"
  rm -rf "$WORK"
}
trap cleanup EXIT
qzn_mariadb_start "$WORK/mariadb" "$PORT"
PW="$(qzn_mariadb_new_db qzn_memory "$SCHEMA")"

# A stand-in ffmpeg, on the client's PATH: it answers once the hold file is
# gone, so that calls wait behind it as long as the bench keeps that file.
mkdir -p "$WORK/bin"
cat >"$WORK/bin/ffmpeg" <<'STANDIN'
#!/bin/sh
while [ -e "$QZN_MEMORY_FFMPEG_HOLD" ]; do sleep 0.1; done
echo "ffmpeg version stand-in"
STANDIN
chmod +x "$WORK/bin/ffmpeg"

# The client runs headless, as scripts/run starts it, with a home and a data
# folder of its own, inside a private keyring session.
cat >"$WORK/session.sh" <<'INNER'
set -euo pipefail
mkdir -p "$WORK/home" "$WORK/data"
HOME="$WORK/home" XDG_DATA_HOME="$WORK/data" "$CLIENT" >"$WORK/client.out" 2>"$WORK/client.err" &
pid=$!
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true' EXIT
url=""
for _ in $(seq 1 600); do
  url="$(sed -n 's/.*Qu3nzo ready at \([^ ]*\).*/\1/p' "$WORK/client.out")"
  [ -n "$url" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$url" ]; then
  echo "[memory] the client did not start:" >&2
  cat "$WORK/client.err" >&2
  exit 1
fi
port="$(echo "$url" | sed -n 's|http://127.0.0.1:\([0-9]*\)/.*|\1|p')"
key="${url##*#key=}"
# The page's own folder: the client's data folder, which its file commands reach.
data="$(find "$WORK/data" -mindepth 1 -maxdepth 1 -type d | head -1)"
[ -n "$data" ] || data="$WORK/data/qu3nzo"
python3 bench/client_memory.py "$port" "$key" "$pid" "$data"
INNER
(
  unset DISPLAY WAYLAND_DISPLAY
  export WORK CLIENT QZN_DB_URL="mysql://qzn_memory:$PW@127.0.0.1:$PORT/qzn_memory"
  # The database the bench pauses, and the file that holds the stand-in.
  export QZN_MEMORY_DB_PID="$(cat "$WORK/mariadb/mariadb.pid")" QZN_MEMORY_FFMPEG_HOLD="$WORK/ffmpeg-hold"
  export PATH="$WORK/bin:$PATH"
  # Nothing outside this machine is reached.
  export QZN_PWNED_RANGE_URL="http://127.0.0.1:1" QZN_PUBLIC_IP_URL="http://127.0.0.1:1"
  qzn_with_keyring "$WORK/keyring" bash "$WORK/session.sh"
)
