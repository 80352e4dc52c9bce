// Synthesises the bundled demo sample: four seconds of 16-bit stereo tones at
// 44100 Hz, a chord that moves between the channels, written as WAVE.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {
// Shifting the bytes out low first gives the little-endian order RIFF needs on any host; bits
// above the low 16 are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: makedemo OUT.wav\n");
    return 1;
  }
  const uint32_t rate = 44100, frames = rate * 4;
  const double pi = 3.14159265358979323846;
  const double notes[] = {261.63, 329.63, 392.00, 523.25};
  std::vector<uint8_t> out;
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // RIFF counts the bytes after this field: 36 of header plus 176400 frames of 4 bytes, so 705636
  // in a file of 705644.
  Put32(out, 36 + frames * 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, 2);
  Put32(out, rate);
  Put32(out, rate * 4);
  Put16(out, 4);
  Put16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32(out, frames * 4);
  for (uint32_t i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / rate;
    double env = std::fmin(1.0, t * 8.0) * std::fmin(1.0, (4.0 - t) * 4.0);
    double pan = 0.5 + 0.5 * std::sin(2 * pi * 0.25 * t);
    double s = 0;
    for (int k = 0; k < 4; ++k) s += std::sin(2 * pi * notes[k] * t) / (k + 1);
    // The four partials sum to at most 1 + 1/2 + 1/3 + 1/4 = 2.083, and 0.45 of that is 0.94, so
    // the 16-bit casts below cannot overflow.
    s *= 0.45 * env;
    Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(s * (1.0 - pan) * 32767))));
    Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(s * pan * 32767))));
  }
  FILE* f = std::fopen(argv[1], "wb");
  // The tests run in order: fclose comes last because buffered data may fail to reach the disk
  // only then.
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
