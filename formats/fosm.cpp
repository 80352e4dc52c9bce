// FORTUNE handler.
#include "formats/fosm.h"

#include <cstring>

#include "base/instream.h"
#include "base/refusal.h"
#include "codecs/stdstream.h"
#include "formats/deltablock.h"
#include "formats/dvsm.h"
#include "formats/fromstd.h"

using namespace FosmHeader;

extern const CnvFunc FosmRow;

namespace {
// Kept from FosmWrtHead to FosmFinish, which adds the two lengths and writes the whole image
// again.
uint8_t Header[Size];
// Sample bytes written by the running export, held in 64 bits so that a long
// export cannot overflow it (the header keeps the low 32 bits), and the
// import's ExpFac, which turns them into the standard-stream length.
int64_t ByteCount = 0;
int16_t FosmSizeFac = 0;

// The format codes of formats 0 and 1 of the basic table, 0 to 5 of the
// extended one.
constexpr uint16_t kBasic[2] = {FMT_STEREO | FMT_SIGNED, FMT_SIGNED};
constexpr uint16_t kExtended[6] = {FMT_16BIT | FMT_STEREO | FMT_SIGNED | FMT_MOTOROLA,
                                   FMT_16BIT | FMT_SIGNED | FMT_MOTOROLA,
                                   FMT_DELTA | FMT_STEREO | FMT_SIGNED,
                                   FMT_DELTA | FMT_SIGNED,
                                   FMT_MULAW | FMT_STEREO | FMT_SIGNED,
                                   FMT_MULAW | FMT_SIGNED};
}  // namespace

int16_t FosmTstHead(FILE* file, SampleSpec* spec) {
  *spec = SampleSpec{};
  InCurPos = 0;
  uint8_t head[Size];
  if (std::fread(head, 1, sizeof head, file) < sizeof head || !FieldIs(head, Signature, "Fortune")) return 0;
  if (!FieldIs(head, Signature, "Fortune V01")) {
    // The version behind "Fortune ", as far as it is printable: "V02".
    char version[4] = "";
    for (int i = 0; i < 3; ++i) {
      const uint8_t c = head[Signature.at + 8 + i];
      if (c < ' ' || c > '~') break;
      version[i] = static_cast<char>(c);
    }
    if (version[0] == '\0') return Refuse("FORTUNE: no version");
    return Refuse("FORTUNE: version %s", version);
  }
  spec->Typ = TYP_FORTUNE;
  spec->DataPos = Size + static_cast<int64_t>(GetBE32(head, ExtraHeadLength));
  const uint32_t rate = GetBE32(head, Rate);
  // A rate beyond the signed 32-bit range cannot be described.
  if (rate > INT32_MAX) return Refuse("FORTUNE: sample rate above 2147483647 Hz");
  spec->Freq = static_cast<int32_t>(rate);
  const uint8_t format = Get8(head, Format);
  const bool extended = (Get8(head, Flags) & FlagExtended) != 0;
  if (format >= (extended ? 6 : 2))
    return Refuse(extended ? "FORTUNE: format %u" : "FORTUNE: format %u without the extended-format flag",
                  unsigned{format});
  spec->Fmt = extended ? kExtended[format] : kBasic[format];
  spec->ExpFac = ExpFacOf(spec->Fmt);
  if (spec->Fmt & FMT_DELTA) {
    const uint32_t blockLen = GetBE32(head, BlockLength);
    spec->DeltaBlock = DeltaSamplesPerBlock(blockLen, (spec->Fmt & FMT_STEREO) != 0);
    if (spec->DeltaBlock == 0) return Refuse("FORTUNE: Deltapack block length %u", blockLen);
  }
  if (SeekImport(file, spec->DataPos, SEEK_SET) != 0) return 0;
  return RC_OK_IDENT;
}

int32_t FosmFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf) {
  spec->Fmt |= FMT_SIGNED;
  if (spec->Fmt & FMT_16BIT) spec->Fmt |= FMT_MOTOROLA;
  const int32_t written =
      (spec->Fmt & FMT_DELTA) ? DeltaFromStd(file, spec, count, buf) : AllFromStd(file, spec, count, buf);
  // A failed write returns -1 and must not lower the count. For Deltapack the count is of packed
  // bytes, start frames included.
  if (written > 0) ByteCount += written;
  return written;
}

int32_t FosmWrtHead(FILE* file, SampleSpec* inspec, SampleSpec* outspec) {
  ByteCount = 0;
  FosmSizeFac = inspec->ExpFac;
  const uint16_t fmt = outspec->Fmt;
  std::memset(Header, 0, sizeof Header);
  PutText(Header, Signature, "Fortune V01.00");
  uint32_t blockLen = 1;
  // Format bits and flag together must select the reader's matching table entry: mono Deltapack
  // gives 1 | 2 = 3 with the extended flag, which is kExtended[3].
  uint8_t format = (fmt & FMT_STEREO) ? 0 : FormatMono;
  uint8_t flags = 0;
  if (fmt & FMT_DELTA) {
    format |= FormatDelta;
    flags = FlagExtended;
    blockLen = DeltaBlockLen(inspec->OutBlock, (fmt & FMT_STEREO) != 0);
  }
  if (fmt & FMT_MULAW) {
    format |= FormatMulaw;
    flags = FlagExtended;
  }
  // No format bit tells 16-bit from 8-bit PCM; the flag alone does, by switching the reader from
  // kBasic to kExtended.
  if (fmt & FMT_16BIT) flags = FlagExtended;
  Put8(Header, Format, format);
  Put8(Header, Flags, flags);
  PutBE32(Header, BlockLength, blockLen);
  PutBE32(Header, Rate, static_cast<uint32_t>(outspec->Freq));
  PutBE16(Header, RateCode, DvsRateCode(outspec->Freq));
  return static_cast<int32_t>(std::fwrite(Header, sizeof Header, 1, file));
}

int16_t FosmFinish(FILE* file, SampleSpec*) {
  const int64_t data = ByteCount;
  ByteCount = 0;
  if (data > MaxData || data * FosmSizeFac > MaxData) return TooMuchData(0, FosmRow.Header);
  PutBE32(Header, DataLength, static_cast<uint32_t>(data));
  PutBE32(Header, StdLength, static_cast<uint32_t>(data * FosmSizeFac));
  if (fseeko(file, 0, SEEK_SET) != 0) return 0;
  return std::fwrite(Header, sizeof Header, 1, file) == 1 ? int16_t{1} : int16_t{0};
}

namespace {
// Deltapack blocks have a length of their own; the size field counts the
// import's standard stream otherwise.
int64_t FosmMaxData(const SampleSpec& in, const SampleSpec& out) {
  if (out.Fmt & FMT_DELTA) return -1;
  return MaxData / (in.ExpFac > 1 ? in.ExpFac : 1);
}
}  // namespace

// Exports codes 12 to 15, µ-law and Deltapack (list codes 32 to 35).
const CnvFunc FosmRow = {
    .TstHead = FosmTstHead,
    .ToStd = DeltaOrPlainToStd,
    .FromStd = FosmFromStd,
    .WrtHead = FosmWrtHead,
    .Finish = FosmFinish,
    .Name = "FORTUNE",
    .Ext = "CIT",
    .PcmMask = 0xF000,
    .SpecialMask = 15,
    .Header = "a FORTUNE",
    .MaxData = FosmMaxData,
};
