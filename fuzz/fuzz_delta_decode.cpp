// Deltapack decoding of arbitrary bytes, at arbitrary block lengths and
// starting positions inside a block, in three ways that must agree: into a
// buffer of its own, in place in the layout the block reader uses (output
// written from the start of the buffer whose end the packed bytes fill), and
// in pieces that end on frame boundaries, with the position carried from
// call to call.
//
// Input: [flags] [block length hi lo] [start position hi lo] [piece seed] data...
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/delta.h"

namespace {

bool Stereo;
int32_t PerBlock;  // samples per block; 0 or less: one endless block
int32_t StartPos;

using DecodeFn = void (*)(const uint8_t*, uint8_t*, int32_t, int32_t*, int32_t);

// Frame boundaries (byte offsets into the data) as the decoder walks them,
// and the frames it produces for all n bytes.
std::vector<int32_t> Boundaries(int32_t n, int32_t pos) {
  std::vector<int32_t> at{0};
  const int32_t step = Stereo ? 2 : 1;
  int32_t used = 0;
  const int32_t limit = Stereo ? n / 2 * 2 : n;
  while (used < limit) {
    used += pos == 0 ? (Stereo ? 4 : 2) : step;
    if (PerBlock <= 0) {
      pos = step;
    } else {
      pos += step;
      if (pos >= PerBlock) pos -= PerBlock;
    }
    at.push_back(used);
  }
  return at;
}

// Sets the running values from a known start frame, then moves to StartPos.
int32_t Prime(DecodeFn decode) {
  const uint8_t start[4] = {0x12, 0x34, 0xC0, 0x01};
  uint8_t out[4];
  int32_t pos = 0;
  decode(start, out, Stereo ? 4 : 2, &pos, PerBlock > 0 ? PerBlock : 0);
  return StartPos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  Stereo = data[0] & 1;
  // Block lengths as identification accepts them (stereo: even, at least 4;
  // mono: at least 2), or none at all.
  const int32_t raw = data[1] << 8 | data[2];
  if (data[0] & 2)
    PerBlock = 0;
  else
    PerBlock = Stereo ? 4 + 2 * (raw % 2000) : 2 + raw % 4000;
  const int32_t rawPos = data[3] << 8 | data[4];
  const int32_t step = Stereo ? 2 : 1;
  StartPos = PerBlock > 0 ? (rawPos % (PerBlock / step)) * step : (rawPos & 1) * step;
  uint32_t seed = data[5];
  const uint8_t* packed = data + 6;
  const auto n = static_cast<int32_t>(size - 6);
  DecodeFn decode = Stereo ? ConvD_Std : ConvDM_Std;

  const std::vector<int32_t> at = Boundaries(n, StartPos);
  const size_t frames = at.size() - 1;
  const size_t outBytes = 4 * frames;

  std::vector<uint8_t> src(packed, packed + n);
  std::vector<uint8_t> apart(outBytes);
  int32_t pos = Prime(decode);
  decode(src.data(), apart.data(), n, &pos, PerBlock);
  const int32_t endPos = pos;

  // The block reader hands the decoder whole frames only (it gives a lone
  // stereo code byte or a cut start frame back to the stream).
  size_t wholeFrames = frames;
  while (at[wholeFrames] > n) --wholeFrames;
  const auto whole = static_cast<size_t>(at[wholeFrames]);
  const size_t room = 4 * wholeFrames > whole ? 4 * wholeFrames : whole;
  std::vector<uint8_t> inPlace(room);
  if (whole) std::memcpy(inPlace.data() + room - whole, packed, whole);
  pos = Prime(decode);
  decode(inPlace.data() + room - whole, inPlace.data(), static_cast<int32_t>(whole), &pos, PerBlock);
  if ((wholeFrames == frames && pos != endPos) ||
      (wholeFrames && std::memcmp(inPlace.data(), apart.data(), 4 * wholeFrames) != 0))
    std::abort();

  std::vector<uint8_t> pieces;
  pos = Prime(decode);
  size_t from = 0;
  while (from < frames) {
    seed = seed * 1103515245u + 12345u;
    size_t take = 1 + (seed >> 16) % 97;
    if (take > frames - from) take = frames - from;
    const int32_t a = at[from];
    const int32_t b = from + take == frames ? n : at[from + take];
    std::vector<uint8_t> piece(packed + a, packed + b);
    std::vector<uint8_t> out(4 * take);
    decode(piece.data(), out.data(), b - a, &pos, PerBlock);
    pieces.insert(pieces.end(), out.begin(), out.end());
    from += take;
  }
  if (pos != endPos || pieces.size() != outBytes ||
      (outBytes && std::memcmp(pieces.data(), apart.data(), outBytes) != 0))
    std::abort();
  return 0;
}
