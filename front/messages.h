// The message table of the result codes, in both languages, shared by both front ends.
#pragma once

#include <cstdint>
#include <string>

enum class Lang { German, English };
enum class MsgIcon { Error, Warning };

struct MessageEntry {
  const char* text;
  MsgIcon icon;
};

// The code's text and icon; codes without an entry give "Unknown error!".
MessageEntry MessageFor(int16_t code, Lang lang);

// A reason (front/safeout.h's FailureReason, a handler's refusal) in the
// language: German words for the English ones, with numbers, names and
// everything without a German text kept as they are.
std::string ReasonIn(const std::string& reason, Lang lang);

// The rate an export of type typ at freq Hz is stamped with: DVSM has eight
// rates, HSN counts in 10 Hz; every other type the rate itself.
int32_t StampedRate(int16_t typ, int32_t freq);
// How much faster or slower the stamped sound plays: "11.5% fast",
// "0.45% slow" (English words; freq > 0).
std::string PitchChange(int32_t freq, int32_t stamped);
// The warning before an export whose header changes its rate, in the
// language; "" when the rate stays.
std::string StampWarning(int16_t typ, int32_t freq, Lang lang);
