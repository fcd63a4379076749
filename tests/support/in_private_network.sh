#!/usr/bin/env bash
# Runs a test program in the tunnel tests' private network (the client
# namespace of scripts/lib/wgnet.sh). D-Bus listens on abstract sockets,
# which belong to a network namespace: the program gets a keyring of its own
# there, and reaches the database through the server's socket. Without the
# private network (or while the build lists the tests) it runs as it is, and
# its tests skip themselves.
set -euo pipefail
if [ -z "${QZN_TEST_WG_NS:-}" ] || [ -z "${QZN_TEST_WG_DB_URL:-}" ]; then exec "$@"; fi
lib="$(cd "$(dirname "$0")/../../scripts/lib" && pwd)"
export QZN_TEST_DB_URL="$QZN_TEST_WG_DB_URL" QZN_TEST_IN_WGNET=1
# A mount namespace of its own too: wireguard-go keeps its control socket at
# one path for the whole machine (/run/wireguard/NAME.sock).
exec nsenter --net="/run/netns/$QZN_TEST_WG_NS" unshare --mount --propagation private bash -c '
  mount -t tmpfs -o mode=0700 tmpfs /run/wireguard
  . "$0/keyring.sh"
  dir="$(mktemp -d /tmp/qzn-wgnet-keyring.XXXXXX)"
  status=0
  qzn_with_keyring "$dir" "$@" || status=$?
  rm -rf "$dir"
  exit $status' "$lib" "$@"
