# A private three-node MariaDB Galera cluster on loopback for the tests: each
# node has its own data folder under DIR/nodeN, its own client port, its own
# group-communication, state-transfer (IST) and snapshot (SST) ports, and no
# system service. Source scripts/lib/mariadb.sh first (for qzn_free_port),
# then this file.
#
#   qzn_galera_start DIR USER PASSWORD   starts the three nodes, the first one
#                                        bootstrapping, and creates USER, an
#                                        administrator, and USER_app, an
#                                        account without any right yet (the
#                                        tests grant it the operator's guide's rights on
#                                        their own database); on success
#                                        exports QZN_TEST_GALERA_URLS (the
#                                        nodes' addresses, one per node,
#                                        space-separated, as
#                                        mysql://USER:PASSWORD@127.0.0.1:PORT/),
#                                        QZN_TEST_GALERA_CLIENT_URLS (the same
#                                        for USER_app) and QZN_TEST_GALERA_DIR.
#   qzn_galera_node_start DIR N [SECONDS]
#                                        starts node N again (it rejoins the
#                                        cluster through the others), waiting
#                                        at most SECONDS (default 90) for it
#                                        to be synced and less for each step
#                                        before: about twice SECONDS in all.
#   qzn_galera_stop DIR                  stops every node.
#
# Memory is kept small: the machine runs many servers at once. The nodes
# take the operator's guide's cluster settings, `log_bin_trust_function_creators`
# included: a Galera node counts as binary-logged when an account without
# SUPER makes a trigger.

QZN_GALERA_NODES=3
QZN_GALERA_PROVIDER="${QZN_GALERA_PROVIDER:-/usr/lib/galera/libgalera_smm.so}"

# Port N of the cluster (client, gcomm, IST, SST), from DIR/ports.
qzn_galera_port() {
  local dir="$1" node="$2" kind="$3"
  sed -n "s/^$kind$node=//p" "$dir/ports"
}

qzn_galera_cluster_address() {
  local dir="$1" out="gcomm://" sep="" n
  for n in $(seq 1 "$QZN_GALERA_NODES"); do
    out="${out}${sep}127.0.0.1:$(qzn_galera_port "$dir" "$n" gcomm)"
    sep=","
  done
  echo "$out"
}

# Starts node N in the background; extra words go to the server (the first
# node bootstraps with --wsrep-new-cluster).
qzn_galera_launch() {
  local dir="$1" node="$2"
  shift 2
  local data="$dir/node$node" run_as=()
  if [ "$(id -u)" -eq 0 ]; then run_as=(--user=root); fi
  local port gcomm ist sst
  port="$(qzn_galera_port "$dir" "$node" client)"
  gcomm="$(qzn_galera_port "$dir" "$node" gcomm)"
  ist="$(qzn_galera_port "$dir" "$node" ist)"
  sst="$(qzn_galera_port "$dir" "$node" sst)"
  mkdir -p "$data.tmp"
  chmod 700 "$data.tmp"
  mariadbd --no-defaults "${run_as[@]}" --datadir="$data" --socket="$data/mariadb.sock" --port="$port" \
    --bind-address=127.0.0.1 --pid-file="$data/mariadb.pid" --log-error="$data/error.log" --tmpdir="$data.tmp" \
    --innodb-buffer-pool-size=64M --innodb-log-file-size=48M --innodb-flush-log-at-trx-commit=2 \
    --performance-schema=OFF --skip-log-bin --max-connections=300 \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    --binlog-format=ROW --default-storage-engine=InnoDB --innodb-autoinc-lock-mode=2 \
    --wsrep-on=ON --wsrep-provider="$QZN_GALERA_PROVIDER" --wsrep-cluster-name=qzn_test \
    --wsrep-cluster-address="$(qzn_galera_cluster_address "$dir")" \
    --wsrep-node-name="node$node" --wsrep-node-address="127.0.0.1:$gcomm" \
    --wsrep-node-incoming-address="127.0.0.1:$port" \
    --wsrep-provider-options="base_port=$gcomm;ist.recv_addr=127.0.0.1:$ist;gcache.size=32M;gcache.page_size=32M" \
    --wsrep-sst-method=rsync --wsrep-sst-receive-address="127.0.0.1:$sst" \
    --wsrep-slave-threads=2 --log-bin-trust-function-creators=ON "$@" >>"$data.out.log" 2>&1 &
  echo $! >"$data.launched"
}

