# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash
# Sourced by the checks that read a GoogleTest program's output: the counts on
# its closing lines, read from standard input. Each prints nothing when the
# output has no such line (the program never got that far), so that the
# caller says what that means.

# The count on "[==========] N tests from M test suites ran.".
gtest_ran() {
  sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' | tail -1
}

# The count on "[  PASSED  ] N tests.".
gtest_passed() {
  sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' | tail -1
}
