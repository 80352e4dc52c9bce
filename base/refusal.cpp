#include "base/refusal.h"

#include <cstdarg>
#include <cstdio>

#include "base/sample.h"

namespace {
// Identification runs on one thread at a time, so one reason is enough.
char Reason[128] = "";
}  // namespace

int16_t Refuse(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(Reason, sizeof Reason, format, args);
  va_end(args);
  return RC_UNSUPPORTED;
}

const char* RefusalReason() { return Reason; }

void ClearRefusal() { Reason[0] = '\0'; }
