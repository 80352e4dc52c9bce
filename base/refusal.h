// Why the last identification refused a file of a type it recognised, or why
// the last export could not be made, in words the front ends can show beside
// their message for that result.
#pragma once

#include <cstdint>

// Records the reason (printf-style, cut at 127 bytes) and returns
// RC_UNSUPPORTED, so that a handler refuses with `return Refuse("...");`.
int16_t Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Records the reason like Refuse and returns code.
int16_t Explain(int16_t code, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The reason of the last refusal since ClearRefusal; "" when there was none.
const char* RefusalReason();
// Forgets the last reason; identification and the export check call it
// before asking the handlers.
void ClearRefusal();

// A four-byte chunk id or tag as text for a reason: printable characters as
// they are, every other byte as \xNN.
struct IdText {
  char text[20];
};
IdText ShowId(const uint8_t* id);
