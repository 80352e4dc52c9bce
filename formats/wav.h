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
// Format tags that are not read, named in the refusal.
constexpr uint16_t Adpcm = 0x0002;
constexpr uint16_t IeeeFloat = 0x0003;
constexpr uint16_t ALaw = 0x0006;
constexpr uint16_t MuLaw = 0x0007;
constexpr uint16_t ImaAdpcm = 0x0011;
constexpr uint16_t Gsm610 = 0x0031;
constexpr uint16_t MpegLayer3 = 0x0055;
constexpr uint16_t Extensible = 0xFFFE;
constexpr uint16_t MaxBits = 16;      // wider samples are read as wide ones
constexpr uint16_t MaxWideBits = 32;  // and no wider than this

// The extension of a WAVE_FORMAT_EXTENSIBLE fmt body, behind its first 16 bytes.
constexpr uint32_t ExtBodySize = 40;
constexpr HeadField CbSize{16, 2};
constexpr HeadField ValidBits{18, 2};
constexpr HeadField ChannelMask{20, 4};
constexpr HeadField SubFormat{24, 16};  // a GUID whose first two bytes are a format tag
// The bytes of the sub-format GUID behind its tag, the same for every tag.
constexpr uint8_t SubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                       0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// RF64: "RF64" in place of "RIFF", and a ds64 chunk first that holds the
// 64-bit sizes of the RIFF and data chunks whose 32-bit fields are all ones.
constexpr HeadField Ds64RiffSize{0, 8};
constexpr HeadField Ds64DataSize{8, 8};
constexpr uint32_t Ds64Head = 16;

// A data size of all ones, as a recorder writes it before it knows the
// length: the data run to the end of the file.
constexpr uint32_t SizeToTheEnd = 0xFFFFFFFF;

// The header of an export: the RIFF head, the "fmt " chunk and the head of
// the "data" chunk, 44 bytes.
constexpr uint32_t Size = 44;
constexpr uint32_t FmtChunk = 12;
constexpr uint32_t FmtBody = FmtChunk + ChunkHead;
constexpr uint32_t DataChunk = FmtBody + FmtBodySize;
static_assert(DataChunk + ChunkHead == Size);

// What an export's header can describe: the RIFF size (the data and 36
// bytes) must fit its 32 bits, and the byte rate (the rate times the block
// align) must stay a positive 32-bit number.
constexpr int64_t MaxData = int64_t{0xFFFFFFFF} - (Size - ChunkHead);
constexpr int32_t MaxByteRate = 0x7FFFFFFF;
}  // namespace WavHeader

int16_t WavTstHead(FILE* file, SampleSpec* spec);
int32_t WavToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size);
int32_t WavFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf);
int32_t WavWrtHead(FILE* file, SampleSpec* inspec, SampleSpec* outspec);
int16_t WavFinish(FILE* file, SampleSpec* outspec);
// Body size of the first chunk with this id at or behind the current
// position, the file left at its body; 0 when there is none. Behind a chunk
// of odd size whose end holds no chunk id where the next byte does, the byte
// between is taken for the pad byte the RIFF rules ask for; afterOdd says
// that the file stands behind such a chunk already.
uint32_t SearchChunk(const char* id, FILE* file, bool afterOdd = false);
