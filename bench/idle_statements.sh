#!/usr/bin/env bash
# How much an idle, signed-in client asks of the shared database: starts a
# private MariaDB and the real client (as scripts/run does), signs a fresh
# account in through the page in headless Chromium, lets it settle, then
# counts what reaches the server during one idle minute: statements (from the
# server's general log, by kind and by text) and pings (Com_admin_commands).
# Re-runnable; leaves nothing behind. QZN_IDLE_SECONDS shortens the minute.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build --target qu3nzo >/dev/null

. scripts/lib/mariadb.sh
. scripts/lib/keyring.sh
WORK="$(mktemp -d /tmp/qzn-idle.XXXXXX)"
PORT="$(qzn_free_port)"
cleanup() {
  qzn_mariadb_stop "$WORK/mariadb"
  rm -rf "$WORK"
}
trap cleanup EXIT
qzn_mariadb_start "$WORK/mariadb" "$PORT"
export QZN_MARIADB_SOCKET
PW="$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')"
qzn_mariadb_sql -e "CREATE DATABASE qzn_idle CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
  CREATE USER 'qzn_idle'@'127.0.0.1' IDENTIFIED BY '$PW';
  GRANT ALL PRIVILEGES ON qzn_idle.* TO 'qzn_idle'@'127.0.0.1';
  SET GLOBAL log_output = 'TABLE';"
qzn_mariadb_sql qzn_idle < db/schema.sql

# Called by the page driver around the idle stretch.
cat >"$WORK/mark.sh" <<EOF
#!/usr/bin/env bash
set -euo pipefail
sql() { mariadb --socket="$QZN_MARIADB_SOCKET" -u root -N -B "\$@"; }
pings() { sql -e "SHOW GLOBAL STATUS LIKE 'Com_admin_commands'" | cut -f2; }
case "\$1" in
  start) sql -e "TRUNCATE mysql.general_log; SET GLOBAL general_log = 1;"; pings >"$WORK/pings.start"; date +%s.%N >"$WORK/time.start" ;;
  stop) sql -e "SET GLOBAL general_log = 0;"; pings >"$WORK/pings.stop"; date +%s.%N >"$WORK/time.stop" ;;
esac
EOF
chmod +x "$WORK/mark.sh"

# The client runs as scripts/run starts it (no display: it prints its
# address), inside a private keyring session; the page driver opens it.
cat >"$WORK/session.sh" <<'EOF'
set -euo pipefail
build/qu3nzo >"$WORK/client.out" 2>"$WORK/client.err" &
client=$!
trap 'kill $client 2>/dev/null || true; wait $client 2>/dev/null || true' EXIT
url=""
for _ in $(seq 1 200); do
  url="$(sed -n 's/.*Qu3nzo ready at \([^ ]*\).*/\1/p' "$WORK/client.out")"
  [ -n "$url" ] && break
  kill -0 $client 2>/dev/null || break
  sleep 0.1
done
if [ -z "$url" ]; then
  echo "[idle] the client did not start:" >&2
  cat "$WORK/client.err" >&2
  exit 1
fi
QZN_IDLE_URL="$url" node bench/idle_client.mjs
EOF
(
  unset DISPLAY WAYLAND_DISPLAY
  export WORK QZN_IDLE_MARK="$WORK/mark.sh" QZN_DB_URL="mysql://qzn_idle:$PW@127.0.0.1:$PORT/qzn_idle"
  # Sign-in asks these services; nothing outside this machine is reached.
  export QZN_PWNED_RANGE_URL="http://127.0.0.1:1" QZN_PUBLIC_IP_URL="http://127.0.0.1:1"
  qzn_with_keyring "$WORK/keyring" bash "$WORK/session.sh"
)

seconds="$(awk -v a="$(cat "$WORK/time.start")" -v b="$(cat "$WORK/time.stop")" 'BEGIN { printf "%.1f", b - a }')"
pings=$(( $(cat "$WORK/pings.stop") - $(cat "$WORK/pings.start") ))
client="user_host LIKE 'qzn_idle[%'"
statements="$(qzn_mariadb_sql -N -B -e "SELECT COUNT(*) FROM mysql.general_log
  WHERE $client AND command_type IN ('Query', 'Execute')")"
per_minute() { awk -v n="$1" -v s="$seconds" 'BEGIN { printf "%.1f", n * 60 / s }'; }
echo "[idle] over $seconds s of an idle, signed-in client:"
echo "[idle] statements: $statements ($(per_minute "$statements") per minute); pings: $pings ($(per_minute "$pings") per minute)"
echo "[idle] by kind:"
qzn_mariadb_sql -N -B -e "SELECT command_type, COUNT(*) FROM mysql.general_log WHERE $client
  GROUP BY command_type ORDER BY 2 DESC" | sed 's/^/  /'
echo "[idle] most frequent statements:"
qzn_mariadb_sql -N -B -e "SELECT COUNT(*), LEFT(REGEXP_REPLACE(argument, '\\\\s+', ' '), 110)
  FROM mysql.general_log WHERE $client AND command_type IN ('Query', 'Execute')
  GROUP BY 2 ORDER BY 1 DESC LIMIT 15" | sed 's/^/  /'
