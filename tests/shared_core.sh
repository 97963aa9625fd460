#!/usr/bin/env bash
# With the shared core, each executable holds only its own code: it loads
# the core, and nothing that the core defines is defined in the executable
# as well: no function (a static copy of the machine or of a front end
# linked in beside the core), and no variable, whether copied in for the
# executable's code or an inline variable of a header; the core binds its
# own (-Bsymbolic), so a second one would be a second state.
#   shared_core.sh CORE EXECUTABLE...
set -u
core=${1:?usage: shared_core.sh CORE EXECUTABLE...}
shift
command -v nm >/dev/null && command -v readelf >/dev/null || { echo "skipped: no nm or readelf"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# What an object defines that must exist once: its global functions (not
# the weak copies of inline ones, which may be in both) and its variables
# of any binding, in sections that stay writable (not those made read-only
# once relocated). Constants (typeinfo, the sanitizers' function types) may
# be in both.
defined() {
  local writable
  writable=$(readelf -S -W "$1" | awk -F'] ' '/^ *\[ *[0-9]+\]/ {
      split($1, a, "["); n = split($2, t, " ")
      if (t[7] ~ /W/ && t[1] !~ /^\.data\.rel\.ro/) printf "%d ", a[2] }')
  readelf -s -W "$1" | awk -v writable="$writable" '
    BEGIN { n = split(writable, w, " "); for (i = 1; i <= n; i++) rw[w[i]] = 1 }
    $1 ~ /:$/ && $7 ~ /^[0-9]+$/ && $6 != "HIDDEN" && $6 != "INTERNAL" && $5 != "LOCAL" {
      name = $8; sub(/@.*/, "", name)
      if (($4 == "FUNC" && $5 == "GLOBAL") || (($4 == "OBJECT" || $4 == "TLS") && ($7 in rw))) print name
    }' | sort -u
}
core_defined=$(defined "$core")
[ -n "$core_defined" ] || fail "the core defines nothing (stripped?)"
core_name=$(basename "$core")
for exe in "$@"; do
  readelf -d "$exe" | grep -qF "Shared library: [$core_name]" || fail "$exe does not load $core_name"
  both=$(comm -12 <(defined "$exe") <(echo "$core_defined"))
  if [ -n "$both" ]; then
    fail "$exe defines $(wc -l <<<"$both") of the core's symbols itself: $(head -n 5 <<<"$both" | c++filt | paste -sd ' ')"
  fi
  echo "$(basename "$exe"): $(stat -c %s "$exe") bytes beside the core's $(stat -c %s "$core")"
done
if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
