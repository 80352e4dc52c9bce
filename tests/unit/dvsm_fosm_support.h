// Helpers of the DVSM and FORTUNE tests: a reference Deltapack decoder,
// packed test data and reading an import through its handler.
#pragma once

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "codecs/delta.h"
#include "engine/engine.h"
#include "tests/support/testutil.h"

namespace dvsmtest {

using testutil::Bytes;

// Decodes packed data block by block into standard samples (left, right
// pairs; mono gives left = right). Data that end inside a frame end before it.
inline std::vector<int16_t> DecodeDelta(const Bytes& data, size_t blockLen, bool stereo) {
  SetDelta();
  std::vector<int16_t> out;
  const size_t startBytes = stereo ? 4 : 2;
  const size_t frameBytes = stereo ? 2 : 1;
  auto step = [](int16_t v, uint8_t c) {
    int32_t code = static_cast<int8_t>(c);
    int32_t d = code >= 0 ? DeltaTab[code] : -DeltaTab[code == -128 ? 127 : -code];
    return static_cast<int16_t>(static_cast<uint16_t>(v + d));
  };
  for (size_t blk = 0; blk < data.size(); blk += blockLen) {
    const size_t end = std::min(blk + blockLen, data.size());
    if (end - blk < startBytes) break;
    const uint8_t* p = data.data() + blk;
    int16_t l = static_cast<int16_t>(p[0] << 8 | p[1]);
    int16_t r = stereo ? static_cast<int16_t>(p[2] << 8 | p[3]) : l;
    out.push_back(l);
    out.push_back(r);
    for (size_t at = blk + startBytes; at + frameBytes <= end; at += frameBytes) {
      l = step(l, data[at]);
      r = stereo ? step(r, data[at + 1]) : l;
      out.push_back(l);
      out.push_back(r);
    }
  }
  return out;
}

inline Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& v : b) v = static_cast<uint8_t>(gen());
  return b;
}

// Identifies path and reads its whole sample data through the row's ToStd
// with blocks of readSize bytes, checking every count on the way.
inline std::vector<int16_t> ReadStd(const std::string& path, int32_t readSize, std::string* fault = nullptr) {
  std::vector<int16_t> out;
  SampleSpec spec{};
  if (GetInfo(path.c_str(), &spec) != RC_OK_IDENT) {
    if (fault) *fault = "not identified";
    return out;
  }
  testutil::WorkBuffer wb;
  wb.Attach(&spec);
  spec.ReadSize = readSize;
  FILE* f = std::fopen(path.c_str(), "rb");
  fseeko(f, spec.DataPos, SEEK_SET);
  spec.Remain = -1;
  for (int guard = 0; guard < 10000000; ++guard) {
    int32_t n = CnvFuncs[spec.Typ]->ToStd(f, &spec, spec.Buf, readSize);
    if (n == 0) break;
    if (fault && (n < 0 || n > readSize || n % 4 != 0)) {
      *fault = "count " + std::to_string(n) + " for a read size of " + std::to_string(readSize);
      break;
    }
    out.insert(out.end(), spec.Buf, spec.Buf + n / 2);
  }
  std::fclose(f);
  return out;
}

// The 16-bit samples of a WAVE file written by the engine.
inline std::vector<int16_t> WavSamples(const std::string& path) {
  Bytes b = testutil::ReadFile(path);
  std::vector<int16_t> s;
  for (size_t i = 44; i + 1 < b.size(); i += 2) s.push_back(static_cast<int16_t>(b[i] | b[i + 1] << 8));
  return s;
}

}  // namespace dvsmtest
