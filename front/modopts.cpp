// Option rules of an export.
#include "front/modopts.h"

#include <cctype>
#include <cstdint>

int32_t ReadRate(const char* text) {
  if (!text) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (std::isspace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  for (; std::isdigit(*p); ++p) {
    v = v * 10 + (*p - '0');
    // Holds v one above the limit however many digits follow, so it cannot overflow, and a negated
    // value still reaches INT32_MIN.
    if (v > INT32_MAX) v = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  return static_cast<int32_t>(v);
}

int16_t MakeModParams(const ModRequest& req, const SampleSpec& in, ModParams* modpar, int32_t* exportFreq) {
  // Works on a copy, so a refusal leaves *modpar and *exportFreq untouched.
  ModParams m = *modpar;
  m.Norm = req.Norm ? 1 : 0;
  if (req.Fade) {
    m.Fade = 1;
    m.FadeIn = req.FadeIn;
    m.FadeOut = req.FadeOut;
  } else {
    m.Fade = 0;
  }
  if (req.LowPass) {
    m.LowPass = LOWPASS_BEFORE;
    m.LowPassFreq = req.LowPassFreq;
  } else {
    m.LowPass = LOWPASS_OFF;
  }
  int32_t rate = in.Freq;
  if (req.FreqCnv) {
    m.FreqCnv = 1;
    m.NewFreq = ReadRate(req.NewFreqText);
    if (m.NewFreq <= 0) return RC_WRONG_FREQ;
    if (in.Freq <= 0) return RC_WRONG_FREQ;
    // Limits the reduction to about 1000: from 48000 Hz a target of 40 becomes 48.
    if (in.Freq / m.NewFreq > 1000) m.NewFreq = in.Freq / 1000;
    // The first output step, BUF_SIZE x target / import rate, must fit 32 bits.
    if (static_cast<int64_t>(m.NewFreq) >= 16384LL * in.Freq) return RC_WRONG_FREQ;
    rate = m.NewFreq;
    if (m.LowPass) {
      // The cut-off is half the lower rate, filtered on the side that has it: 22050 to 44100
      // filters at 11025 afterwards, the reverse at 11025 before.
      if (in.Freq < m.NewFreq) {
        m.LowPassFreq = in.Freq / 2;
        m.LowPass = LOWPASS_AFTER;
      } else {
        m.LowPassFreq = m.NewFreq / 2;
        m.LowPass = LOWPASS_BEFORE;
      }
    }
  } else {
    m.FreqCnv = 0;
  }
  // Also catches a derived cut-off: a target of 1 Hz halves to 0.
  if (m.LowPass && (m.LowPassFreq <= 0 || in.Freq <= 0)) return RC_WRONG_FREQ;
  *modpar = m;
  *exportFreq = rate;
  return 0;
}

bool NeedsAnalysis(const ModParams& modpar, const SampleSpec& in, const ModParams& last) {
  // An unknown length with a fade needs the analysis even without Norm.
  if (in.Frames == 0 && modpar.Fade) return true;
  if (!modpar.Norm) return false;
  if (modpar.Norm != last.Norm || modpar.Fade != last.Fade) return true;
  if (!modpar.Fade) return false;
  return modpar.FadeIn != last.FadeIn || modpar.FadeOut != last.FadeOut;
}
