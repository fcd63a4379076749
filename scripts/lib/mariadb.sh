# Private MariaDB servers for the client and the tests: own data folder, own
# port on 127.0.0.1, no system service. Source this file, then call
# qzn_mariadb_start DATA_DIR PORT; it sets QZN_MARIADB_SOCKET.

qzn_free_port() {
  local port top=40000 first
  # Below the range the kernel hands out to outgoing connections: a port
  # found free there can be taken by a connection of another test before
  # its server binds it.
  read -r first _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || first=""
  if [ -n "$first" ] && [ "$first" -gt 25000 ] && [ "$first" -lt "$top" ]; then top="$first"; fi
  for _ in $(seq 1 50); do
    port=$(( 20000 + RANDOM % (top - 20000) ))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

qzn_mariadb_start() {
  local data="$1" port="$2"
  local run_as=()
  if [ "$(id -u)" -eq 0 ]; then run_as=(--user=root); fi
  mkdir -p "$data"
  # Temporary tables and sort files go to a private folder beside the data
  # (not inside it, where the server would list it as a database), not to
  # the /tmp that other programs and other test runs share.
  mkdir -p "$data.tmp"
  chmod 700 "$data.tmp"
  if [ ! -d "$data/mysql" ]; then
    mariadb-install-db "${run_as[@]}" --datadir="$data" --auth-root-authentication-method=socket \
      --skip-test-db >"$data.install.log" 2>&1 || { cat "$data.install.log"; return 1; }
  fi
  QZN_MARIADB_SOCKET="$data/mariadb.sock"
  # The array QZN_MARIADB_WRAP (a command and its words, e.g. faketime and a
  # date) runs the server through that command.
  ${QZN_MARIADB_WRAP[@]+"${QZN_MARIADB_WRAP[@]}"} mariadbd "${run_as[@]}" --datadir="$data" --socket="$QZN_MARIADB_SOCKET" --port="$port" \
    --bind-address=127.0.0.1 --pid-file="$data/mariadb.pid" --log-error="$data/error.log" --tmpdir="$data.tmp" \
    --innodb-buffer-pool-size=256M --innodb-flush-log-at-trx-commit=2 --skip-log-bin \
    --max-connections=500 --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci &
  for _ in $(seq 1 100); do
    if mariadb-admin --socket="$QZN_MARIADB_SOCKET" ping >/dev/null 2>&1; then return 0; fi
    sleep 0.2
  done
  echo "[mariadb] the server did not start:" >&2
  tail -n 30 "$data/error.log" >&2 || true
  return 1
}

# Starts a private server whose clock reads day DAY of this month (from noon,
# then running on), under faketime. Keeps QZN_MARIADB_SOCKET of the server
# started before it; sets QZN_MARIADB_DAY_SOCKET.
qzn_mariadb_start_on_day() {
  local data="$1" port="$2" day="$3" saved="${QZN_MARIADB_SOCKET:-}" rc=0
  command -v faketime >/dev/null 2>&1 || return 1
  QZN_MARIADB_WRAP=(faketime -f "@$(date -u +%Y-%m)-$(printf %02d "$day") 12:00:00")
  qzn_mariadb_start "$data" "$port" || rc=$?
  QZN_MARIADB_WRAP=()
  QZN_MARIADB_DAY_SOCKET="$QZN_MARIADB_SOCKET"
  QZN_MARIADB_SOCKET="$saved"
  return "$rc"
}

qzn_mariadb_stop() {
  local data="$1"
  if [ -f "$data/mariadb.pid" ]; then
    kill "$(cat "$data/mariadb.pid")" 2>/dev/null || true
    for _ in $(seq 1 50); do
      [ -f "$data/mariadb.pid" ] || break
      sleep 0.1
    done
  fi
}

# Whether the server of data folder $1 still answers; when it does not, says
# so with the end of its error log (why it stopped), for the run's output.
qzn_mariadb_check() {
  local data="$1" pid=""
  [ -f "$data/mariadb.pid" ] && pid="$(cat "$data/mariadb.pid")"
  if mariadb-admin --socket="$QZN_MARIADB_SOCKET" --connect-timeout=10 ping >/dev/null 2>&1; then return 0; fi
  echo "[test] the MariaDB server of $data does not answer (pid ${pid:-none}, $( [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && echo running || echo gone )); the end of its error log:" >&2
  tail -n 30 "$data/error.log" >&2 2>/dev/null || true
  return 1
}

# Runs SQL as the server's root account over its socket.
qzn_mariadb_sql() {
  mariadb --socket="$QZN_MARIADB_SOCKET" -u root "$@"
}

# Creates database NAME and its account NAME@127.0.0.1 with a fresh random
# password, runs SCHEMA in it, and prints the password. NAME is the caller's
# own constant.
qzn_mariadb_new_db() {
  local name="$1" schema="$2" pw
  pw="$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')"
  qzn_mariadb_sql -e "CREATE DATABASE $name CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
    CREATE USER '$name'@'127.0.0.1' IDENTIFIED BY '$pw';
    GRANT ALL PRIVILEGES ON $name.* TO '$name'@'127.0.0.1';" || return 1
  qzn_mariadb_sql "$name" <"$schema" || return 1
  printf '%s' "$pw"
}
