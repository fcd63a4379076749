# How loaded the machine is, and the slow factor of the tests' waits that
# follows from it: the last minute's run queue per core (a core with two
# runnable tasks gives each about half of it), never below 1 nor the floor
# given as $1, at most 8. The C++ tests (tests/support/slow_factor.hpp)
# measure it the same way as each test program starts, over the floor this
# run exports; the end-to-end suites (ui/e2e/support.mjs) as they go, from
# the last seconds' run queue too.

# The run queue per core, two decimals.
qzn_load_per_core() {
  awk -v cores="$(nproc)" '{ printf "%.2f\n", $1 / (cores > 0 ? cores : 1) }' /proc/loadavg
}

# The slow factor now, one decimal rounded up, over the floor $1 (default 1).
qzn_slow_factor() {
  awk -v perCore="$(qzn_load_per_core)" -v floor="${1:-1}" 'BEGIN {
    f = perCore < 1 ? 1 : perCore
    f = int(f * 10 + 0.999) / 10
    if (f > 8) f = 8
    if (floor + 0 > f) f = floor + 0
    printf "%.1f\n", f
  }'
}

# `seconds` ($1) scaled by the factor $2, whole seconds.
qzn_slow_seconds() {
  awk -v s="$1" -v f="$2" 'BEGIN { printf "%d\n", s * f + 0.5 }'
}
