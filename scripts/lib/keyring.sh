# Runs a command inside a private D-Bus session whose Secret Service is a
# gnome-keyring daemon unlocked with a throwaway password, so that the
# credential store is real and nothing touches the user's own keyring.
# Usage: qzn_with_keyring DIR command args...
qzn_with_keyring() {
  local dir="$1"
  shift
  mkdir -p "$dir/data" "$dir/run"
  chmod 700 "$dir/run"
  XDG_DATA_HOME="$dir/data" XDG_RUNTIME_DIR="$dir/run" dbus-run-session -- bash -c '
    head -c 24 /dev/urandom | od -An -tx1 | tr -d " \n" \
      | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    exec "$@"' qzn-keyring "$@" 2> >(grep -v "Failed to set fd limit" >&2)
}
