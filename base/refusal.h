// Why the last identification refused a file of a type it recognised, in
// words the front ends can show beside their message for that result.
#pragma once

#include <cstdint>

// Records the reason (printf-style, cut at 127 bytes) and returns
// RC_UNSUPPORTED, so that a handler refuses with `return Refuse("...");`.
int16_t Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The reason of the last refusal since ClearRefusal; "" when there was none.
const char* RefusalReason();
// Forgets the last reason; identification calls it before asking the handlers.
void ClearRefusal();
