// Shared pieces of the fuzz targets and the seed generator: the work buffer
// and the Raw format definition as the front ends use them, a private
// temporary folder, the export lists and the option sets a user can ask for.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "front/fmtnames.h"
#include "front/rawformat.h"
#include "front/workbuf.h"

namespace fuzz {

inline void Attach(SampleSpec* spec) {
  int16_t* buf = ::WorkBuffer();
  if (!buf) std::abort();
  AttachWorkBuffer(spec, buf);
}

// A folder of this process on a RAM disk where there is one.
inline const std::string& TempDir() {
  static std::string dir = [] {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = std::string(base) + "/samplefuzz.XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) std::abort();
    return std::string(buf.data());
  }();
  return dir;
}

inline bool WriteAll(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

inline uint16_t FormatOfListCode(int code) {
  switch (code) {
    case LIST_STEREO_MULAW:
      return FMT_MULAW | FMT_SIGNED | FMT_STEREO;
    case LIST_MONO_MULAW:
      return FMT_MULAW | FMT_SIGNED;
    case LIST_STEREO_DELTA:
      return FMT_DELTA | FMT_SIGNED | FMT_STEREO;
    case LIST_MONO_DELTA:
      return FMT_DELTA | FMT_SIGNED;
    default:
      return static_cast<uint16_t>(code);
  }
}

// The list codes a row offers, PCM codes first.
inline std::vector<int> ListCodes(int16_t typ) {
  const std::vector<int16_t> offered = OfferedCodes(CnvFuncs[typ]->PcmMask, CnvFuncs[typ]->SpecialMask);
  return std::vector<int>(offered.begin(), offered.end());
}

// What the raw format definition does to an import identified as Raw.
inline void SetRawFormat(SampleSpec* spec, uint16_t fmt, int32_t freq) { DefineRawFormat(spec, fmt, freq); }

// The option sets of the main dialog, with the target rate and cut-off
// derived from the import rate the way the front end derives them.
constexpr int kOptionSets = 7;
inline ModParams Options(int set, int32_t importFreq) {
  ModParams m{};
  m.Mode = MODE_EXPORT;
  int32_t newFreq = 0;
  bool lowPass = false;
  switch (set) {
    case 0:
      break;
    case 1:
      m.Norm = 1;
      break;
    case 2:
      m.Fade = 1;
      m.FadeIn = 30;
      m.FadeOut = 70;
      break;
    case 3:
      newFreq = 48000;
      break;
    case 4:
      newFreq = 11025;
      lowPass = true;
      break;
    case 5:
      m.LowPass = LOWPASS_BEFORE;
      m.LowPassFreq = 3000;
      break;
    default:
      m.Norm = 1;
      m.Fade = 1;
      m.FadeIn = 9999;
      m.FadeOut = 5;
      newFreq = 8000;
      lowPass = true;
  }
  if (newFreq) {
    m.FreqCnv = 1;
    if (importFreq / newFreq > 1000) newFreq = importFreq / 1000;
    if (newFreq == 0) newFreq = 1;
    // A damaged header's rate of a few Hz would turn every input frame into
    // thousands of output frames: legitimate work, but it keeps a run from
    // staying within its second per input. Ratios the steps cannot form are
    // still asked for (rates of 0 and below, a rate far above the target).
    if (importFreq > 0 && newFreq / importFreq > 8 && importFreq < (1 << 27)) newFreq = importFreq * 8;
    m.NewFreq = newFreq;
    if (lowPass) {
      if (importFreq < newFreq) {
        m.LowPassFreq = importFreq / 2;
        m.LowPass = LOWPASS_AFTER;
      } else {
        m.LowPassFreq = newFreq / 2;
        m.LowPass = LOWPASS_BEFORE;
      }
    }
  }
  return m;
}

inline int16_t NoProgress(void*, int32_t) { return 0; }

// FNV-1a of the input: the choices a target makes from it (formats, options,
// rates) stay the same for the same input.
inline uint32_t Hash(const uint8_t* data, size_t size) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

}  // namespace fuzz