# Waits until node N answers as a synced member of a primary component, at
# most SECONDS (default 90) by the clock: a loaded machine slows every try.
qzn_galera_wait_synced() {
  local dir="$1" node="$2" seconds="${3:-90}" state deadline
  deadline=$(( $(date +%s) + seconds ))
  while [ "$(date +%s)" -lt "$deadline" ]; do
    state="$(mariadb --socket="$dir/node$node/mariadb.sock" -u root -N -B \
      -e "SHOW STATUS LIKE 'wsrep_local_state_comment'" 2>/dev/null | cut -f2)"
    if [ "$state" = "Synced" ]; then return 0; fi
    # A node that stopped (a bad setting, a failed transfer) will not come.
    if [ -f "$dir/node$node.launched" ] && ! kill -0 "$(cat "$dir/node$node.launched")" 2>/dev/null; then break; fi
    sleep 0.2
  done
  echo "[galera] node $node did not reach the Synced state:" >&2
  tail -n 30 "$dir/node$node/error.log" >&2 || true
  return 1
}

# The transfer's rsync daemon, started by root, writes as `nobody`: the
# joiner's folder must be its.
qzn_galera_joiner_folder() {
  local dir="$1" node="$2"
  mkdir -p "$dir/node$node"
  if [ "$(id -u)" -eq 0 ]; then chown -R nobody: "$dir/node$node"; fi
}

qzn_galera_start() {
  local dir="$1" user="$2" password="$3" n run_as=()
  if [ ! -r "$QZN_GALERA_PROVIDER" ]; then
    echo "[galera] $QZN_GALERA_PROVIDER missing (Debian's galera-4)" >&2
    return 1
  fi
  if ! command -v rsync >/dev/null 2>&1; then
    echo "[galera] rsync missing: nodes cannot join by snapshot transfer" >&2
    return 1
  fi
  if [ "$(id -u)" -eq 0 ]; then run_as=(--user=root); fi
  mkdir -p "$dir"
  : >"$dir/ports"
  for n in $(seq 1 "$QZN_GALERA_NODES"); do
    for kind in client gcomm ist sst; do
      echo "$kind$n=$(qzn_free_port)" >>"$dir/ports"
    done
  done
  # Only the first node is initialised: the others receive its data by a
  # snapshot transfer as they join, one after the other.
  mariadb-install-db "${run_as[@]}" --no-defaults --datadir="$dir/node1" --auth-root-authentication-method=socket \
    --skip-test-db >"$dir/install.log" 2>&1 || { cat "$dir/install.log" >&2; return 1; }
  qzn_galera_launch "$dir" 1 --wsrep-new-cluster
  qzn_galera_wait_synced "$dir" 1 || { qzn_galera_stop "$dir"; return 1; }
  for n in $(seq 2 "$QZN_GALERA_NODES"); do
    qzn_galera_joiner_folder "$dir" "$n"
    qzn_galera_launch "$dir" "$n"
    qzn_galera_wait_synced "$dir" "$n" || { qzn_galera_stop "$dir"; return 1; }
  done
  mariadb --socket="$dir/node1/mariadb.sock" -u root -e "CREATE USER '$user'@'127.0.0.1' IDENTIFIED BY '$password';
    GRANT ALL PRIVILEGES ON *.* TO '$user'@'127.0.0.1' WITH GRANT OPTION;
    CREATE USER '${user}_app'@'127.0.0.1' IDENTIFIED BY '$password';" || { qzn_galera_stop "$dir"; return 1; }
  QZN_TEST_GALERA_URLS=""
  QZN_TEST_GALERA_CLIENT_URLS=""
  for n in $(seq 1 "$QZN_GALERA_NODES"); do
    local where
    where="127.0.0.1:$(qzn_galera_port "$dir" "$n" client)/"
    QZN_TEST_GALERA_URLS="$QZN_TEST_GALERA_URLS${QZN_TEST_GALERA_URLS:+ }mysql://$user:$password@$where"
    QZN_TEST_GALERA_CLIENT_URLS="$QZN_TEST_GALERA_CLIENT_URLS${QZN_TEST_GALERA_CLIENT_URLS:+ }mysql://${user}_app:$password@$where"
  done
  export QZN_TEST_GALERA_URLS QZN_TEST_GALERA_CLIENT_URLS
  export QZN_TEST_GALERA_DIR="$dir"
}

# The servers of node N still running, whatever started them: the node
# itself, or a recovery run or a start that an earlier, interrupted try left.
qzn_galera_node_pids() {
  local dir="$1" node="$2" pid arg
  for pid in $(pgrep -x mariadbd); do
    while IFS= read -r -d '' arg; do
      if [ "$arg" = "--datadir=$dir/node$node" ]; then
        echo "$pid"
        break
      fi
    done <"/proc/$pid/cmdline" 2>/dev/null
  done
}

# Whether node N has no server left, waiting at most TENTHS tenths of a second.
qzn_galera_node_gone() {
  local dir="$1" node="$2" tenths="$3"
  for _ in $(seq 1 "$tenths"); do
    [ -n "$(qzn_galera_node_pids "$dir" "$node")" ] || return 0
    sleep 0.1
  done
  return 1
}

