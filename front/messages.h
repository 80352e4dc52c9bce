// The message table of the result codes, in both languages, shared by both front ends.
#pragma once

#include <cstdint>

enum class Lang { German, English };
enum class MsgIcon { Error, Warning };

struct MessageEntry {
  const char* text;
  MsgIcon icon;
};

// The code's text and icon; codes without an entry give "Unknown error!".
MessageEntry MessageFor(int16_t code, Lang lang);
