// WAVE: RIFF "WAVE" files with PCM data.
#pragma once

#include "base/sample.h"
#include "formats/headfield.h"

namespace WavHeader {
// The RIFF head at offset 0 and the head of every chunk (little-endian).
constexpr HeadField RiffId{0, 4};    // "RIFF"
constexpr HeadField RiffSize{4, 4};  // the file length less these 8 bytes
constexpr HeadField FormType{8, 4};  // "WAVE"
constexpr HeadField ChunkId{0, 4};
constexpr HeadField ChunkSize{4, 4};  // of the body behind the chunk head
constexpr uint32_t ChunkHead = 8;

// The first 16 bytes of the "fmt " chunk body.
constexpr uint32_t FmtBodySize = 16;
constexpr HeadField FormatTag{0, 2};  // PCM: 1
constexpr HeadField Channels{2, 2};
constexpr HeadField SamplesPerSec{4, 4};
constexpr HeadField AvgBytesPerSec{8, 4};
constexpr HeadField BlockAlign{12, 2};
constexpr HeadField BitsPerSample{14, 2};
constexpr uint16_t Pcm = 1;

// The header of an export: the RIFF head, the "fmt " chunk and the head of
// the "data" chunk, 44 bytes.
constexpr uint32_t Size = 44;
constexpr uint32_t FmtChunk = 12;
constexpr uint32_t FmtBody = FmtChunk + ChunkHead;
constexpr uint32_t DataChunk = FmtBody + FmtBodySize;
static_assert(DataChunk + ChunkHead == Size);
}  // namespace WavHeader

int16_t WavTstHead(FILE* file, SampleSpec* spec);
int32_t WavToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size);
int32_t WavFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf);
int32_t WavWrtHead(FILE* file, SampleSpec* inspec, SampleSpec* outspec);
int16_t WavFinish(FILE* file, SampleSpec* outspec);
// Body size of the first chunk with this id at or behind the current
// position, the file left at its body; 0 when there is none.
uint32_t SearchChunk(const char* id, FILE* file);
