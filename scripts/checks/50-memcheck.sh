#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs every test program of the x86_64 and i386 suites under valgrind
# memcheck: any invalid access, use of an uninitialised value or leak fails
# the check. Each program runs whole (all its tests in one process), as many
# at a time as there are cores: under valgrind one process per test, as ctest
# runs them, costs about a second each, several minutes more on two cores.
# Forked children stay under valgrind; what they exec (strace and the call it
# drives, the tool) runs natively: there is no --trace-children. The crash
# point tests fork some 1,700 children, which takes valgrind about 2.5 minutes
# a build; the whole check is about 8 minutes of CPU.
set -euo pipefail
# As the test programs do, in a user namespace when not root; else skipped (77).
# shellcheck source=scripts/lib/userns.sh
source "$(dirname "$0")/../lib/userns.sh"
# shellcheck source=scripts/lib/gtest.sh
source "$(dirname "$0")/../lib/gtest.sh"
rerun_as_root "$@"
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
  # A program's own malloc (the heap test's counter) stays its own; valgrind
  # still replaces the C library's, which it calls.
  --soname-synonyms=somalloc=nouserintercepts
)

# Runs one program (the words after the build directory) and leaves its
# summary line in $log.summary and its exit status in $log.status.
run_one() {
  local log=$1 build=$2
  shift 2
  local started=$SECONDS status=0
  (cd "$build/tests" && valgrind "${valgrind_options[@]}" --log-file="$log.%p.valgrind" "$@") \
    >"$log.out" 2>&1 || status=$?
  local ran errors suppressed processes
  ran=$(gtest_ran <"$log.out")
  errors=$(cat "$log".*.valgrind | sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' |
    awk '{ sum += $1 } END { print sum + 0 }')
  suppressed=$(cat "$log".*.valgrind |
    sed -n 's/.*ERROR SUMMARY: .*(suppressed: \([0-9]*\) from.*/\1/p' |
    awk '{ sum += $1 } END { print sum + 0 }')
  processes=$(ls "$log".*.valgrind | wc -l)
  echo "${ran:-0}" >"$log.tests"
  echo "${*##*/}: ${ran:-no gtest} tests, $processes processes under valgrind, $errors errors" \
    "($suppressed suppressed by memcheck.supp), exit $status, $((SECONDS - started)) s" \
    >"$log.summary"
  [ "$status" -eq 0 ] && [ "$errors" -eq 0 ] && echo 0 >"$log.status" || echo 1 >"$log.status"
}

# MEMCHECK_JOBS: programs at a time, by default one a core.
parallel=${MEMCHECK_JOBS:-$(nproc)}
runs=()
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
    name=$(basename "${words[0]}")
    if [ "$(head -c 4 "${words[0]}" | od -An -c | tr -d ' ')" != '177ELF' ]; then
      echo "$preset $name: a script, not run under valgrind"
      continue
    fi
    log=$logs/$preset-$name
    runs+=("$preset $log")
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
      wait -n || true
    done
    run_one "$log" "$build" "${words[@]}" &
  done
done
wait

failed=0
total_tests=0
for run in "${runs[@]}"; do
  read -r preset log <<<"$run"
  echo "$preset $(cat "$log.summary")"
  total_tests=$((total_tests + $(cat "$log.tests")))
  if [ "$(cat "$log.status")" -ne 0 ]; then
    failed=1
    cat "$log.out" "$log".*.valgrind
  fi
done
echo "memcheck: ${#runs[@]} programs, $total_tests tests run under valgrind," \
  "$([ $failed -eq 0 ] && echo passed || echo FAILED)"
exit "$failed"
