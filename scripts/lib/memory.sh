# Test runs of one machine share its memory. A phase whose workers each grow
# to a known size (Vitest's workers, the end-to-end shards) takes its share
# here before it starts them and gives it back when they are done. What
# another run has taken but not yet filled counts as spent: two runs started
# at the same moment then never both count the same free memory.
#
# Each share is a file "<run pid>.<phase>" holding the run's pid, the kB taken
# and the pid of the phase's process once it runs; a share whose run is gone
# is dropped by the next run that looks.
QZN_MEMORY_DIR="${QZN_MEMORY_DIR:-/tmp/qzn-test-memory}"

# The resident memory, in kB, of process $1 and everything under it.
qzn_memory_tree_kb() {
  local page_kb=$(( $(getconf PAGESIZE) / 1024 ))
  cat /proc/[0-9]*/stat 2>/dev/null | awk -v root="$1" -v page="$page_kb" '
    {
      pid = $1
      rest = $0
      sub(/^.*\) /, "", rest)      # the name may hold spaces and brackets
      split(rest, f, " ")
      parent[pid] = f[2]
      rss[pid] = f[22]
    }
    END {
      for (p in parent) {
        q = p
        for (depth = 0; q != root && q > 1 && depth < 64; depth++) q = parent[q]
        if (q == root) total += rss[p]
      }
      print total * page + 0
    }'
}

# qzn_memory_take PHASE UNIT_KB WANTED: prints how many units of UNIT_KB fit
# (at least 1, at most WANTED) and keeps them for this run until
# qzn_memory_give PHASE.
qzn_memory_take() {
  local phase="$1" unit="$2" wanted="$3" lock avail promised=0 file owner kb leader used n
  mkdir -p "$QZN_MEMORY_DIR"
  chmod 1777 "$QZN_MEMORY_DIR" 2>/dev/null || true
  exec {lock}>>"$QZN_MEMORY_DIR/lock"
  chmod 666 "$QZN_MEMORY_DIR/lock" 2>/dev/null || true
  flock "$lock"
  avail="$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)"
  for file in "$QZN_MEMORY_DIR"/*.share; do
    [ -e "$file" ] || continue
    read -r owner kb leader <"$file" || true
    if [ -z "${owner:-}" ] || [ ! -d "/proc/$owner" ]; then
      rm -f "$file"
      continue
    fi
    [ "$owner" = "$$" ] && continue
    used=0
    if [ -n "${leader:-}" ] && [ -d "/proc/$leader" ]; then used="$(qzn_memory_tree_kb "$leader")"; fi
    [ "$used" -lt "$kb" ] && promised=$(( promised + kb - used ))
  done
  n=$(( (avail - promised) / unit ))
  [ "$n" -le "$wanted" ] || n="$wanted"
  [ "$n" -ge 1 ] || n=1
  echo "$$ $(( n * unit ))" >"$QZN_MEMORY_DIR/$$.$phase.share"
  exec {lock}>&-
  echo "$n"
}

# qzn_memory_leader PHASE PID: the phase's memory is the tree of process PID.
qzn_memory_leader() {
  local file="$QZN_MEMORY_DIR/$$.$1.share" owner kb
  [ -e "$file" ] || return 0
  read -r owner kb _ <"$file" || return 0
  echo "$owner $kb $2" >"$file.new" && mv -f "$file.new" "$file"
}

# qzn_memory_give PHASE, or every phase of this run without an argument.
qzn_memory_give() {
  if [ -n "${1:-}" ]; then
    rm -f "$QZN_MEMORY_DIR/$$.$1.share"
  else
    rm -f "$QZN_MEMORY_DIR/$$".*.share
  fi
}
