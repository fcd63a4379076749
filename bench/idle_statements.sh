#!/usr/bin/env bash
# How much an idle, signed-in client asks of the shared database: starts a
# private MariaDB and the real client (as scripts/run does), signs a fresh
# account in through the page in headless Chromium, lets it settle, then
# counts what reaches the server during one idle minute: statements (from the
# server's general log, by kind and by text), statement preparations and
# closes (COM_STMT_PREPARE, COM_STMT_CLOSE: a warm client prepares nothing
# while the same polls repeat) and pings (Com_admin_commands).
# Re-runnable; leaves nothing behind.
#
# Phases (QZN_IDLE_PHASES, in order; default all): "no-page" (the client
# alone, before a page opens, measured once it has settled: its start-up
# schema bring-up over, which the bring-up lease's give-back in the general
# log tells, and every background loop past its first pass: the slowest of
# them comes a minute after the start, at that loop's tick, hence 90 s from
# the start; each further client runs the first pass
# of every loop too, the slowest turn coming round once a minute: a minute
# more for each), "home", "party" (a public party of a new group
# of the account, opened from the parties scope), "after-party" (the globe
# scope again, 5 s after leaving the party screen), "dms" (the friends
# screen), "groups" (the text channel of a new group of the account, opened
# from the groups pane: members sit in a channel, not in the pane) and
# "after-groups" (home again) and "restart" (the home screen while the
# database server is stopped for QZN_IDLE_RESTART_PAUSE seconds, default 10,
# and started again: then QZN_IDLE_RESTART_MINUTES one-minute phases
# "restart-1", "restart-2", …, default 6, show how soon the client is back to
# its idle figures). QZN_IDLE_SECONDS is each phase's length
# (default 180); QZN_IDLE_TOP how many statement texts each phase lists
# (default 6), the most frequent first, and the texts prepared. For every phase: statements,
# preparations, closes and pings of the client's database user, the CPU of the
# page's browser tree and the back end's RSS. QZN_IDLE_LOG names a file that
# receives the client's whole general log (time, connection, kind, text), to
# follow one connection's preparations. QZN_IDLE_CLIENTS (default 1) runs that
# many clients on the one database, the others without a page (each in its
# own keyring session and folders, started with the first): the figures are
# then those of all the clients together, as the shared server sees them.
#
# Runs against another checkout's client without building it:
#   QZN_IDLE_CLIENT=/other/checkout/build/qu3nzo bench/idle_statements.sh
# (its schema, db/schema.sql beside it, is used when present).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${QZN_IDLE_CLIENT:-}" ]; then
  scripts/build --target qu3nzo >/dev/null
  QZN_IDLE_CLIENT="$PWD/build/qu3nzo"
fi
CLIENT_BIN="$(realpath "$QZN_IDLE_CLIENT")"
SCHEMA="$(dirname "$CLIENT_BIN")/../db/schema.sql"
[ -f "$SCHEMA" ] || SCHEMA=db/schema.sql
export QZN_IDLE_PHASES="${QZN_IDLE_PHASES:-no-page home party after-party dms groups after-groups restart}"
export QZN_IDLE_SECONDS="${QZN_IDLE_SECONDS:-180}"
QZN_IDLE_CLIENTS="${QZN_IDLE_CLIENTS:-1}"
[[ "$QZN_IDLE_CLIENTS" =~ ^[1-9][0-9]?$ ]] || QZN_IDLE_CLIENTS=1
QZN_IDLE_TOP="${QZN_IDLE_TOP:-6}"
[[ "$QZN_IDLE_TOP" =~ ^[0-9]+$ ]] || QZN_IDLE_TOP=6

. scripts/lib/mariadb.sh
. scripts/lib/keyring.sh
WORK="$(mktemp -d /tmp/qzn-idle.XXXXXX)"
PORT="$(qzn_free_port)"
cleanup() {
  for pid_file in "$WORK"/client-*/pid; do
    [ -f "$pid_file" ] && kill "$(cat "$pid_file")" 2>/dev/null || true
  done
  qzn_mariadb_stop "$WORK/mariadb"
  rm -rf "$WORK"
}
trap cleanup EXIT
qzn_mariadb_start "$WORK/mariadb" "$PORT"
export QZN_MARIADB_SOCKET
PW="$(qzn_mariadb_new_db qzn_idle "$SCHEMA")"
qzn_mariadb_sql -e "SET GLOBAL log_output = 'TABLE';"

