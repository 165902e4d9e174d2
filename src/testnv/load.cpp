/*
 * Reads the Test NV through the bounded read and judges its length only when that read returns
 * true; a text shorter than kTestNvChars is logged, a state dump requested and the file rebuilt
 * from the History NV.
 */
#include <cstring>

#include "diag/log.h"
#include "diag/quarnel.h"
#include "store/store.h"
#include "testnv/testnv.h"
#include "trellane.h"

namespace trellane::testnv {

using namespace catalogue;

void CheckTestNVLength(const char* text, size_t judged) {
  const size_t length = strnlen(text, judged);
  if (length == judged)
    return;
  LogEvent(diag::kError,
           "The length of Test NV is %d. Test NV will be recovered by using History NV.",
           static_cast<int>(length));
  QuarnelDumpState(diag::kDumpDamagedTestNv);
  RecoverTestNVByUsingHistNV();
}

void LoadTestNV(char* buffer) {
  if (store::ReadBounded(kTestNvPath, buffer, kTestNvChars)) {
    CheckTestNVLength(buffer, kTestNvChars);
  }
}

}  // namespace trellane::testnv
