// SPDX-License-Identifier: Apache-2.0
// The calls the syscall budget and the heap test run, each in every NvState
// (device_state.h).
#pragma once

#include <string>
#include <vector>

namespace trellane_test {

// Every exported call, as BindCall takes it, with the arguments it is run with.
const std::vector<std::vector<std::string>>& BudgetCalls();
// The call's words joined by spaces, as the tables name it.
std::string CallTitle(const std::vector<std::string>& call);
// A title as a test name: letters and digits, others as '_'.
std::string CaseName(const std::string& title);

}  // namespace trellane_test
