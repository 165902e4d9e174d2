// SPDX-License-Identifier: Apache-2.0
// No exported call touches the heap: every malloc, calloc, realloc and free
// made between a call's entry and its return is counted, on sound files, on
// missing files and on a damaged Test NV.
//
// The plain builds interpose the allocator in this executable, in front of the
// C library's. Under AddressSanitizer, whose runtime owns malloc, the
// sanitizer's allocation hooks count instead; they see every allocation and
// every free, but cannot tell calloc and realloc from malloc.
#include <android/log.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bind_call.h"
#include "budget.h"
#include "device_root.h"
#include "device_state.h"
#include "trellane.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRELLANE_HEAP_HOOKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TRELLANE_HEAP_HOOKS 1
#endif

#ifdef TRELLANE_HEAP_HOOKS
#include <sanitizer/allocator_interface.h>
#endif

namespace {

struct Counts {
  int mallocs = 0;
  int callocs = 0;
  int reallocs = 0;
  int frees = 0;
  int Total() const { return mallocs + callocs + reallocs + frees; }
};

std::atomic<bool> gCounting{false};
Counts gCounts;

void Count(int Counts::*which) {
  if (gCounting.load(std::memory_order_relaxed))
    ++(gCounts.*which);
}

#ifdef TRELLANE_HEAP_HOOKS
constexpr char kCounter[] = "the sanitizer's allocation hooks";
void OnMalloc(const volatile void*, size_t) {
  Count(&Counts::mallocs);
}
void OnFree(const volatile void*) {
  Count(&Counts::frees);
}
[[maybe_unused]] const int gHooks = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
#else
constexpr char kCounter[] = "an allocator interposed in front of the C library's";
#endif

}  // namespace

#ifndef TRELLANE_HEAP_HOOKS
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void __libc_free(void* pointer);

void* malloc(size_t size) noexcept {
  Count(&Counts::mallocs);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
  Count(&Counts::callocs);
  return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) noexcept {
  Count(&Counts::reallocs);
  return __libc_realloc(pointer, size);
}
void free(void* pointer) noexcept {
  // free(NULL) touches no heap; glibc's strerror makes it on its way to a message's translation.
  if (pointer != nullptr)
    Count(&Counts::frees);
  __libc_free(pointer);
}
}
#endif

namespace trellane_test {
namespace {

Counts CountAllocations(const std::function<void()>& call) {
  gCounts = {};
  gCounting = true;
  call();
  gCounting = false;
  return gCounts;
}

std::string Describe(const Counts& counts) {
#ifdef TRELLANE_HEAP_HOOKS
  return "allocations " + std::to_string(counts.mallocs) + ", frees " +
         std::to_string(counts.frees);
#else
  return "malloc " + std::to_string(counts.mallocs) + ", calloc " + std::to_string(counts.callocs) +
         ", realloc " + std::to_string(counts.reallocs) + ", free " + std::to_string(counts.frees);
#endif
}

// One message on each of the two channels the library sends every message to.
void LogOnBothChannels() {
  __android_log_print(ANDROID_LOG_ERROR, "AT_Quennel", "heap test: %s", "warm-up");
  __android_log_buf_print(LOG_ID_RADIO, ANDROID_LOG_ERROR, "ATQ", "heap test: %s", "warm-up");
}

// liblog's own logger writes to standard error; the calls run with it pointed
// at /dev/null, and with every message also formatted for a UART.
class HeapTest : public ::testing::Test {
 protected:
  HeapTest() : null_(open("/dev/null", O_WRONLY)), saved_stderr_(dup(STDERR_FILENO)) {
    gPrintLogLevel = 2;
    gUartFd = null_;
  }
  ~HeapTest() override {
    gPrintLogLevel = 0;
    gUartFd = -1;
    close(saved_stderr_);
    close(null_);
  }

  Counts Quietly(const std::function<void()>& call) {
    fflush(stderr);
    dup2(null_, STDERR_FILENO);
    const Counts counts = CountAllocations(call);
    dup2(saved_stderr_, STDERR_FILENO);
    return counts;
  }

  const int null_;
  const int saved_stderr_;
};

// First, so that it meets liblog fresh also when the whole program runs in one process.
TEST_F(HeapTest, LiblogAllocatesOnlyForItsFirstMessage) {
  const Counts first = Quietly(LogOnBothChannels);
  const Counts second = Quietly(LogOnBothChannels);
  printf("heap, counted by %s:\n  liblog's first message in the process, outside the library: %s\n",
         kCounter, Describe(first).c_str());
  EXPECT_EQ(second.Total(), 0) << "liblog's later messages: " << Describe(second);
}

// The counter must see what it is there to see, or the table below proves nothing.
TEST_F(HeapTest, CounterSeesStdio) {
  const Counts counts = Quietly([] {
    FILE* file = fopen("/dev/null", "r");
    if (file != nullptr)
      fclose(file);
  });
  EXPECT_GE(counts.mallocs + counts.callocs, 1) << Describe(counts);
  EXPECT_GE(counts.frees, 1) << Describe(counts);
}

class CallHeapTest : public HeapTest,
                     public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(CallHeapTest, AllocatesNothing) {
  Quietly(LogOnBothChannels);
  for (const NvState state : kNvStates) {
    const DeviceRoot root;
    BudgetState(state).Lay(root);
    char buffer[kCallBufferBytes] = {};
    const std::function<void()> call = BindCall(GetParam(), buffer);
    ASSERT_TRUE(call) << CallTitle(GetParam());
    const Counts counts = Quietly(call);
    printf("heap: %-36s %-8s %s\n", CallTitle(GetParam()).c_str(), StateName(state),
           Describe(counts).c_str());
    EXPECT_EQ(counts.Total(), 0) << CallTitle(GetParam()) << ", " << StateName(state) << ": "
                                 << Describe(counts);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCall, CallHeapTest, ::testing::ValuesIn(BudgetCalls()),
                         [](const auto& info) { return CaseName(CallTitle(info.param)); });

}  // namespace
}  // namespace trellane_test
