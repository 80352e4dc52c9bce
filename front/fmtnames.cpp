// Format names.
#include "front/fmtnames.h"

#include <cstring>

#include "base/sample.h"

// Neither buffer's size is passed in, so the caller must provide the room. The longest long name
// is "  Stereo-Unsigned-16 Bit-Motorola", 33 characters and the end mark.
uint16_t FormatText(int16_t listCode, char* longName, char* shortName) {
  longName[0] = '\0';
  shortName[0] = '\0';
  struct Special {
    const char* longName;
    const char* shortName;
    uint16_t fmt;
  };
  // Rows stand in the order of their list codes, since the distance from LIST_STEREO_MULAW is the
  // index.
  static const Special kSpecial[4] = {
      {"  Stereo-\u00b5-law", " Stereo-\u00b5-law", FMT_MULAW | FMT_STEREO | FMT_SIGNED},
      {"  Mono-\u00b5-law", " Mono-\u00b5-law", FMT_MULAW | FMT_SIGNED},
      {"  Stereo-Deltapack", " Stereo-Delta", FMT_DELTA | FMT_STEREO | FMT_SIGNED},
      {"  Mono-Deltapack", " Mono-Delta", FMT_DELTA | FMT_SIGNED},
  };
  if (listCode >= LIST_STEREO_MULAW && listCode <= LIST_MONO_DELTA) {
    const Special& s = kSpecial[listCode - LIST_STEREO_MULAW];
    std::strcpy(longName, s.longName);
    std::strcpy(shortName, s.shortName);
    return s.fmt;
  }
  if (listCode < 0 || listCode > 31) return 0;
  // From here on the list code is itself the format code, its bits read as FMT_ flags.
  const uint16_t code = static_cast<uint16_t>(listCode);
  std::strcpy(longName, "  ");
  std::strcat(longName, (code & FMT_STEREO) ? "Stereo-" : "Mono-");
  std::strcat(longName, (code & FMT_SIGNED) ? "Signed-" : "Unsigned-");
  std::strcpy(shortName, " ");
  std::strcat(shortName, (code & FMT_STEREO) ? "Ster" : "Mono");
  if (code & FMT_SIGNED) std::strcat(shortName, "Sign");
  if (code & FMT_16BIT) {
    std::strcat(longName, "16 Bit-");
    std::strcat(longName, (code & FMT_MOTOROLA) ? "Motorola" : "Intel");
    std::strcat(shortName, (code & FMT_MOTOROLA) ? "16Mot" : "16Int");
  } else {
    // FMT_MOTOROLA does not show in an 8-bit name, though the returned code keeps it.
    std::strcat(longName, "8 Bit");
    std::strcat(shortName, "8");
  }
  return code;
}

// The way back from FormatText: the two packed formats are told apart by flag and stereo bit,
// while a PCM code passes through unchanged.
int16_t SpecToList(uint16_t fmt) {
  if (fmt & FMT_MULAW) return (fmt & FMT_STEREO) ? LIST_STEREO_MULAW : LIST_MONO_MULAW;
  if (fmt & FMT_DELTA) return (fmt & FMT_STEREO) ? LIST_STEREO_DELTA : LIST_MONO_DELTA;
  return static_cast<int16_t>(fmt);
}

std::vector<int16_t> OfferedCodes(uint32_t pcmMask, uint32_t specialMask) {
  std::vector<int16_t> codes;
  for (int b = 0; b < 32; ++b)
    if (pcmMask & (1u << b)) codes.push_back(static_cast<int16_t>(b));
  // With masks 0x5 and 0x2 the result is 0, 2, 33.
  for (int b = 0; b < 32; ++b)
    if (specialMask & (1u << b)) codes.push_back(static_cast<int16_t>(32 + b));
  return codes;
}
