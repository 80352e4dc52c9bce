// Messages, type and format names and the identification of the command-line
// converter.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/modstate.h"
#include "base/refusal.h"
#include "cli/cli.h"
#include "cli/numbers.h"
#include "engine/engine.h"
#include "front/fmtnames.h"
#include "front/messages.h"
#include "front/rawformat.h"
#include "front/safeout.h"
#include "front/workbuf.h"
#include "formats/avr.h"
#include "formats/fosm.h"
#include "formats/hsn.h"
#include "formats/raw.h"
#include "formats/snd.h"

namespace cli {

const char* Message(int16_t code) { return MessageFor(code, Lang::English).text; }

// Out of memory surfaces under several codes: when an open, create or write fails and the pass
// recorded ENOMEM, the memory message replaces the code's own text and no reason is looked up.
// Otherwise the reason follows in brackets, or is left off when there is none.
std::string Explained(int16_t code, const ImportRoute& route) {
  if ((code == RC_NO_IMPORT || code == RC_NO_EXPORT || code == RC_WRITE_FAILED) && PassErrno() == ENOMEM)
    return Message(RC_NO_MEMORY);
  const std::string reason = FailureReason(code, route);
  return reason.empty() ? std::string(Message(code)) : Message(code) + std::string(" (") + reason + ")";
}

// An empty file name marks a failure that belongs to no single file, so the name and its colon are
// dropped.
void Fail(const std::string& file, const std::string& message) {
  if (file.empty())
    std::fprintf(stderr, "sampleconv: %s\n", message.c_str());
  else
    std::fprintf(stderr, "sampleconv: %s: %s\n", file.c_str(), message.c_str());
}

// Mutes Warn only. Fail and WarnOfDataLength write to stderr whatever it holds.
bool Quiet = false;

void Warn(const std::string& file, const std::string& message) {
  if (Quiet) return;
  std::fprintf(stderr, "sampleconv: warning: %s: %s\n", file.c_str(), message.c_str());
}

namespace {
// The bytes of sample data the header of a type that reads to the end of the
// file states; -1 where it states none (SND's "unknown" too).
int64_t StatedDataBytes(const std::string& path, const SampleSpec& spec, ImportRoute* route) {
  // Any other type returns before the file is opened.
  if (spec.Typ != TYP_SND && spec.Typ != TYP_AVR && spec.Typ != TYP_HSN && spec.Typ != TYP_FORTUNE) return -1;
  uint8_t head[128] = {};
  FILE* file = OpenImport(route, path.c_str());
  if (!file) return -1;
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  const HeadField field = spec.Typ == TYP_SND   ? SndHeader::DataSize
                          : spec.Typ == TYP_AVR ? AvrHeader::SizeInSamples
                          : spec.Typ == TYP_HSN ? HsnHeader::DataLength
                                                : FosmHeader::DataLength;
  static_assert(FosmHeader::DataLength.at + 4 <= sizeof head);
  // A file too short to hold the whole four-byte field states nothing; without this test the zeros
  // that head starts with would be read as a length.
  if (got < field.at + 4) return -1;
  // Read as unsigned and widened to 64 bits before the doubling below: 0x80000000 16-bit AVR
  // samples come out as 4294967296 bytes instead of wrapping to 0.
  const uint32_t value = GetBE32(head, field);
  if (spec.Typ == TYP_SND && value == 0xFFFFFFFF) return -1;
  // AVR counts samples, of both channels together.
  return spec.Typ == TYP_AVR && (spec.Fmt & FMT_16BIT) ? int64_t{value} * 2 : int64_t{value};
}
}  // namespace

// Compares the stated length with what the file holds. WAVE and AIFF take the length from
// spec.DataLen, where zero or less counts as unstated, and stay silent about extra bytes: 1000
// stated and 1200 present passes for WAVE but warns for SND. Too few bytes warn for both. A
// negative count from either side ends the check without a word.
void WarnOfDataLength(const std::string& path, const std::string& shown, const SampleSpec& spec, ImportRoute* route) {
  const bool stops = spec.Typ == TYP_WAVE || spec.Typ == TYP_AIFF;
  const int64_t stated = stops ? (spec.DataLen > 0 ? spec.DataLen : -1) : StatedDataBytes(path, spec, route);
  if (stated < 0) return;
  const int64_t there = DataAvailable(path.c_str(), spec, {OpenImport, route});
  if (there < 0 || there == stated || (stops && there > stated)) return;
  // Said even with -q: the data is not what its header describes.
  std::fprintf(stderr, "sampleconv: warning: %s: the header states %lld bytes of sample data, the file holds %lld%s\n",
               shown.c_str(), static_cast<long long>(stated), static_cast<long long>(there),
               there > stated ? "; all of it is read as sound" : "");
}

std::vector<int16_t> OfferedCodes(int16_t typ) {
  // The leading :: is needed: inside cli the one-argument function hides the global one that takes
  // the two masks. typ indexes CnvFuncs unchecked, so callers must pass a value from 0 to
  // TYP_COUNT - 1.
  return ::OfferedCodes(CnvFuncs[typ]->PcmMask, CnvFuncs[typ]->SpecialMask);
}

bool Offers(int16_t typ, int16_t listCode) {
  for (int16_t c : OfferedCodes(typ))
    if (c == listCode) return true;
  return false;
}

std::string ShortName(int16_t listCode) {
  char longName[40], shortName[20];
  // FormatText fills both buffers, so both are supplied though one is used. The name can come back
  // padded on the left, and the loop below skips those spaces.
  FormatText(listCode, longName, shortName);
  const char* s = shortName;
  while (*s == ' ') ++s;
  return s;
}

std::string LongName(int16_t listCode) {
  char longName[40], shortName[20];
  FormatText(listCode, longName, shortName);
  const char* s = longName;
  while (*s == ' ') ++s;
  return s;
}

namespace {
std::string Lower(std::string s) {
  // The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
  // 127 become where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Case-insensitive, with "mu" standing for the micro sign.
std::string FoldName(std::string s) {
  s = Lower(s);
  const std::string micro = "\u00b5";
  // Ends because the replacement holds no micro sign, so each round leaves one fewer.
  for (size_t pos; (pos = s.find(micro)) != std::string::npos;) s.replace(pos, micro.size(), "mu");
  return s;
}

bool AllDigits(const std::string& s) {
  // Empty text is not a number, so the parsers go on to treat it as a name.
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}
}  // namespace

// Each entry starts with a line break, so the list can be appended straight after a colon.
std::string OfferList(int16_t typ) {
  std::string list;
  for (int16_t c : OfferedCodes(typ)) list += "\n  " + std::to_string(c) + "  " + ShortName(c);
  return list;
}

// Text made of digits is taken as a type number and is never tried as a name; more than two digits
// are refused, so "007" gives -1. Other text is tried against the type names first and the
// extensions second, so a name wins over another row's extension.
int16_t ParseType(const std::string& text) {
  if (AllDigits(text)) {
    int v = std::atoi(text.c_str());
    return v >= 0 && v < TYP_COUNT && text.size() < 3 ? static_cast<int16_t>(v) : int16_t{-1};
  }
  for (int16_t i = 0; i < TYP_COUNT; ++i)
    if (Lower(CnvFuncs[i]->Name) == Lower(text)) return i;
  // The extensions name the types too, as in SoX's -t.
  return TypeFromExtension("." + text);
}

int16_t TypeFromExtension(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "a.b/c" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return -1;
  const std::string ext = Lower(path.substr(dot + 1));
  // The first row that has it: an .aif file is an AIFF, not an AIFF-Cubase.
  for (int16_t i = 0; i < TYP_COUNT; ++i) {
    const CnvFunc& row = *CnvFuncs[i];
    if (ext == Lower(row.Ext)) return i;
    // Aliases may be null; otherwise a null entry ends the list.
    for (const char* const* alias = row.Aliases; alias && *alias; ++alias)
      if (ext == Lower(*alias)) return i;
  }
  return -1;
}

// Returns -1 for text that is no format at all, but may return a valid code that candidates lacks.
// Callers have to test for that themselves, as ParseRawFormat does with Offers.
int16_t ParseFormat(const std::string& text, const std::vector<int16_t>& candidates) {
  auto offered = [&](int16_t code) {
    for (int16_t c : candidates)
      if (c == code) return true;
    return false;
  };
  if (AllDigits(text)) {
    if (text.size() > 2) return -1;
    const auto v = static_cast<int16_t>(std::atoi(text.c_str()));
    // List codes run from 0 to 15 and from 32 to 35, the same gap the name search below steps
    // over.
    if (!((v >= 0 && v <= 15) || (v >= 32 && v <= 35))) return -1;
    // One byte per sample has no byte order: the two 8-bit codes of a format
    // are the same data, and info may show either.
    if (v <= 15 && !(v & FMT_16BIT) && !offered(v) && offered(static_cast<int16_t>(v ^ FMT_MOTOROLA)))
      return static_cast<int16_t>(v ^ FMT_MOTOROLA);
    return v;
  }
  const std::string wanted = FoldName(text);
  // Several codes can share a folded name. An offered one is returned at once; failing that, the
  // first match is kept, so a known but unoffered format differs from an unknown one.
  int16_t any = -1;
  for (int16_t code = 0; code <= 35; ++code) {
    if (code > 15 && code < 32) continue;
    if (FoldName(ShortName(code)) != wanted) continue;
    if (offered(code)) return code;
    if (any < 0) any = code;
  }
  return any;
}

// Splits at the last colon: "MonoSign16Int:22050" gives the format name and the rate 22050. Bad
// input throws UsageError, and neither output is written if the format is refused.
void ParseRawFormat(const std::string& arg, uint16_t* fmt, int32_t* rate) {
  size_t colon = arg.rfind(':');
  if (colon == std::string::npos) throw UsageError{"--raw wants FORMAT:RATE, for example --raw MonoSign16Int:22050"};
  const std::vector<int16_t> rawCodes = OfferedCodes(TYP_RAW);
  int16_t code = ParseFormat(arg.substr(0, colon), rawCodes);
  if (code < 0 || !Offers(TYP_RAW, code))
    throw UsageError{"raw format '" + arg.substr(0, colon) + "' is not offered; Raw offers:" + OfferList(TYP_RAW)};
  *rate = ParseRate(arg.substr(colon + 1), "--raw rate");
  char longName[40], shortName[20];
  *fmt = FormatText(code, longName, shortName);
}

// Identifies the file, then applies the options in a fixed order: Raw header if forced, the --raw
// format and rate, and the separate input rate last, so that it overrides the rate from --raw. The
// work buffer is attached only once all this has succeeded.
int16_t Identify(const std::string& path, const std::string& shown, const ImportOptions& opts, SampleSpec* spec,
                 ImportRoute* route) {
  uint16_t rawFmt = 0;
  int32_t rawRate = 0;
  // Parsed before the file is looked at, so a mistake in --raw is reported whatever the file
  // holds.
  if (!opts.raw.empty()) ParseRawFormat(opts.raw, &rawFmt, &rawRate);
  if (opts.forceRaw && opts.raw.empty()) throw UsageError{"--force-raw needs --raw FORMAT:RATE"};
  int16_t rc = GetInfo(path.c_str(), spec, {OpenImport, route});
  // An unknown type with a refusal reason was recognised as something that cannot be read, unlike
  // a file with no known header. Only --force-raw lets --raw apply to it.
  const bool foreign = rc == RC_UNKNOWN_TYPE && *RefusalReason();
  if (foreign && !opts.raw.empty()) {
    if (!opts.forceRaw)
      throw UsageError{shown + ": " + RefusalReason() +
                       "; --raw is for files without a header (give --force-raw to read it as Raw all the same)"};
    rc = RC_OK_IDENT;
    RawSetHead(nullptr, spec);
  }
  if (rc != RC_OK_IDENT) return rc;
  if (!opts.raw.empty() && spec->Typ != TYP_RAW) {
    if (!opts.forceRaw)
      throw UsageError{shown + " has " + CnvFuncs[spec->Typ]->Header +
                       " header; --raw is for files without one (give --force-raw to read it as Raw all the same)"};
    // What the Raw row would have found: data from the first byte to the end.
    RawSetHead(nullptr, spec);
  }
  if (spec->Typ == TYP_RAW && !opts.raw.empty()) DefineRawFormat(spec, rawFmt, rawRate);
  if (opts.inRate > 0) spec->Freq = opts.inRate;
  int16_t* buf = WorkBuffer();
  if (!buf) return RC_NO_MEMORY;
  AttachWorkBuffer(spec, buf);
  return rc;
}

// Quotes a word for a POSIX shell. Empty text becomes '' so that it stays an argument, and a
// single quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string ShellWord(const std::string& word) {
  bool plain = !word.empty();
  for (char c : word)
    if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("%+,-./:=@_", c)) plain = false;
  if (plain) return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool RefusedForItsChannels() {
  // With -c given the count was too large to mix.
  if (ImportMixdown != 0) return false;
  const char* why = RefusalReason();
  const char* tail = std::strstr(why, " channels");
  // " channels" is nine characters long, so this requires the reason to end there.
  if (!tail || tail[9] != '\0') return false;
  const char* digits = tail;
  while (digits > why && std::isdigit(static_cast<unsigned char>(digits[-1]))) --digits;
  // The number must follow a space and exceed 2: a reason ending in "has 6 channels" passes, "has
  // 2 channels" does not.
  return digits < tail && digits > why && digits[-1] == ' ' && std::atoi(digits) > 2;
}

// Only the input name is quoted here; tail goes in as it is, so the caller must quote any words in
// it that need it.
std::string DecodeFirstHint(const std::string& in, const std::string& tail) {
  return "ffmpeg -i " + ShellWord(in) + " -f wav - | sampleconv " + tail;
}

// The mu-law and delta flags are tested before the PCM ones, so FMT_16BIT and FMT_SIGNED count
// only when neither is set. byteOrder stays null except for 16-bit PCM.
FormatWords DescribeFormat(uint16_t fmt) {
  FormatWords w{};
  w.channels = (fmt & FMT_STEREO) ? 2 : 1;
  if (fmt & FMT_MULAW) {
    w.bits = 8;
    w.encoding = "mu-law";
    w.isSigned = true;
  } else if (fmt & FMT_DELTA) {
    w.bits = 16;
    w.encoding = "deltapack";
    w.isSigned = true;
  } else {
    w.bits = (fmt & FMT_16BIT) ? 16 : 8;
    w.encoding = "pcm";
    w.isSigned = (fmt & FMT_SIGNED) != 0;
    if (w.bits == 16) w.byteOrder = (fmt & FMT_MOTOROLA) ? "big" : "little";
  }
  return w;
}

FormatWords DescribeImport(const SampleSpec& spec) {
  const WideCode& wide = spec.Wide;
  if (wide.Kind == WIDE_NONE) return DescribeFormat(spec.Fmt);
  FormatWords w{};
  w.channels = wide.Channels;
  w.bytes = wide.Bytes;
  w.mixTo = wide.MixTo;
  // Only integer samples stored with an offset are unsigned; float, A-law and mu-law always report
  // signed.
  w.isSigned = !(wide.Kind == WIDE_INT && wide.Offset);
  w.byteOrder = wide.Bytes > 1 ? (wide.BigEndian ? "big" : "little") : nullptr;
  switch (wide.Kind) {
    case WIDE_FLOAT:
      w.bits = 8 * wide.Bytes;
      w.encoding = "float";
      break;
    case WIDE_ALAW:
      w.bits = 8;
      w.encoding = "a-law";
      break;
    case WIDE_ULAW:
      w.bits = 8;
      w.encoding = "mu-law-g711";
      break;
    default:
      // Taken from the code, not worked out as 8 * Bytes as for float, so the bits in use can
      // differ from the size of the container.
      w.bits = wide.Bits;
      w.encoding = "pcm";
      break;
  }
  return w;
}

}  // namespace cli
