// Containers of other kinds that no row reads (compressed audio and the newer
// containers): told apart from headerless data, so that Raw does not take
// their bytes for samples.
#pragma once

#include <cstdio>

// Whether the open file (at offset 0; left anywhere) is such a container. If
// it is, the reason names it ("FLAC (compressed); no type here reads it")
// and is recorded for RefusalReason().
bool ForeignContainer(FILE* file);
