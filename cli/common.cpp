// Messages, type and format names and the identification of the command-line
// converter.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/refusal.h"
#include "cli/cli.h"
#include "engine/engine.h"
#include "front/fmtnames.h"
#include "front/messages.h"
#include "front/rawformat.h"
#include "front/safeout.h"
#include "front/workbuf.h"

namespace cli {

const char* Message(int16_t code) { return MessageFor(code, Lang::English).text; }

std::string Explained(int16_t code) {
  if ((code == RC_NO_IMPORT || code == RC_NO_EXPORT || code == RC_WRITE_FAILED) && PassErrno() == ENOMEM)
    return Message(RC_NO_MEMORY);
  const std::string reason = FailureReason(code);
  return reason.empty() ? std::string(Message(code)) : Message(code) + std::string(" (") + reason + ")";
}

void Fail(const std::string& file, const std::string& message) {
  if (file.empty())
    std::fprintf(stderr, "sampleconv: %s\n", message.c_str());
  else
    std::fprintf(stderr, "sampleconv: %s: %s\n", file.c_str(), message.c_str());
}

void WarnIfCut(const std::string& path, const SampleSpec& spec) {
  if (spec.DataLen <= 0) return;
  const int64_t there = DataAvailable(path.c_str(), spec);
  if (there < 0 || there >= spec.DataLen) return;
  std::fprintf(stderr, "sampleconv: warning: %s: the header states %lld bytes of sample data, the file holds %lld\n",
               path.c_str(), static_cast<long long>(spec.DataLen), static_cast<long long>(there));
}

std::vector<int16_t> OfferedCodes(int16_t typ) {
  return ::OfferedCodes(CnvFuncs[typ].PcmMask, CnvFuncs[typ].SpecialMask);
}

bool Offers(int16_t typ, int16_t listCode) {
  for (int16_t c : OfferedCodes(typ))
    if (c == listCode) return true;
  return false;
}

std::string ShortName(int16_t listCode) {
  char longName[40], shortName[20];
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
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Case-insensitive, with "mu" standing for the micro sign.
std::string FoldName(std::string s) {
  s = Lower(s);
  const std::string micro = "\u00b5";
  for (size_t pos; (pos = s.find(micro)) != std::string::npos;) s.replace(pos, micro.size(), "mu");
  return s;
}

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}
}  // namespace

int16_t ParseType(const std::string& text) {
  if (AllDigits(text)) {
    int v = std::atoi(text.c_str());
    return v >= 0 && v < TYP_COUNT && text.size() < 3 ? static_cast<int16_t>(v) : int16_t{-1};
  }
  for (int16_t i = 0; i < TYP_COUNT; ++i)
    if (Lower(CnvFuncs[i].Name) == Lower(text)) return i;
  return -1;
}

int16_t TypeFromExtension(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return -1;
  const std::string ext = Lower(path.substr(dot + 1));
  struct Ext {
    const char* ext;
    int16_t typ;
  };
  static const Ext kExts[] = {{"wav", TYP_WAVE}, {"aif", TYP_AIFF},     {"aiff", TYP_AIFF},
                              {"avr", TYP_AVR},  {"dvs", TYP_DVSM},     {"cit", TYP_FORTUNE},
                              {"hsn", TYP_HSN},  {"snd", TYP_SND},      {"au", TYP_SND},
                              {"raw", TYP_RAW}};
  for (const Ext& e : kExts)
    if (ext == e.ext) return e.typ;
  return -1;
}

int16_t ParseFormat(const std::string& text, const std::vector<int16_t>& candidates) {
  if (AllDigits(text)) {
    if (text.size() > 2) return -1;
    int v = std::atoi(text.c_str());
    return (v >= 0 && v <= 15) || (v >= 32 && v <= 35) ? static_cast<int16_t>(v) : int16_t{-1};
  }
  const std::string wanted = FoldName(text);
  int16_t any = -1;
  for (int16_t code = 0; code <= 35; ++code) {
    if (code > 15 && code < 32) continue;
    if (FoldName(ShortName(code)) != wanted) continue;
    for (int16_t c : candidates)
      if (c == code) return code;
    if (any < 0) any = code;
  }
  return any;
}

void ApplyRawFormat(const std::string& arg, SampleSpec* spec) {
  size_t colon = arg.rfind(':');
  if (colon == std::string::npos)
    throw UsageError{"--raw wants FORMAT:RATE, for example --raw MonoSign16Int:22050"};
  const std::vector<int16_t> rawCodes = OfferedCodes(TYP_RAW);
  int16_t code = ParseFormat(arg.substr(0, colon), rawCodes);
  if (code < 0 || !Offers(TYP_RAW, code)) {
    std::string list;
    for (int16_t c : rawCodes) list += "\n  " + std::to_string(c) + "  " + ShortName(c);
    throw UsageError{"raw format '" + arg.substr(0, colon) + "' is not offered; Raw offers:" + list};
  }
  long rate = std::atol(arg.c_str() + colon + 1);
  if (rate <= 0 || rate > INT32_MAX) throw UsageError{Message(RC_WRONG_FREQ)};
  char longName[40], shortName[20];
  DefineRawFormat(spec, FormatText(code, longName, shortName), static_cast<int32_t>(rate));
}

int16_t Identify(const std::string& path, const std::string& raw, SampleSpec* spec) {
  int16_t rc = GetInfo(path.c_str(), spec, OpenImport);
  if (rc == RC_OK_IDENT && spec->Typ == TYP_RAW && !raw.empty()) ApplyRawFormat(raw, spec);
  if (rc != RC_OK_IDENT) return rc;
  int16_t* buf = WorkBuffer();
  if (!buf) return RC_NO_MEMORY;
  AttachWorkBuffer(spec, buf);
  return rc;
}

}  // namespace cli
