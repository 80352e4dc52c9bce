#include "formats/fromstd.h"

#include "codecs/stdstream.h"

int32_t CountingFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf, FmtRule rule,
                        uint32_t* byteCount) {
  spec->Fmt = static_cast<uint16_t>((spec->Fmt & ~rule.clear) | rule.set);
  if (spec->Fmt & FMT_16BIT) spec->Fmt |= rule.with16;
  const int32_t written = AllFromStd(file, spec, count, buf);
  if (written > 0) *byteCount += static_cast<uint32_t>(written);
  return written;
}
