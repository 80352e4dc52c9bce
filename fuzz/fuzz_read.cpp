// An arbitrary file through the reader of one file type (READ_TYP, one
// target per type): its header test, then every block of its data into the
// standard stream, twice, with a read size that varies with the input. No
// export, so that a run covers the reader many times a second.
//
// Beyond the sanitizers it checks what must hold for any input:
// - the header test answers 0, 1 or 2, and a refusal (2) gives its reason,
//   which begins with the name of the type;
// - identification of the whole file gives 1 or 2, or 0 naming a container
//   that no type reads;
// - a recognised file is described with its own type, an expansion factor
//   of 1, 2 or 4 and no negative position or length; a wide encoding with a
//   sample size its kind has, a frame that fits the work buffer, and the
//   mixdown that was asked for when it has more than two channels;
// - no block is longer than the read size (never above a full block), a wide
//   import's blocks are whole frames, and the reader delivers no more than
//   the file holds behind the data position;
// - the second pass delivers exactly what the first did.
// Each input also chooses the mixdown of imports of many channels (none, to
// mono, to stereo), so that both the refusal and the mixing are covered.
#include <algorithm>
#include <cstring>

#include "base/modstate.h"
#include "base/refusal.h"
#include "fuzz/harness.h"

#ifndef READ_TYP
#error "READ_TYP names the file type of the target"
#endif

namespace {

[[noreturn]] void Fail(const char* what, long long value) {
  std::fprintf(stderr, "fuzz_read (type %d): %s (%lld)\n", READ_TYP, what, value);
  std::abort();
}

// What the record says of a wide encoding is one the narrowing can read,
// and the channels it delivers are those the format code names.
void CheckWide(const SampleSpec& spec) {
  const WideCode& w = spec.Wide;
  if (w.Kind == WIDE_NONE) return;
  bool size = false;
  switch (w.Kind) {
    case WIDE_INT:
      size = w.Bytes >= 1 && w.Bytes <= 4 && w.Bits <= 8 * w.Bytes;
      break;
    case WIDE_FLOAT:
      size = w.Bytes == 4 || w.Bytes == 8;
      break;
    case WIDE_ALAW:
    case WIDE_ULAW:
      size = w.Bytes == 1;
      break;
    default:
      Fail("wide encoding kind", w.Kind);
  }
  if (!size) Fail("wide sample size", w.Bytes);
  if (w.Channels == 0) Fail("wide import of no channels", 0);
  if (w.Channels > 2 ? w.MixTo != ImportMixdown || ImportMixdown == 0 : w.MixTo != 0)
    Fail("mixdown other than asked for", w.MixTo);
  const int delivered = w.MixTo != 0 ? w.MixTo : w.Channels;
  if (((spec.Fmt & FMT_STEREO) != 0) != (delivered == 2)) Fail("channels other than the format code's", delivered);
  if ((spec.Fmt & FMT_16BIT) == 0 || spec.ExpFac != ExpFacOf(spec.Fmt)) Fail("wide import not read as 16-bit", spec.Fmt);
  if (FullBlock(spec) < 4) Fail("a frame larger than the work buffer", WideFrameBytes(spec));
}

// One pass over the data as the engine runs it; returns the bytes delivered
// and a checksum of them.
int64_t Pass(FILE* file, SampleSpec* spec, uint32_t* sum) {
  const ToStdFn toStd = CnvFuncs[READ_TYP]->ToStd;
  spec->Remain = -1;
  std::clearerr(file);
  if (fseeko(file, spec->DataPos, SEEK_SET) != 0) std::clearerr(file);
  int64_t total = 0;
  *sum = 0;
  for (;;) {
    const int32_t n = toStd(file, spec, spec->Buf, spec->ReadSize);
    if (n == 0) return total;
    if (n < 0 || n > spec->ReadSize) Fail("block outside the read size", n);
    if (spec->Wide.Kind != WIDE_NONE && n % 4 != 0) Fail("a wide block of a partial frame", n);
    *sum = *sum * 31 + fuzz::Hash(reinterpret_cast<const uint8_t*>(spec->Buf), static_cast<size_t>(n));
    total += n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in = fuzz::TempDir() + "/in";
  if (!fuzz::WriteAll(in, data, size)) Fail("cannot write the input", 0);
  const uint32_t h = fuzz::Hash(data, size);
  ImportMixdown = static_cast<uint8_t>((h >> 11) % 3);

  SampleSpec spec;
  const int16_t ident = GetInfo(in.c_str(), &spec);
  // Code 0 only for a container that no type reads, which is named.
  const bool foreign = ident == RC_UNKNOWN_TYPE && *RefusalReason();
  if (ident != RC_OK_IDENT && ident != RC_UNSUPPORTED && !foreign) Fail("identification", ident);

  FILE* file = std::fopen(in.c_str(), "rb");
  if (!file) Fail("cannot open the input", 0);
  ClearRefusal();
  const int16_t answer = CnvFuncs[READ_TYP]->TstHead(file, &spec);
  if (answer == RC_UNSUPPORTED) {
    const char* why = RefusalReason();
    const char* name = CnvFuncs[READ_TYP]->Name;
    // AIFC files are read by the AIFF row, RIFF and RF64 files of another
    // form by the WAVE row.
    const bool named = std::strncmp(why, name, std::strlen(name)) == 0 ||
                       (READ_TYP == TYP_AIFF && std::strncmp(why, "AIFC: ", 6) == 0) ||
                       (READ_TYP == TYP_WAVE &&
                        (std::strncmp(why, "RIFF: ", 6) == 0 || std::strncmp(why, "RF64: ", 6) == 0));
    if (!named) Fail("a refusal without its reason", 0);
  }
  if (answer != 1) {
    if (answer != 0 && answer != RC_UNSUPPORTED) Fail("header test answer", answer);
    std::fclose(file);
    return 0;
  }
  if (READ_TYP == TYP_RAW) {
    const std::vector<int> raw = fuzz::ListCodes(TYP_RAW);
    fuzz::SetRawFormat(&spec, fuzz::FormatOfListCode(raw[h % raw.size()]), 8195);
  }
  if (spec.Typ != READ_TYP) Fail("described with another type", spec.Typ);
  if (spec.ExpFac != 1 && spec.ExpFac != 2 && spec.ExpFac != 4) Fail("expansion factor", spec.ExpFac);
  if (spec.DataPos < 0 || spec.DataLen < 0) Fail("negative data position or length", spec.DataPos);
  fuzz::Attach(&spec);
  CheckWide(spec);
  // A full block, a rate conversion's smaller multiples of a frame, one frame.
  const int32_t full = FullBlock(spec);
  const int32_t kReadSizes[4] = {full, 4096, 1028, 4};
  spec.ReadSize = std::min(kReadSizes[(h >> 3) % 4], full);

  uint32_t first = 0, second = 0;
  const int64_t delivered = Pass(file, &spec, &first);
  const int64_t behind = static_cast<int64_t>(size) > spec.DataPos ? static_cast<int64_t>(size) - spec.DataPos : 0;
  // A wide frame larger than a standard one gives fewer bytes than it holds;
  // a smaller one (8-bit or G.711 samples, 16-bit mono) more.
  if (delivered > StdBytesOf(spec, behind) + 4) Fail("more delivered than the file holds", delivered);
  if (Pass(file, &spec, &second) != delivered || second != first) Fail("a second pass read otherwise", delivered);
  std::fclose(file);
  return 0;
}
