// The progress bar on stderr and the callback the engine calls per block.
#pragma once

#include <cstdint>
#include <string>

#include "base/sample.h"

namespace cli {

// Starts a bar over total standard-stream bytes (all passes together) for
// the file named; shown only when enabled and stderr is a terminal.
void ProgressBegin(int64_t totalBytes, bool enabled, const std::string& file);
// The pass the bar is in now ("analysing", "converting").
void ProgressPass(const char* pass);
void ProgressEnd();
// The engine's callback: advances the bar; answers non-zero once a signal
// asked the process to stop.
int16_t ProgressCallback(void* ctx, int32_t count);
// Standard-stream bytes one pass over the import delivers, estimated from the
// file size and the description.
int64_t PassBytes(const char* path, const SampleSpec& spec);

// Set by the signal handler.
extern volatile int StopSignal;
void InstallStopHandlers();

}  // namespace cli
