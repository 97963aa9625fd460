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
# Global definitions of functions, data and constants, and weak and unique
# ones of data (weak functions, copies of one inline function, may be in
# both), less the ones the linker makes in every object and the personality
# routine's hidden reference, which each object has of its own.
linkers='^(_edata|_end|__bss_start|_init|_fini|__data_start|__dso_handle|_IO_stdin_used|__TMC_END__|DW\.ref\.__gxx_personality_v0)$'
defined() { nm --defined-only "$1" | awk '$2 ~ /^[TDRBVu]$/ { print $3 }' | grep -Ev "$linkers" | sort -u; }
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
