# A private network for the tunnel tests: two network namespaces joined by a
# veth pair on documentation addresses (192.0.2.0/24). The "server" one runs
# a WireGuard peer (wireguard-go, as the kernel here has no WireGuard) at
# 192.0.2.1:51820 with the address 10.8.0.1/24; the tests run the client in
# the other one, where 192.0.2.1 is reachable and nothing of the machine's
# own network is. The server peer also lives in a mount namespace of its
# own, so that its control socket (/run/wireguard/NAME.sock) stays out of
# what `wg show` lists elsewhere.
#
# qzn_wgnet_start DIR   exports QZN_TEST_WG_NS (the client namespace),
#                       QZN_TEST_WG_SERVER_PUBKEY, QZN_TEST_WG_ENDPOINT,
#                       QZN_TEST_WG_ADD_PEER (a program: ADD_PEER PUBKEY IP/32
#                       lets a client key in), QZN_TEST_WG_SERVER_NETNS (the
#                       server peer's network namespace, for tests that open
#                       a socket there); answers 1 when the network cannot be
#                       made here (not root, no wg-quick).
# qzn_wgnet_stop DIR    ends the peers and deletes both namespaces.
# qzn_wgnet_run CMD...  runs a command in the client namespace.

qzn_wgnet_start() {
  local dir
  dir="$(realpath -m "$1")"
  if [ "$(id -u)" -ne 0 ] || ! command -v wg-quick >/dev/null || ! command -v wireguard-go >/dev/null \
      || ! command -v ip >/dev/null || [ ! -e /dev/net/tun ]; then
    echo "[wgnet] no private network here (needs root, wireguard-tools, wireguard-go, /dev/net/tun): tunnel tests skip"
    return 1
  fi
  local id=$$ srv cli
  srv="qzn-wgs-$id"
  cli="qzn-wgc-$id"
  mkdir -p "$dir/mnt" "$dir/wgsock"
  chmod 700 "$dir"
  echo "$srv $cli" >"$dir/ns"
  ip netns add "$srv" && ip netns add "$cli" || { qzn_wgnet_stop "$dir"; return 1; }
  ip link add "qzwa$id" type veth peer name "qzwb$id" || { qzn_wgnet_stop "$dir"; return 1; }
  ip link set "qzwa$id" netns "$srv"
  ip link set "qzwb$id" netns "$cli"
  ip -n "$srv" addr add 192.0.2.1/24 dev "qzwa$id"
  ip -n "$cli" addr add 192.0.2.2/24 dev "qzwb$id"
  local ns
  for ns in "$srv" "$cli"; do ip -n "$ns" link set lo up; done
  ip -n "$srv" link set "qzwa$id" up
  ip -n "$cli" link set "qzwb$id" up

  (umask 077 && wg genkey >"$dir/server.key")
  wg pubkey <"$dir/server.key" >"$dir/server.pub"
  # The interface takes its name from the file's: short and unique per run.
  local iface="qzs$id"
  (umask 077 && cat >"$dir/$iface.conf" <<CONF
[Interface]
PrivateKey = $(cat "$dir/server.key")
Address = 10.8.0.1/24
ListenPort = 51820
CONF
)
  # A persistent mount namespace (bound to a file, as `ip netns` does for
  # network ones) with a private /run/wireguard.
  mount --bind "$dir/mnt" "$dir/mnt" && mount --make-private "$dir/mnt"
  touch "$dir/mnt/server"
  mkdir -p /run/wireguard
  if ! unshare --mount="$dir/mnt/server" --propagation private \
      mount --bind "$dir/wgsock" /run/wireguard; then
    echo "[wgnet] no mount namespace for the server peer"
    qzn_wgnet_stop "$dir"
    return 1
  fi
  if ! nsenter --net="/run/netns/$srv" --mount="$dir/mnt/server" wg-quick up "$dir/$iface.conf" >"$dir/server.log" 2>&1; then
    echo "[wgnet] the server peer did not start:"
    tail -n 20 "$dir/server.log"
    qzn_wgnet_stop "$dir"
    return 1
  fi
  # Tests reach the server through its wireguard-go process's namespaces
  # (a namespace file bound under /tmp is not carried into the tests' own
  # mount namespaces).
  local peer_pid
  peer_pid="$(ip netns pids "$srv" | head -n 1)"
  cat >"$dir/add-peer" <<SCRIPT
#!/bin/sh
# Lets a client key in: add-peer PUBKEY ALLOWED_IP (e.g. 10.8.0.2/32).
exec nsenter -t $peer_pid --net --mount wg set $iface peer "\$1" allowed-ips "\$2"
SCRIPT
  chmod 755 "$dir/add-peer"
  export QZN_TEST_WG_NS="$cli" QZN_TEST_WG_SERVER_PUBKEY="$(cat "$dir/server.pub")" \
    QZN_TEST_WG_ENDPOINT="192.0.2.1:51820" QZN_TEST_WG_ADD_PEER="$dir/add-peer" \
    QZN_TEST_WG_SERVER_NETNS="/proc/$peer_pid/ns/net"
}

# In a mount namespace of its own too: wireguard-go keeps its control socket
# at one path for the whole machine (/run/wireguard/NAME.sock).
qzn_wgnet_run() {
  nsenter --net="/run/netns/$QZN_TEST_WG_NS" unshare --mount --propagation private \
    sh -c 'mount -t tmpfs -o mode=0700 tmpfs /run/wireguard && exec "$@"' qzn-wgnet "$@"
}

qzn_wgnet_stop() {
  local dir ns pid
  dir="$(realpath -m "$1")"
  [ -f "$dir/ns" ] || return 0
  for ns in $(cat "$dir/ns"); do
    [ -e "/run/netns/$ns" ] || continue
    # wireguard-go and anything a test left running in the namespace.
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
    ip netns del "$ns" 2>/dev/null || true
  done
  umount "$dir/mnt/server" 2>/dev/null || true
  umount "$dir/mnt" 2>/dev/null || true
  rm -f "$dir/ns"
}
