// Strict numbers.
#include "cli/numbers.h"

#include "cli/cli.h"

namespace cli {

namespace {
// Reads decimal numbers by hand, so neither the locale nor trailing text can slip through.
// ParseWhole collects integer and fraction digits separately, scales them in integer arithmetic
// and checks the range last; failures leave through Refuse, which throws a UsageError.
bool Digit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void Refuse(const char* what, const std::string& text, const std::string& why) {
  throw UsageError{std::string(what) + ": '" + text + "' " + why};
}
}  // namespace

int64_t ParseWhole(const std::string& text, const char* what, int64_t lo, int64_t hi, bool kilo) {
  size_t i = 0, n = text.size();
  bool k = false;
  if (kilo && n > 0 && (text[n - 1] == 'k' || text[n - 1] == 'K')) {
    k = true;
    --n;
  }
  // Integer part, then an optional fraction. Only the first 15 digits are
  // added up, so the arithmetic cannot overflow; more are out of range.
  int64_t whole = 0, frac = 0, fracScale = 1;
  int digits = 0;
  for (; i < n && Digit(text[i]); ++i)
    if (++digits <= 15) whole = whole * 10 + (text[i] - '0');
  const bool hadWhole = digits > 0;
  bool hadFrac = false;
  if (i < n && text[i] == '.' && kilo) {
    ++i;
    for (; i < n && Digit(text[i]); ++i) {
      if (++digits <= 15) {
        frac = frac * 10 + (text[i] - '0');
        fracScale *= 10;
      }
      hadFrac = true;
    }
    if (!hadFrac) Refuse(what, text, "is not a number");
  }
  // Tested only when the whole text was consumed: twenty digits are out of range, twenty digits
  // and an x are no number.
  if (i == n && hadWhole && digits > 15)
    Refuse(what, text, "is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
  if (i != n || !hadWhole) {
    if (i < n && text[i] == '.' && !kilo) Refuse(what, text, "is not a whole number");
    Refuse(what, text,
           kilo ? "is not a number (digits, optionally with a fraction and k for thousands, e.g. 44.1k)"
                : "is not a whole number");
  }
  const int64_t scale = k ? 1000 : 1;
  // 22.05k gives whole 22, frac 5 and fracScale 100: 5 * 1000 / 100 is 50, so 22050. Plain 44.1
  // leaves a remainder of 1 and is refused.
  if ((frac * scale) % fracScale != 0) Refuse(what, text, "is not a whole number of Hz");
  const int64_t value = whole * scale + frac * scale / fracScale;
  if (value < lo || value > hi)
    Refuse(what, text, "is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
  return value;
}

// The upper bound keeps the cast lossless.
int32_t ParseRate(const std::string& text, const char* what) {
  return static_cast<int32_t>(ParseWhole(text, what, 1, INT32_MAX, true));
}

}  // namespace cli
