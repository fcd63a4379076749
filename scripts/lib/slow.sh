# How loaded this run's own cores are, and the slow factor of the tests' waits
# that follows from it. Only the cores the run may use count (its affinity
# set, as `taskset` leaves it): work pinned to the machine's other cores
# takes nothing from this run. Their busy share over a short window, from
# the per-core lines of /proc/stat, gives the factor as a queue's waiting
# time grows with its server's use: 1 / (1 - share), never below 1 nor the
# floor given as $1, at most 8 (seven eighths busy and more). The C++ tests
# (tests/support/slow_factor.hpp) measure it the same way as each test
# program starts, over the floor this run exports; the end-to-end suites
# (ui/e2e/cpu-load.mjs) as they go.

# The cores this shell may run on, as a list ("0-3,8").
qzn_own_cpus() {
  awk '/^Cpus_allowed_list:/ { print $2 }' /proc/self/status
}

# "busy total" (in clock ticks, summed over the cores of the list $2,
# default this shell's own) from a /proc/stat text ($1, default the live
# one). Waiting on the disk is idle time; time the hypervisor took is busy.
qzn_cpu_ticks() {
  awk -v list="${2:-$(qzn_own_cpus)}" '
    BEGIN {
      n = split(list, parts, ",")
      for (i = 1; i <= n; i++) {
        m = split(parts[i], ends, "-")
        lo = ends[1] + 0
        hi = (m > 1 ? ends[2] : ends[1]) + 0
        for (c = lo; c <= hi; c++) own[c] = 1
      }
    }
    /^cpu[0-9]+ / {
      if (!((substr($1, 4) + 0) in own)) next
      b = $2 + $3 + $4 + $7 + $8 + $9
      busy += b
      total += b + $5 + $6
    }
    END { printf "%d %d\n", busy, total }
  ' "${1:-/proc/stat}"
}

# The busy share (0 to 1, two decimals) between two "busy total" readings.
qzn_busy_share() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    split(a, x, " ")
    split(b, y, " ")
    dt = y[2] - x[2]
    s = dt > 0 ? (y[1] - x[1]) / dt : 0
    if (s < 0) s = 0
    if (s > 1) s = 1
    printf "%.2f\n", s
  }'
}

# The factor of a busy share $1 over the floor $2 (default 1): one decimal,
# rounded up.
qzn_factor_of_share() {
  awk -v s="$1" -v floor="${2:-1}" 'BEGIN {
    f = s >= 0.875 ? 8 : 1 / (1 - s)
    f = int(f * 10 + 0.999) / 10
    if (f < 1) f = 1
    if (f > 8) f = 8
    if (floor + 0 > f) f = floor + 0
    printf "%.1f\n", f
  }'
}

# The own cores' busy share over the next second.
qzn_own_busy_share() {
  local before own
  own="$(qzn_own_cpus)"
  before="$(qzn_cpu_ticks /proc/stat "$own")"
  sleep 1
  qzn_busy_share "$before" "$(qzn_cpu_ticks /proc/stat "$own")"
}

# The slow factor now, over the floor $1 (default 1).
qzn_slow_factor() {
  qzn_factor_of_share "$(qzn_own_busy_share)" "${1:-1}"
}

# `seconds` ($1) scaled by the factor $2, whole seconds.
qzn_slow_seconds() {
  awk -v s="$1" -v f="$2" 'BEGIN { printf "%d\n", s * f + 0.5 }'
}
