// Progress bar and stop signals.
#include "cli/progress.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace cli {

volatile int StopSignal = 0;

namespace {
bool Shown = false;
int64_t Total = 0;
int64_t Done = 0;
int LastPermille = -1;
std::string File;
const char* Pass = "";
std::chrono::steady_clock::time_point Started;

// "file: pass [####....]  42.0%  0:07 left", the time left from the pace so far.
void Draw() {
  int permille = Total > 0 ? static_cast<int>(Done * 1000 / Total) : 0;
  if (permille > 1000) permille = 1000;
  if (permille == LastPermille) return;
  LastPermille = permille;
  constexpr int kWidth = 30;
  char bar[kWidth + 1];
  int filled = permille * kWidth / 1000;
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kWidth] = '\0';
  char left[32] = "";
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
  if (Done > 0 && Done < Total && elapsed > 0.5) {
    const auto secs =
        static_cast<long long>(elapsed * static_cast<double>(Total - Done) / static_cast<double>(Done) + 0.5);
    std::snprintf(left, sizeof left, "  %lld:%02lld left", secs / 60, secs % 60);
  }
  // The name is cut from the left so that the line fits a narrow terminal.
  std::string name = File;
  if (name.size() > 30) name = "..." + name.substr(name.size() - 27);
  std::fprintf(stderr, "\r%s: %-10s [%s] %3d.%d%%%-14s", name.c_str(), Pass, bar, permille / 10, permille % 10, left);
  std::fflush(stderr);
}

void OnSignal(int sig) { StopSignal = sig; }

}  // namespace

void ProgressBegin(int64_t totalBytes, bool enabled, const std::string& file) {
  Shown = enabled && ::isatty(STDERR_FILENO);
  File = file;
  Pass = "";
  Started = std::chrono::steady_clock::now();
  Total = totalBytes;
  Done = 0;
  LastPermille = -1;
  if (Shown) Draw();
}

void ProgressPass(const char* pass) {
  Pass = pass;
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

int16_t ProgressCallback(void* /*ctx*/, int32_t count) {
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
  if (spec.Wide.Kind == WIDE_NONE && spec.ExpFac <= 0) return bytes;
  return StdBytesOf(spec, bytes);
}

void InstallStopHandlers() {
  // Once a process: a batch's worker comes here for every file.
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
  // A file size limit is a failed write like a full disk, not the end of the
  // process with a partial file left behind.
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace cli
