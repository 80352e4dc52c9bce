// AIFF and AIFC reading (linear, floating point and G.711 samples); AIFF and
// AIFF-Cubase writing.
#pragma once

#include "base/sample.h"
#include "formats/headfield.h"

namespace AiffHeader {
// The FORM head at offset 0 and the head of every chunk (big-endian).
constexpr HeadField FormId{0, 4};    // "FORM", not examined on reading
constexpr HeadField FormSize{4, 4};  // the file length less these 8 bytes
constexpr HeadField FormType{8, 4};  // "AIFF" or "AIFC"
constexpr uint32_t FormHead = 12;
constexpr HeadField ChunkId{0, 4};
constexpr HeadField ChunkSize{4, 4};  // of the data behind the chunk head
constexpr uint32_t ChunkHead = 8;

// The data of the "COMM" chunk; an AIFC file's compression type follows.
constexpr uint32_t CommSize = 18;
constexpr uint32_t AifcCommRead = 38;  // an AIFC COMM chunk whose compression name has up to 15 characters
constexpr HeadField NumChannels{0, 2};
constexpr HeadField NumSampleFrames{2, 4};
constexpr HeadField SampleSize{6, 2};        // bits per sample
constexpr HeadField SampleRate{8, 10};       // 80-bit extended, in Hz
constexpr HeadField CompressionType{18, 4};  // AIFC only
constexpr uint32_t CompressionName = 22;     // AIFC only: a Pascal string, its length byte first
constexpr uint16_t MaxBits = 16;             // 9 to 16 bits sit in 16-bit containers, read by the format code
constexpr uint16_t MaxWideBits = 32;         // 17 to 32 bits are narrowed from 3- or 4-byte containers

// The head of the "SSND" chunk's data: the sound data begin offset bytes
// behind it.
constexpr uint32_t SsndFields = 8;
constexpr HeadField Offset{0, 4};
constexpr HeadField BlockSize{4, 4};

// The header of an export, 54 bytes: the FORM head, the "COMM" chunk and the
// head of the "SSND" chunk with its two fields.
constexpr uint32_t Size = 54;
constexpr uint32_t CommChunk = FormHead;
constexpr uint32_t CommData = CommChunk + ChunkHead;
constexpr uint32_t SsndChunk = CommData + CommSize;
constexpr uint32_t SsndData = SsndChunk + ChunkHead;
static_assert(SsndData + SsndFields == Size);

// What an export's header can describe: the FORM size (the SSND data and 46
// bytes) must fit its 32 bits; AIFF-Cubase's alignment bytes count as SSND
// data. Any rate fits the extended number.
constexpr int64_t MaxData = int64_t{0xFFFFFFFF} - (Size - ChunkHead);
constexpr uint32_t CubaseAlign = 512 - Size;
}  // namespace AiffHeader

int16_t AiffTstHead(FILE* file, SampleSpec* spec);
int32_t AiffToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size);
int32_t AiffFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf);
// outspec Typ 1 (TYP_CUBASE) writes the AIFF-Cubase variant, any other AIFF.
int32_t AiffWrtHead(FILE* file, SampleSpec* inspec, SampleSpec* outspec);
int16_t AiffFinish(FILE* file, SampleSpec* outspec);

// Size of the first 8-byte chunk header with this id found at any byte offset
// of the file (chunk-aligned or not), the file left just behind that header;
// 0 when there is none. In formats/chunkscan.cpp.
uint32_t SearchAifChunk(const char* id, FILE* file);
// The chunk with this id found by walking the chunk list from offset 12
// (each chunk's size and a pad byte behind an odd one), the file left just
// behind its header. Where the walk breaks (a size that runs past the end of
// the file) or ends without the chunk, SearchAifChunk decides, so a damaged
// file gives the same chunk as a byte-wise search of it. In
// formats/chunkscan.cpp.
uint32_t FindAifChunk(const char* id, FILE* file);

// The 80-bit extended number at ten as a floating value.
long double IEEE10Byte(const uint8_t* ten);
// value as an 80-bit extended number; bytes 2 to 9 of ten must be zero on
// entry. 0 is stored as ten zero bytes.
void IEEE8Byte(uint8_t* ten, double value);
