// Progress bar and stop signals.
#include "cli/progress.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

namespace cli {

volatile int StopSignal = 0;

namespace {
bool Shown = false;
int64_t Total = 0;
int64_t Done = 0;
int LastPermille = -1;

void Draw() {
  int permille = Total > 0 ? static_cast<int>(Done * 1000 / Total) : 0;
  if (permille > 1000) permille = 1000;
  if (permille == LastPermille) return;
  LastPermille = permille;
  constexpr int kWidth = 40;
  char bar[kWidth + 1];
  int filled = permille * kWidth / 1000;
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kWidth] = '\0';
  std::fprintf(stderr, "\r[%s] %3d.%d%%", bar, permille / 10, permille % 10);
  std::fflush(stderr);
}

void OnSignal(int sig) { StopSignal = sig; }

}  // namespace

void ProgressBegin(int64_t totalBytes, bool enabled) {
  Shown = enabled && ::isatty(STDERR_FILENO);
  Total = totalBytes;
  Done = 0;
  LastPermille = -1;
  if (Shown) Draw();
}

void ProgressEnd() {
  if (!Shown) return;
  Done = Total;
  Draw();
  std::fputc('\n', stderr);
  Shown = false;
}

int16_t ProgressCallback(int32_t count) {
  if (StopSignal) return 1;
  if (count > 0) Done += count;
  if (Shown) Draw();
  return 0;
}

int64_t PassBytes(const char* path, const SampleSpec& spec) {
  struct stat st;
  if (::stat(path, &st) != 0) return 0;
  int64_t bytes = st.st_size - spec.DataPos;
  if (spec.DataLen > 0 && spec.DataLen < bytes) bytes = spec.DataLen;
  if (bytes < 0) bytes = 0;
  return bytes * (spec.ExpFac > 0 ? spec.ExpFac : 1);
}

void InstallStopHandlers() {
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
  // A file size limit is a failed write like a full disk, not the end of the
  // process with a partial file left behind.
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace cli
