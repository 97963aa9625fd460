# The reviewed expectations of the example session (tests/golden/README.md)
# for the shell tests: source it, then
#   same_as_golden NAME FILE   true when FILE is tests/golden/NAME byte for
#                              byte; otherwise says how they differ (diff -u,
#                              CR shown as \r) and is false.
#   golden_path NAME           where tests/golden/NAME is.
# POSIX sh; nothing here writes a golden file.
# Found beside this file (bash), or beside the test that sources it (sh).
golden_dir=$(cd "$(dirname "${BASH_SOURCE:-$0}")" && pwd)/golden

golden_path() { printf '%s\n' "$golden_dir/$1"; }

same_as_golden() {
  if cmp -s "$golden_dir/$1" "$2"; then return 0; fi
  echo "--- $2 differs from tests/golden/$1:"
  if [ -f "$2" ]; then
    diff -u "$golden_dir/$1" "$2" | sed 's/\r$/\\r/' | head -n 60
  else
    echo "(there is no $2)"
  fi
  return 1
}
