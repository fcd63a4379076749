# A private Docker engine for the tests: dockerd with every path under one
# folder, inside a network namespace of its own so that its bridge, NAT rules
# and published ports stay off the host's network. No registry is reachable
# here, so a tiny image is built FROM scratch around Debian's static busybox
# and tagged under every image name the client's catalogues use
# (scripts/lib/docker-images.txt); its default command keeps serving HTTP.
#
# qzn_docker_start DIR   exports QZN_TEST_DOCKER_HOST (unix socket) and
#                        QZN_TEST_DOCKER_NS (namespace name); answers 1 when
#                        the engine cannot run here (not root, no dockerd).
# qzn_docker_stop DIR    removes every container, stops the daemon, deletes
#                        the namespace and the folder's mounts.
# qzn_docker_ns CMD...   runs a command inside the test namespace.

QZN_DOCKER_IMAGES_FILE="$(dirname "${BASH_SOURCE[0]}")/docker-images.txt"

qzn_docker_start() {
  local dir
  dir="$(realpath -m "$1")"
  if [ "$(id -u)" -ne 0 ] || ! command -v dockerd >/dev/null || ! command -v ip >/dev/null \
      || [ ! -x /bin/busybox ]; then
    echo "[docker] no private engine here (needs root, dockerd, iproute2 and busybox-static): Docker tests skip"
    return 1
  fi
  local ns="qzn-dock-$$"
  mkdir -p "$dir"/{data,exec,run,image/bin,image/www}
  ip netns add "$ns" || return 1
  ip netns exec "$ns" ip link set lo up
  echo "$ns" >"$dir/ns"
  # `ip netns exec` remounts /sys, and dockerd then misses the devices cgroup:
  # enter only the network namespace.
  nsenter --net="/run/netns/$ns" dockerd --data-root "$dir/data" --exec-root "$dir/exec" \
    --pidfile "$dir/run/docker.pid" -H "unix://$dir/run/docker.sock" --storage-driver overlay2 \
    >"$dir/dockerd.log" 2>&1 &
  local host="unix://$dir/run/docker.sock" i
  for i in $(seq 1 120); do
    if [ -S "$dir/run/docker.sock" ] && DOCKER_HOST="$host" docker version >/dev/null 2>&1; then break; fi
    sleep 0.25
  done
  if ! DOCKER_HOST="$host" docker version >/dev/null 2>&1; then
    echo "[docker] the private engine did not start:"
    tail -n 20 "$dir/dockerd.log"
    qzn_docker_stop "$dir"
    return 1
  fi
  cp /bin/busybox "$dir/image/bin/busybox"
  echo "qu3nzo test server" >"$dir/image/www/index.html"
  cat >"$dir/image/Dockerfile" <<'DOCKERFILE'
FROM scratch
COPY bin/busybox /bin/busybox
COPY www /www
RUN ["/bin/busybox", "--install", "-s", "/bin"]
ENV PATH=/bin
CMD ["/bin/busybox", "httpd", "-f", "-v", "-p", "8080", "-h", "/www"]
DOCKERFILE
  if ! DOCKER_HOST="$host" DOCKER_BUILDKIT=0 docker build -q -t qzn-test/server:latest "$dir/image" >"$dir/build.log" 2>&1; then
    echo "[docker] the test image did not build:"
    tail -n 20 "$dir/build.log"
    qzn_docker_stop "$dir"
    return 1
  fi
  local name
  while read -r name; do
    case "$name" in '' | '#'*) continue ;; esac
    DOCKER_HOST="$host" docker tag qzn-test/server:latest "$name"
  done <"$QZN_DOCKER_IMAGES_FILE"
  export QZN_TEST_DOCKER_HOST="$host" QZN_TEST_DOCKER_NS="$ns"
}

qzn_docker_ns() {
  nsenter --net="/run/netns/$QZN_TEST_DOCKER_NS" "$@"
}

qzn_docker_stop() {
  local dir ns pid
  dir="$(realpath -m "$1")"
  [ -d "$dir" ] || return 0
  if [ -S "$dir/run/docker.sock" ]; then
    local ids
    ids="$(DOCKER_HOST="unix://$dir/run/docker.sock" docker ps -aq 2>/dev/null || true)"
    # shellcheck disable=SC2086
    [ -z "$ids" ] || DOCKER_HOST="unix://$dir/run/docker.sock" docker rm -f $ids >/dev/null 2>&1 || true
  fi
  if [ -f "$dir/run/docker.pid" ]; then
    pid="$(cat "$dir/run/docker.pid")"
    kill "$pid" 2>/dev/null || true
    local i
    for i in $(seq 1 80); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  if [ -f "$dir/ns" ]; then
    ns="$(cat "$dir/ns")"
    ip netns del "$ns" 2>/dev/null || true
  fi
  umount -R "$dir/data" 2>/dev/null || true
  umount -R "$dir/exec" 2>/dev/null || true
  rm -rf "$dir"
}
