# Test runs of one machine share its memory. A phase whose workers each grow
# to a known size (Vitest's workers, the end-to-end shards) takes its share
# here before it starts them and gives it back when they are done. What
# another run has taken but not yet filled counts as spent: two runs started
# at the same moment then never both count the same free memory.
#
# Each share is a file "<run pid>.<phase>.share" holding the run's pid, the kB
# taken, "brief" or "long" (how long the phase holds it) and the pid of the
# phase's process once it runs; a share whose run is gone is dropped by the
# next run that looks.
QZN_MEMORY_DIR="${QZN_MEMORY_DIR:-/tmp/qzn-test-memory}"

# The memory, in kB, that process $1 and everything under it have filled:
# their anonymous resident memory. (Their whole resident size would count
# every mapping of the browser's program files once per process, over twice
# what the browsers take.)
qzn_memory_tree_kb() {
  local files=()
  # shellcheck disable=SC2207
  files=($(cat /proc/[0-9]*/stat 2>/dev/null | awk -v root="$1" '
    {
      rest = $0
      sub(/^.*\) /, "", rest)      # the name may hold spaces and brackets
      split(rest, f, " ")
      parent[$1] = f[2]
    }
    END {
      for (p in parent) {
        q = p
        for (depth = 0; q != root && q > 1 && depth < 64; depth++) q = parent[q]
        if (q == root) print "/proc/" p "/status"
      }
    }'))
  [ "${#files[@]}" -gt 0 ] || { echo 0; return; }
  cat "${files[@]}" 2>/dev/null | awk '/^RssAnon:/ { total += $2 } END { print total + 0 }'
}

# The memory, in kB, that this run may still take: the free memory less what
# the other runs have taken and not yet filled. Call it holding the lock.
qzn_memory_free_kb() {
  local avail promised=0 file owner kb leader used
  avail="$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)"
  for file in "$QZN_MEMORY_DIR"/*.share; do
    [ -e "$file" ] || continue
    owner="" kb=0 leader=""
    read -r owner kb _ leader <"$file" || true
    if [ -z "$owner" ] || [ ! -d "/proc/$owner" ]; then
      rm -f "$file"
      continue
    fi
    [ "$owner" = "$$" ] && continue
    used=0
    if [ -n "$leader" ] && [ -d "/proc/$leader" ]; then used="$(qzn_memory_tree_kb "$leader")"; fi
    [ "$used" -lt "$kb" ] && promised=$(( promised + kb - used ))
  done
  echo $(( avail - promised ))
}

# Whether another run holds a brief share.
qzn_memory_brief_elsewhere() {
  local file owner kb length
  for file in "$QZN_MEMORY_DIR"/*.share; do
    [ -e "$file" ] || continue
    owner="" length=""
    read -r owner kb length _ <"$file" || true
    [ "$owner" != "$$" ] && [ "$length" = brief ] && [ -d "/proc/$owner" ] && return 0
  done
  return 1
}

# qzn_memory_take PHASE UNIT_KB WANTED WAIT_S brief|long: prints how many
# units of UNIT_KB fit (at least 1, at most WANTED) and keeps them for this
# run until qzn_memory_give PHASE. While fewer than WANTED fit and another run
# holds a brief share (Vitest's workers are done in a minute), it waits up to
# WAIT_S seconds for it to be given back: a phase that takes what is left
# beside it runs on a few workers or shards long after they are free again.
qzn_memory_take() {
  local phase="$1" unit="$2" wanted="$3" wait_s="$4" length="$5" lock n deadline told=""
  deadline=$(( SECONDS + wait_s ))
  mkdir -p "$QZN_MEMORY_DIR"
  chmod 1777 "$QZN_MEMORY_DIR" 2>/dev/null || true
  exec {lock}>>"$QZN_MEMORY_DIR/lock"
  chmod 666 "$QZN_MEMORY_DIR/lock" 2>/dev/null || true
  while :; do
    flock "$lock"
    n=$(( $(qzn_memory_free_kb) / unit ))
    [ "$n" -le "$wanted" ] || n="$wanted"
    [ "$n" -ge 1 ] || n=1
    if [ "$n" -ge "$wanted" ] || [ "$SECONDS" -ge "$deadline" ] || ! qzn_memory_brief_elsewhere; then break; fi
    flock -u "$lock"
    if [ -z "$told" ]; then
      echo "[test] $phase: the memory free for this run holds $n of $wanted; waiting up to $wait_s s for another run's brief share" >&2
      told=1
    fi
    sleep 2
  done
  echo "$$ $(( n * unit )) $length" >"$QZN_MEMORY_DIR/$$.$phase.share"
  exec {lock}>&-
  echo "$n"
}

# qzn_memory_leader PHASE PID: the phase's memory is the tree of process PID.
qzn_memory_leader() {
  local file="$QZN_MEMORY_DIR/$$.$1.share" owner kb length
  [ -e "$file" ] || return 0
  read -r owner kb length _ <"$file" || return 0
  echo "$owner $kb $length $2" >"$file.new" && mv -f "$file.new" "$file"
}

# qzn_memory_give PHASE, or every phase of this run without an argument.
qzn_memory_give() {
  if [ -n "${1:-}" ]; then
    rm -f "$QZN_MEMORY_DIR/$$.$1.share"
  else
    rm -f "$QZN_MEMORY_DIR/$$".*.share
  fi
}
