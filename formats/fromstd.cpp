/*
 * Narrows blocks of the standard stream to a format the file type can store, totals the bytes
 * written, and words the refusal when that total outgrows a header.
 */
#include "formats/fromstd.h"

#include "base/refusal.h"
#include "codecs/stdstream.h"

int32_t CountingFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf, FmtRule rule, int64_t* byteCount) {
  // Setting comes after clearing, so a bit named in both ends up set.
  spec->Fmt = static_cast<uint16_t>((spec->Fmt & ~rule.clear) | rule.set);
  if (spec->Fmt & FMT_16BIT) spec->Fmt |= rule.with16;
  const int32_t written = AllFromStd(file, spec, count, buf);
  if (written > 0) *byteCount += written;
  return written;
}

int16_t TooMuchData(int16_t code, const char* header) {
  return Explain(code, "the sample data exceed the 4 GiB that %s header can describe", header);
}