# Called by the page driver around each phase: "start NAME" / "stop NAME"
# note the server's time and ping counter.
cat >"$WORK/mark.sh" <<EOF
#!/usr/bin/env bash
set -euo pipefail
sql() { mariadb --socket="$QZN_MARIADB_SOCKET" -u root -N -B "\$@"; }
pings() { sql -e "SHOW GLOBAL STATUS LIKE 'Com_admin_commands'" | cut -f2; }
echo "\$1 \$2 \$(sql -e 'SELECT NOW(6)' | tr ' ' T) \$(pings)" >>"$WORK/marks"
EOF
chmod +x "$WORK/mark.sh"
# Called by the page driver before the no-page phase: returns once the
# client has settled (see above), or after five minutes whatever happened.
cat >"$WORK/settled.sh" <<EOF
#!/usr/bin/env bash
set -euo pipefail
sql() { mariadb --socket="$QZN_MARIADB_SOCKET" -u root -N -B "\$@"; }
done=0
for _ in \$(seq 1 600); do
  done=\$(sql -e "SELECT COUNT(*) FROM mysql.general_log WHERE user_host LIKE 'qzn_idle[%'
    AND argument LIKE 'DELETE FROM run_once_leases%' AND argument LIKE '%schema_bringup%'")
  [ "\$done" -gt 0 ] && break
  sleep 0.5
done
[ "\$done" -gt 0 ] || echo "[idle] the bring-up did not finish within five minutes" >&2
wait_s=\$(( \$(cat "$WORK/client.started") + 90 + 60 * ($QZN_IDLE_CLIENTS - 1) - \$(date +%s) ))
[ "\$wait_s" -le 0 ] || sleep "\$wait_s"
EOF
chmod +x "$WORK/settled.sh"
# Called by the page driver for the restart phase: stops the server (its
# clients' links break) and starts it again on the same folder and port.
cat >"$WORK/restart.sh" <<EOF
#!/usr/bin/env bash
set -euo pipefail
cd "$PWD"
. scripts/lib/mariadb.sh
qzn_mariadb_stop "$WORK/mariadb"
sleep "${QZN_IDLE_RESTART_PAUSE:-10}"
qzn_mariadb_start "$WORK/mariadb" "$PORT" >/dev/null
mariadb --socket="\$QZN_MARIADB_SOCKET" -u root -e "SET GLOBAL log_output = 'TABLE'; SET GLOBAL general_log = 1;"
EOF
chmod +x "$WORK/restart.sh"
qzn_mariadb_sql -e "SET GLOBAL general_log = 1;"

# The client runs as scripts/run starts it (no display: it prints its
# address), inside a private keyring session; the page driver opens it.
cat >"$WORK/session.sh" <<'EOF'
set -euo pipefail
date +%s >"$WORK/client.started"
"$CLIENT_BIN" >"$WORK/client.out" 2>"$WORK/client.err" &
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
QZN_IDLE_URL="$url" QZN_IDLE_CLIENT_PID=$client node bench/idle_client.mjs
EOF
# The other clients: the same binary on the same database, without a page,
# each with its own folders; each one's id goes to its pid file.
cat >"$WORK/other.sh" <<'EOF'
set -euo pipefail
dir="$1"
mkdir -p "$dir/config"
XDG_CONFIG_HOME="$dir/config" "$CLIENT_BIN" >"$dir/client.out" 2>"$dir/client.err" &
echo $! >"$dir/pid"
wait
EOF
(
  unset DISPLAY WAYLAND_DISPLAY
  export WORK CLIENT_BIN QZN_IDLE_MARK="$WORK/mark.sh" QZN_IDLE_SETTLED="$WORK/settled.sh" QZN_IDLE_RESTART="$WORK/restart.sh" QZN_IDLE_REPORT="$WORK/report" QZN_DB_URL="mysql://qzn_idle:$PW@127.0.0.1:$PORT/qzn_idle"
  # Sign-in asks these services; nothing outside this machine is reached.
  export QZN_PWNED_RANGE_URL="http://127.0.0.1:1" QZN_PUBLIC_IP_URL="http://127.0.0.1:1"
  for i in $(seq 2 "$QZN_IDLE_CLIENTS"); do
    mkdir -p "$WORK/client-$i"
    qzn_with_keyring "$WORK/client-$i/keyring" bash "$WORK/other.sh" "$WORK/client-$i" &
  done
  qzn_with_keyring "$WORK/keyring" bash "$WORK/session.sh"
  for pid_file in "$WORK"/client-*/pid; do
    [ -f "$pid_file" ] && kill "$(cat "$pid_file")" 2>/dev/null || true
  done
  wait
)

qzn_mariadb_sql -e "SET GLOBAL general_log = 0;"
# A connection's own line carries the account between brackets only.
client="(user_host LIKE 'qzn_idle[%' OR user_host LIKE '[qzn_idle] %')"
if [ -n "${QZN_IDLE_LOG:-}" ]; then
  qzn_mariadb_sql -N -B -e "SELECT event_time, thread_id, command_type, REGEXP_REPLACE(argument, '[[:space:]]+', ' ')
    FROM mysql.general_log WHERE $client ORDER BY event_time" >"$QZN_IDLE_LOG"
fi
echo "[idle] per phase, $QZN_IDLE_CLIENTS client(s), one signed in (statements, preparations, closes, pings and connections of its database user):"
printf '  %-13s %8s %14s %13s %11s %10s %13s %14s %12s %10s\n' phase seconds statements/min prepares/min closes/min pings/min connects/min x10000/s cpu_s/min rss_MB
while read -r phase; do
  start=$(awk -v p="$phase" '$1 == "start" && $2 == p { print $3 " " $4 }' "$WORK/marks")
  stop=$(awk -v p="$phase" '$1 == "stop" && $2 == p { print $3 " " $4 }' "$WORK/marks")
  [ -n "$start" ] && [ -n "$stop" ] || continue
  t0=${start% *}; p0=${start#* }; t1=${stop% *}; p1=${stop#* }
  t0=${t0/T/ }; t1=${t1/T/ }
  seconds=$(qzn_mariadb_sql -N -B -e "SELECT TIMESTAMPDIFF(MICROSECOND, '$t0', '$t1') / 1e6")
  during="$client AND event_time BETWEEN '$t0' AND '$t1'"
  where="$during AND command_type IN ('Query', 'Execute')"
  read -r statements prepares closes connects < <(qzn_mariadb_sql -N -B -e "SELECT
    COALESCE(SUM(command_type IN ('Query', 'Execute')), 0), COALESCE(SUM(command_type = 'Prepare'), 0),
    COALESCE(SUM(command_type = 'Close stmt'), 0), COALESCE(SUM(command_type = 'Connect'), 0)
    FROM mysql.general_log WHERE $during")
  cpu=$(awk -v p="$phase" '$1 == p { print $2 }' "$WORK/report" 2>/dev/null || true)
  rss=$(awk -v p="$phase" '$1 == p { print $3 }' "$WORK/report" 2>/dev/null || true)
  awk -v ph="$phase" -v s="$seconds" -v n="$statements" -v pr="$prepares" -v cl="$closes" -v cn="$connects" \
    -v pg=$((p1 - p0)) -v c="${cpu:--}" -v r="${rss:--}" 'BEGIN {
    printf "  %-13s %8.0f %14.1f %13.1f %11.1f %10.1f %13.1f %14.0f %12s %10s\n", ph, s, n * 60 / s, pr * 60 / s,
      cl * 60 / s, pg * 60 / s, cn * 60 / s, n / s * 10000, c, r }'
  # Texts by their start and their end (where statements of one shape differ).
  qzn_mariadb_sql -N -B -e "SELECT COUNT(*), IF(CHAR_LENGTH(t) <= 150, t, CONCAT(LEFT(t, 90), ' … ', RIGHT(t, 55)))
    FROM (SELECT REGEXP_REPLACE(argument, '[[:space:]]+', ' ') AS t FROM mysql.general_log WHERE $where) s
    GROUP BY 2 ORDER BY 1 DESC LIMIT $QZN_IDLE_TOP" | sed 's/^/      /'
  # What was prepared: a warm client prepares again nothing it polls.
  qzn_mariadb_sql -N -B -e "SELECT COUNT(*), IF(CHAR_LENGTH(t) <= 150, t, CONCAT(LEFT(t, 90), ' … ', RIGHT(t, 55)))
    FROM (SELECT REGEXP_REPLACE(argument, '[[:space:]]+', ' ') AS t FROM mysql.general_log
    WHERE $during AND command_type = 'Prepare') s GROUP BY 2 ORDER BY 1 DESC LIMIT $QZN_IDLE_TOP" | sed 's/^/      prepared: /'
done < <(awk '$1 == "start" { print $2 }' "$WORK/marks")
