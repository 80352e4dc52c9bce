// Numbers on the command line, read strictly: the whole text, digits in the
// C locale, nothing silently cut off. A rate may carry SoX's k suffix.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

// A whole number within lo..hi. With kilo, "44.1k" stands for 44100 and a
// fraction is allowed as long as the value is whole. Throws UsageError that
// names what (e.g. "-r") and the text otherwise.
int64_t ParseWhole(const std::string& text, const char* what, int64_t lo, int64_t hi, bool kilo = false);
// A sample rate in Hz: 1 to 2147483647, with the k suffix.
int32_t ParseRate(const std::string& text, const char* what);

}  // namespace cli
