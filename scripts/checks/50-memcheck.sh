#!/usr/bin/env bash
# Runs every test program of the x86_64 and i386 suites under valgrind
# memcheck: any invalid access, use of an uninitialised value or leak fails
# the check. Each program runs whole (all its tests in one process): under
# valgrind one process per test, as ctest runs them, costs about a second
# each and would take several minutes on two cores for what the whole
# programs show in seconds. Forked children stay under valgrind; what they
# exec (strace and the call it drives, the tool) runs natively: there is no
# --trace-children.
set -euo pipefail
cd "$(dirname "$0")/../.."

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

valgrind_options=(
  --error-exitcode=1
  --leak-check=full
  --show-leak-kinds=definite,indirect,possible
  --errors-for-leak-kinds=definite,indirect,possible
  --track-origins=yes
  --child-silent-after-fork=no
  --suppressions="$PWD/scripts/checks/memcheck.supp"
)

failed=0
total_programs=0
total_tests=0
for preset in x86_64 i386; do
  build=build/$preset
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" >/dev/null
  # Every program the ctest suite runs, whatever tests it holds, with the
  # arguments of its first test less GoogleTest's filters: a whole program.
  mapfile -t commands < <(ctest --test-dir "$build" --show-only=json-v1 |
    jq -r '[.tests[].command | [.[0]] + [.[1:][] | select(startswith("--gtest") | not)]]
           | unique_by(.[0]) | .[] | @sh')
  for command in "${commands[@]}"; do
    eval "words=($command)"
    program=${words[0]}
    name=$(basename "$program")
    if [ "$(head -c 4 "$program" | od -An -c | tr -d ' ')" != '177ELF' ]; then
      echo "$preset $name: a script, not run under valgrind"
      continue
    fi
    log=$logs/$preset-$name
    started=$SECONDS
    status=0
    (cd "$build/tests" && valgrind "${valgrind_options[@]}" --log-file="$log.%p.valgrind" \
      "${words[@]}") >"$log.out" 2>&1 || status=$?
    ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\? from .* ran\..*/\1/p' "$log.out")
    errors=$(cat "$log".*.valgrind | sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' |
      awk '{ sum += $1 } END { print sum + 0 }')
    suppressed=$(cat "$log".*.valgrind | sed -n 's/.*ERROR SUMMARY: .*(suppressed: \([0-9]*\) from.*/\1/p' |
      awk '{ sum += $1 } END { print sum + 0 }')
    processes=$(ls "$log".*.valgrind | wc -l)
    total_programs=$((total_programs + 1))
    total_tests=$((total_tests + ${ran:-0}))
    echo "$preset ${words[*]##*/}: ${ran:-no gtest} tests, $processes processes under valgrind," \
      "$errors errors ($suppressed suppressed by memcheck.supp), exit $status, $((SECONDS - started)) s"
    if [ "$status" -ne 0 ] || [ "$errors" -ne 0 ]; then
      failed=1
      cat "$log.out"
      cat "$log".*.valgrind
    fi
  done
done
echo "memcheck: $total_programs programs, $total_tests tests run under valgrind, $([ $failed -eq 0 ] && echo passed || echo FAILED)"
exit "$failed"
