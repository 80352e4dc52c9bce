// Deltapack step table, inverse, decoders and encoders.
#include "codecs/delta.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/modstate.h"

namespace delta_test {

namespace {

using Bytes = std::vector<uint8_t>;

struct Frame {
  int16_t l, r;
  bool operator==(const Frame&) const = default;
};

std::vector<Frame> DecodeStereo(const Bytes& src, int32_t* pos, int32_t spb) {
  std::vector<Frame> out(src.size() + 2);
  ConvD_Std(src.data(), reinterpret_cast<uint8_t*>(out.data()), static_cast<int32_t>(src.size()), pos, spb);
  return out;
}

std::vector<int16_t> DecodeMono(const Bytes& src, int32_t* pos, int32_t spb) {
  std::vector<Frame> out(src.size() + 2);
  ConvDM_Std(src.data(), reinterpret_cast<uint8_t*>(out.data()), static_cast<int32_t>(src.size()), pos, spb);
  std::vector<int16_t> mono;
  for (const Frame& f : out) {
    EXPECT_EQ(f.l, f.r);
    mono.push_back(f.l);
  }
  return mono;
}

Bytes Std(const std::vector<Frame>& frames) {
  Bytes b(frames.size() * 4);
  std::memcpy(b.data(), frames.data(), b.size());
  return b;
}

Bytes EncodeStereo(const std::vector<Frame>& frames) {
  Bytes b = Std(frames);
  ConvStd_D(b.data(), static_cast<int32_t>(b.size()));
  b.resize(b.size() / 2 + 2);
  return b;
}

Bytes EncodeMono(const std::vector<Frame>& frames) {
  Bytes b = Std(frames);
  ConvStd_DM(b.data(), static_cast<int32_t>(b.size()));
  b.resize(b.size() / 4 + 1);
  return b;
}

// The coder written out the long way: the step table from its formula and the
// largest step not above a difference found by search.
struct Reference {
  int32_t d[128];
  Reference() {
    d[0] = 0;
    for (int i = 1; i < 128; ++i) d[i] = static_cast<int32_t>(std::pow(1.084618362, i));
  }
  int32_t Inverse(int32_t v) const {
    if (v >= 32768) return 0;
    int32_t best = 0;
    for (int i = 0; i < 128; ++i)
      if (d[i] <= v) best = i;
    return best;
  }
  static int16_t W(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
  // Returns the code; a becomes the reconstruction.
  int8_t Code(int16_t& a, int16_t x) const {
    int32_t diff = W(x - a);
    int32_t code = diff < 0 ? -Inverse(-diff) : Inverse(diff);
    int16_t r = W(code < 0 ? a - d[-code] : a + d[code]);
    if ((r < 0) != (x < 0) && std::abs(static_cast<int32_t>(r)) > 20000 && std::abs(code) < 127) {
      int32_t m = Inverse(d[std::abs(code) + 1]);
      code = r >= 0 ? m : -m;
      r = W(r >= 0 ? a + d[m] : a - d[m]);
    }
    a = r;
    return static_cast<int8_t>(code);
  }
};

void PutBE(Bytes& b, int16_t v) {
  b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

TEST(Delta, StepTable) {
  SetDelta();
  const int16_t ones[] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int i : ones) EXPECT_EQ(DeltaTab[i], 1) << i;
  for (int i = 9; i <= 13; ++i) EXPECT_EQ(DeltaTab[i], 2) << i;
  for (int i = 14; i <= 17; ++i) EXPECT_EQ(DeltaTab[i], 3) << i;
  struct Case {
    int i;
    int16_t d;
  };
  const Case cases[] = {{0, 0},    {18, 4},    {20, 5},     {30, 11},    {40, 25},     {50, 58},     {64, 181},
                        {80, 663}, {96, 2435}, {100, 3370}, {110, 7593}, {120, 17109}, {126, 27854}, {127, 30211}};
  for (const Case& c : cases) EXPECT_EQ(DeltaTab[c.i], c.d) << "D[" << c.i << "]";
}

TEST(Delta, InverseEntries) {
  SetInvDelta();
  EXPECT_EQ(InvTabKind, INVTAB_DELTA);
  const Reference ref;
  struct Case {
    int32_t v;
    uint8_t code;
  };
  const Case cases[] = {{0, 0},    {1, 8},       {2, 13},      {3, 17},      {4, 19},   {180, 63},
                        {181, 64}, {30210, 126}, {30211, 127}, {32767, 127}, {32768, 0}};
  for (const Case& c : cases) EXPECT_EQ(InvTab[c.v], c.code) << c.v;
  for (int32_t v = 0; v <= 32768; ++v) ASSERT_EQ(InvTab[v], ref.Inverse(v)) << v;
}

TEST(Delta, StereoBlockOfSixSamples) {
  Bytes src;
  PutBE(src, 1000);
  PutBE(src, -1000);
  src.insert(src.end(), {0x05, 0xFF, 0x7F, 0x81});
  PutBE(src, 7);  // next block
  PutBE(src, -7);
  src.insert(src.end(), {0x00, 0x12});
  int32_t pos = 0;
  std::vector<Frame> out = DecodeStereo(src, &pos, 6);
  const Frame want[] = {{1000, -1000}, {1001, -1001}, {31212, -31212}, {7, -7}, {7, -3}};
  for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(out[i], want[i]) << i;
  EXPECT_EQ(pos, 4);

  // The first block alone: 8 bytes, three frames, and a start frame is next.
  pos = 0;
  DecodeStereo(Bytes(src.begin(), src.begin() + 8), &pos, 6);
  EXPECT_EQ(pos, 0);
}

TEST(Delta, CodeBytes) {
  struct Case {
    int16_t from;
    uint8_t code;
    int16_t to;
  };
  const Case cases[] = {{100, 0x05, 101},      {100, 0x7F, 30311},   {100, 0xFF, 99},      {100, 0x81, -30111},
                        {100, 0x80, -30111},   {100, 0x00, 100},     {30000, 0x7F, -5325}, {-30000, 0x81, 5325},
                        {32767, 0x05, -32768}, {-32768, 0xFF, 32767}};
  for (const Case& c : cases) {
    Bytes mono;
    PutBE(mono, c.from);
    mono.push_back(c.code);
    int32_t pos = 0;
    std::vector<int16_t> m = DecodeMono(mono, &pos, 100);
    EXPECT_EQ(m[1], c.to) << "mono " << c.from << " code " << int{c.code};
    EXPECT_EQ(pos, 2);

    Bytes st;
    PutBE(st, c.from);
    PutBE(st, c.from);
    st.push_back(c.code);
    st.push_back(0x00);
    pos = 0;
    std::vector<Frame> s = DecodeStereo(st, &pos, 100);
    EXPECT_EQ(s[1], (Frame{c.to, c.from})) << "stereo " << c.from << " code " << int{c.code};
  }
}

// A stretch may end anywhere; the block position carries the state over.
TEST(Delta, DecodingInPiecesMatchesOneCall) {
  Bytes src;
  for (int block = 0; block < 3; ++block) {
    PutBE(src, static_cast<int16_t>(block * 1000));
    for (int i = 0; i < 9; ++i) src.push_back(static_cast<uint8_t>(i * 37 + block));
  }
  int32_t pos = 0;
  std::vector<int16_t> whole = DecodeMono(src, &pos, 10);
  whole.resize(30);
  for (size_t cut = 1; cut < src.size(); ++cut) {
    pos = 0;
    std::vector<int16_t> a = DecodeMono(Bytes(src.begin(), src.begin() + static_cast<long>(cut)), &pos, 10);
    if (pos == 1) continue;  // cut inside a start value: not how a reader splits
    std::vector<int16_t> b = DecodeMono(Bytes(src.begin() + static_cast<long>(cut), src.end()), &pos, 10);
    size_t na = cut;  // one frame per byte, less one per start value in the piece
    for (size_t i = 0; i < cut; i += 11) --na;
    std::vector<int16_t> joined(a.begin(), a.begin() + static_cast<long>(na));
    joined.insert(joined.end(), b.begin(), b.begin() + static_cast<long>(30 - na));
    EXPECT_EQ(joined, whole) << "cut " << cut;
  }
}

// A stretch that ends inside a start frame reads no byte beyond it.
TEST(Delta, StartFrameCutShortReadsOnlyWhatIsThere) {
  Bytes two = {0x12, 0x34};
  int32_t pos = 0;
  std::vector<Frame> s = DecodeStereo(two, &pos, 8);
  EXPECT_EQ(s[0], (Frame{0x1234, 0}));
  Bytes one = {0x12};
  pos = 0;
  std::vector<int16_t> m = DecodeMono(one, &pos, 8);
  EXPECT_EQ(m[0], 0x1200);
}

// Blocks of one frame are nothing but start frames.
TEST(Delta, OneFrameBlocks) {
  Bytes src;
  for (int16_t v : std::initializer_list<int16_t>{10, -10, 20, -20, 30, -30}) PutBE(src, v);
  int32_t pos = 0;
  std::vector<Frame> s = DecodeStereo(src, &pos, 2);
  EXPECT_EQ(s[0], (Frame{10, -10}));
  EXPECT_EQ(s[1], (Frame{20, -20}));
  EXPECT_EQ(s[2], (Frame{30, -30}));
  EXPECT_EQ(pos, 0);
}

TEST(Delta, ConstantAndRamp) {
  std::vector<Frame> flat(50, Frame{-1234, 4321});
  Bytes e = EncodeStereo(flat);
  ASSERT_EQ(e.size(), 4u + 2 * 49);
  EXPECT_EQ(e[0], 0xFB);
  EXPECT_EQ(e[1], 0x2E);
  EXPECT_EQ(e[2], 0x10);
  EXPECT_EQ(e[3], 0xE1);
  for (size_t i = 4; i < e.size(); ++i) EXPECT_EQ(e[i], 0) << i;

  std::vector<Frame> ramp;
  for (int16_t i = 0; i < 50; ++i) ramp.push_back({static_cast<int16_t>(i - 20), static_cast<int16_t>(i + 32700)});
  Bytes m = EncodeMono(ramp);
  ASSERT_EQ(m.size(), 2u + 49);
  for (size_t i = 2; i < m.size(); ++i) EXPECT_EQ(m[i], 8) << i;
  e = EncodeStereo(ramp);
  for (size_t i = 4; i < e.size(); ++i) EXPECT_EQ(e[i], 8) << i;
}

// Differences of -32768 and a jump across the wrap-around point.
TEST(Delta, WrapAroundCases) {
  struct Case {
    int16_t from, to;
    int8_t code;
    int16_t rec;
  };
  const Case cases[] = {
      {10000, -22768, 0, 10000},                                 // -32768 from a small value: nothing to correct
      {-20000, 12768, 0, -20000},                                // magnitude 20000 is not above the limit
      {25000, -7768, 8, 25001},                                  // corrected one step toward the reconstruction
      {-25000, 7768, -8, -25001},   {1789, -32536, 127, 32000},  // a correction would need step 128: kept
      {30000, -30000, 106, -30049},                              // the short way round: +5536
  };
  for (const Case& c : cases) {
    Bytes e = EncodeMono({{c.from, c.from}, {c.to, c.to}});
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(static_cast<int8_t>(e[2]), c.code) << c.from << " -> " << c.to;
    int32_t pos = 0;
    EXPECT_EQ(DecodeMono(e, &pos, 2)[1], c.rec) << c.from << " -> " << c.to;
  }
}

// Wild signals through both encoders: the codes are the reference coder's and
// decoding the block gives back exactly its reconstruction.
TEST(Delta, DecodingReproducesReconstruction) {
  const Reference ref;
  uint32_t x = 99;
  auto next = [&] {
    x = x * 1664525u + 1013904223u;
    return x >> 8;
  };
  for (int trial = 0; trial < 40; ++trial) {
    std::vector<Frame> frames;
    int32_t l = 0, r = 0;
    const int32_t nFrames = 1 + static_cast<int32_t>(next() % 400);
    for (int32_t i = 0; i < nFrames; ++i) {
      switch (next() % 4) {
        case 0:
          l = static_cast<int32_t>(next() % 65536) - 32768;
          break;  // jump anywhere
        case 1:
          l = (l > 0 ? -1 : 1) * (20000 + static_cast<int32_t>(next() % 12768));
          break;
        default:
          l += static_cast<int32_t>(next() % 2001) - 1000;
          break;
      }
      l = std::clamp(l, -32768, 32767);
      r = std::clamp(r + static_cast<int32_t>(next() % 60001) - 30000, -32768, 32767);
      frames.push_back({static_cast<int16_t>(l), static_cast<int16_t>(r)});
    }
    // Stereo.
    Bytes e = EncodeStereo(frames);
    int16_t a = frames[0].l, b = frames[0].r;
    std::vector<Frame> want = {frames[0]};
    for (size_t i = 1; i < frames.size(); ++i) {
      ASSERT_EQ(static_cast<int8_t>(e[2 + 2 * i]), ref.Code(a, frames[i].l)) << trial << " " << i;
      ASSERT_EQ(static_cast<int8_t>(e[3 + 2 * i]), ref.Code(b, frames[i].r)) << trial << " " << i;
      want.push_back({a, b});
    }
    int32_t pos = 0;
    std::vector<Frame> got = DecodeStereo(e, &pos, 2 * nFrames);
    got.resize(frames.size());
    ASSERT_EQ(got, want) << trial;
    ASSERT_EQ(pos, 0);
    // Mono.
    Bytes m = EncodeMono(frames);
    int16_t v = static_cast<int16_t>((frames[0].l + frames[0].r) / 2);
    std::vector<int16_t> wantM = {v};
    for (size_t i = 1; i < frames.size(); ++i) {
      int16_t t = static_cast<int16_t>((frames[i].l + frames[i].r) / 2);
      ASSERT_EQ(static_cast<int8_t>(m[1 + i]), ref.Code(v, t)) << trial << " " << i;
      wantM.push_back(v);
    }
    pos = 0;
    std::vector<int16_t> gotM = DecodeMono(m, &pos, nFrames);
    gotM.resize(frames.size());
    ASSERT_EQ(gotM, wantM) << trial;
    ASSERT_EQ(pos, 0);
  }
}

// An incomplete last frame (a truncated import) gives the left code of its
// complete left sample and nothing else; the output stays at its stated length.
TEST(Delta, IncompleteLastFrame) {
  Bytes b = Std({{100, 200}, {101, 0}});
  b.resize(6);
  b.push_back(0xEE);  // beyond the count: must stay untouched
  b.push_back(0xEE);
  ConvStd_D(b.data(), 6);
  EXPECT_EQ(b[4], 8);
  EXPECT_EQ(b[5], 0);  // still the left sample's high byte: n/2 + 2 = 5 bytes written
  EXPECT_EQ(b[6], 0xEE);
  b = Std({{100, 200}});
  b.resize(2);
  b.push_back(0xEE);
  b.push_back(0xEE);
  ConvStd_D(b.data(), 2);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[1], 100);
  EXPECT_EQ(b[2], 0);  // 3 bytes written
  EXPECT_EQ(b[3], 0xEE);
}

}  // namespace

}  // namespace delta_test
