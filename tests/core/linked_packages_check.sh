#!/bin/sh
# Every library the given program links directly comes from a Debian package
# named in the credits list (scripts/lib/linked-packages.txt): a library
# added to the build without its credits fails here.
set -eu
list="$1"
program="$2"
listed="$(sed -e 's/#.*//' "$list" | awk 'NF { print $1 }')"
status=0
for lib in $(objdump -p "$program" | awk '/NEEDED/ { print $2 }'); do
  # ldd names the dynamic loader by its path alone ("/lib64/ld-linux-x86-64.so.2
  # (0x…)"), every other library as "name => path (0x…)".
  path="$(ldd "$program" | awk -v n="$lib" '$1 == n && $2 == "=>" { print $3 } $1 ~ ("/" n "$") { print $1 }' | head -n 1)"
  if [ -z "$path" ]; then
    echo "$program: $lib not found" >&2
    status=1
    continue
  fi
  # The package database names a file by one of its paths (/lib or /usr/lib).
  real="$(readlink -f "$path")"
  package=""
  for candidate in "$path" "$real" "$(echo "$real" | sed 's|^/usr/lib/|/lib/|')"; do
    package="$(dpkg -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1)" && [ -n "$package" ] && break
  done
  if [ -z "$package" ]; then
    echo "$program: $lib belongs to no Debian package" >&2
    status=1
  elif ! printf '%s\n' "$listed" | grep -qx "$package"; then
    echo "$program: $lib comes from $package, missing from $list" >&2
    status=1
  fi
done
[ "$status" = 0 ] && echo "every linked package of $program is credited"
exit "$status"
