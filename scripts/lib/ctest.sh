# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash
# Sourced by the scripts that run ctest. ctest names a skipped test but not
# why, unless verbose; this says why from its log.

# Reads ctest's output on standard input and prints, for each test it lists as
# skipped, "skipped: NAME: WHY": the message of a GoogleTest skip, else the
# test's last line of output, from BUILD_DIR's Testing/Temporary/LastTest.log.
ctest_skip_reasons() {
  local log=$1/Testing/Temporary/LastTest.log
  local names
  names=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p')
  [ -n "$names" ] || return 0
  [ -r "$log" ] || { sed 's/^/skipped: /; s/$/: (no ctest log to say why)/' <<<"$names"; return 0; }
  awk -v names="$names" '
    BEGIN { n = split(names, list, "\n"); for (i = 1; i <= n; ++i) wanted[list[i]] = 1 }
    /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); why = ""; last = ""; inside = 0; after_skip = 0; next }
    /^Output:$/ { getline; inside = 1; next }
    inside && /^<end of output>$/ {
      inside = 0
      if (name in wanted) { print "skipped: " name ": " (why != "" ? why : last); delete wanted[name] }
      next
    }
    inside && after_skip { if ($0 != "") { why = $0; after_skip = 0 } ; next }
    inside && / Skipped$/ { after_skip = 1; next }
    inside && $0 != "" && $0 !~ /^\[/ { last = $0 }
    END { for (name in wanted) print "skipped: " name ": (not in the ctest log)" }
  ' "$log"
}