# Stops every server of node N: politely, then, after ten seconds, for good.
qzn_galera_node_kill() {
  local dir="$1" node="$2" pids
  pids="$(qzn_galera_node_pids "$dir" "$node")"
  [ -n "$pids" ] || return 0
  # shellcheck disable=SC2086
  kill $pids 2>/dev/null || true
  qzn_galera_node_gone "$dir" "$node" 100 && return 0
  # shellcheck disable=SC2046
  kill -9 $(qzn_galera_node_pids "$dir" "$node") 2>/dev/null || true
  qzn_galera_node_gone "$dir" "$node" 50 || true
}

# Reads a killed node's position back from its storage engine (a recovery
# run of the server). The run prints the position and should then stop; now
# and then it hangs in its shutdown instead, growing in memory for as long as
# it is left, and holding the node's files: it gets SECONDS (default 60) to
# print the position and a few more to stop, then it is killed.
qzn_galera_recover_position() {
  local dir="$1" node="$2" seconds="${3:-60}" log pid deadline
  log="$dir/node$node.recover.log"
  : >"$log"
  qzn_galera_launch "$dir" "$node" --wsrep-recover --log-error="$log"
  pid="$(cat "$dir/node$node.launched")"
  deadline=$(( $(date +%s) + seconds ))
  while kill -0 "$pid" 2>/dev/null && [ "$(date +%s)" -lt "$deadline" ]; do
    if grep -q 'Recovered position:' "$log"; then
      deadline=$(( $(date +%s) + 5 ))
      while kill -0 "$pid" 2>/dev/null && [ "$(date +%s)" -lt "$deadline" ]; do sleep 0.2; done
      break
    fi
    sleep 0.2
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "[galera] node $node: the recovery run did not stop by itself: killed" >>"$dir/node$node.out.log"
    kill -9 "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
  sed -n 's/.*Recovered position: *//p' "$log" | tail -n 1
}

# Waits, at most SECONDS, until no other node that answers still counts node
# N in its view. A node killed without leaving stays in the others' view
# until they declare it gone (seconds, more on a loaded machine); started
# again before that, it meets a view that still holds its old self, and the
# nodes spend round after round of membership changes (install timeouts)
# before it joins, if they agree at all before the wait runs out.
qzn_galera_wait_node_left() {
  local dir="$1" node="$2" seconds="$3" address deadline n seen
  address="127.0.0.1:$(qzn_galera_port "$dir" "$node" client)"
  deadline=$(( $(date +%s) + seconds ))
  while [ "$(date +%s)" -lt "$deadline" ]; do
    seen=0
    for n in $(seq 1 "$QZN_GALERA_NODES"); do
      [ "$n" = "$node" ] && continue
      if mariadb --socket="$dir/node$n/mariadb.sock" -u root -N -B \
        -e "SHOW STATUS LIKE 'wsrep_incoming_addresses'" 2>/dev/null | cut -f2 | tr ',' '\n' \
        | grep -qxF "$address"; then
        seen=1
      fi
    done
    [ "$seen" -eq 0 ] && return 0
    sleep 0.2
  done
  echo "[galera] node $node: still in the others' view after $seconds s, started anyway" >&2
  return 0
}

qzn_galera_node_start() {
  local dir="$1" node="$2" seconds="${3:-90}" position
  # What an earlier try left running would hold the node's files.
  qzn_galera_node_kill "$dir" "$node"
  qzn_galera_wait_node_left "$dir" "$node" $(( seconds / 3 + 1 ))
  # A node that was killed left no position in grastate.dat: read it back
  # from its storage engine, so it catches up from another node's cache
  # (IST) instead of asking for a whole snapshot.
  qzn_galera_joiner_folder "$dir" "$node"
  if grep -q '^seqno: *-1' "$dir/node$node/grastate.dat" 2>/dev/null; then
    position="$(qzn_galera_recover_position "$dir" "$node" $(( seconds * 2 / 3 + 1 )))"
    if [ -n "$position" ]; then
      qzn_galera_launch "$dir" "$node" --wsrep-start-position="$position"
    else
      qzn_galera_launch "$dir" "$node"
    fi
  else
    qzn_galera_launch "$dir" "$node"
  fi
  qzn_galera_wait_synced "$dir" "$node" "$seconds"
}

qzn_galera_stop() {
  local dir="$1" n
  [ -f "$dir/ports" ] || return 0
  # The last nodes first: the first one then leaves last and cleanly. Every
  # server of a node goes, not only the one its pid file names: a recovery run
  # or a start left by an interrupted restart would outlive the run.
  for n in $(seq "$QZN_GALERA_NODES" -1 1); do
    qzn_galera_node_kill "$dir" "$n"
  done
}
