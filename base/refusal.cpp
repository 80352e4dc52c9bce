/*
 * Formats a reason into one static buffer, where it stays until the next one or a clear, and
 * passes a result code back so that callers record and return in one statement.
 */
#include "base/refusal.h"

#include <cstdarg>
#include <cstdio>

#include "base/sample.h"

namespace {
// Identification and the passes run on one thread at a time, so one reason
// is enough.
char Reason[128] = "";

void Record(const char* format, va_list args) { std::vsnprintf(Reason, sizeof Reason, format, args); }
}  // namespace

int16_t Refuse(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Record(format, args);
  va_end(args);
  return RC_UNSUPPORTED;
}

int16_t Explain(int16_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Record(format, args);
  va_end(args);
  return code;
}

// Points at the shared buffer itself, so the text changes with the next recorded reason.
const char* RefusalReason() { return Reason; }

void ClearRefusal() { Reason[0] = '\0'; }

IdText ShowId(const uint8_t* id) {
  IdText t{};
  char* p = t.text;
  // At worst four escapes of 4 characters and the terminator, 17 of the 20 bytes. The ids 52 00 41
  // 42 give R\x00AB; the size 5 leaves room for snprintf's own terminator, which the next
  // character overwrites.
  for (int i = 0; i < 4; ++i) {
    if (id[i] >= 0x20 && id[i] < 0x7F)
      *p++ = static_cast<char>(id[i]);
    else
      p += std::snprintf(p, 5, "\\x%02X", id[i]);
  }
  *p = '\0';
  return t;
}
