// SPDX-License-Identifier: Apache-2.0
// The library's one way to report: every message goes to the main log, the
// radio log buffer and, by the UART threshold, to the host's UART.
#pragma once

#include <android/log.h>

#include <cstddef>

#include "trellane.h"

namespace trellane::diag {

inline constexpr int kDebug = ANDROID_LOG_DEBUG;   // 3
inline constexpr int kError = ANDROID_LOG_ERROR;   // 6
inline constexpr int kRadioBuffer = LOG_ID_RADIO;  // 1
inline constexpr char kMainTag[] = "AT_Quennel";
inline constexpr char kRadioTag[] = "ATQ";

// Whether a message of this priority reaches the UART at the current gPrintLogLevel.
bool UartAccepts(int priority);

// Formats an OS failure the same way wherever the library reports one itself.
// The path is its first `length` bytes, so that a directory is named by the
// start of a file's path without a copy.
void LogOsFailure(const char* operation, const char* call, const char* path, size_t length,
                  int error);
void LogOsFailure(const char* operation, const char* call, const char* path, int error);

}  // namespace trellane::diag

// A macro, not a function: the format stays a constant that the compiler checks
// against each channel, and the arguments are evaluated once per channel.
#define LogEvent(priority, ...)                                                          \
  do {                                                                                   \
    const int trellane_log_priority = (priority);                                        \
    __android_log_print(trellane_log_priority, ::trellane::diag::kMainTag, __VA_ARGS__); \
    __android_log_buf_print(::trellane::diag::kRadioBuffer, trellane_log_priority,       \
                            ::trellane::diag::kRadioTag, __VA_ARGS__);                   \
    if (::trellane::diag::UartAccepts(trellane_log_priority))                            \
      LogPrintUart(__VA_ARGS__);                                                         \
  } while (0)
