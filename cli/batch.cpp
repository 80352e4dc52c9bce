// sampleconv convert IN... DIR/: many imports into one folder. Each file is
// converted in a process of its own (the engine converts one file at a time),
// at most -j at once, so that nothing of one file's conversion can touch
// another's.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/cpu.h"
#include "cli/cli.h"
#include "cli/convert.h"
#include "cli/numbers.h"
#include "cli/pipes.h"
#include "cli/progress.h"
#include "dsp/workers.h"
#include "engine/engine.h"
#include "front/paths.h"

namespace cli {

namespace {

// A child's exit status for an existing OUT it left alone.
constexpr int kChildSkipped = 3;

// OUT for IN: its name with the export type's extension in place of its own.
std::string OutName(const std::string& dir, const std::string& in, int16_t typ) {
  std::string name = NamePart(in);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  std::string ext = CnvFuncs[typ]->Ext;
  for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return dir + (dir.empty() || dir.back() == '/' ? "" : "/") + name + "." + ext;
}

}  // namespace

int ConvertBatch(const ConvertOptions& o) {
  std::vector<std::string> ins(o.files.begin(), o.files.end() - 1);
  const std::string dir = o.files.back();
  if (o.type.empty()) throw UsageError{"a batch needs the export type: give -t TYPE"};
  const int16_t typ = ParseType(o.type);
  for (const std::string& in : ins)
    if (IsStdio(in)) throw UsageError{"standard input cannot be one of a batch"};
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw UsageError{dir + " is not a folder"};

  // The same partition on every machine, whatever order its shell sorted
  // the names in: by bytes.
  std::sort(ins.begin(), ins.end());
  if (!o.shard.empty()) {
    const size_t slash = o.shard.find('/');
    if (slash == std::string::npos) throw UsageError{"--shard wants K/N, for example --shard 2/8"};
    const int64_t n = ParseWhole(o.shard.substr(slash + 1), "--shard N", 1, 1000000);
    const int64_t k = ParseWhole(o.shard.substr(0, slash), "--shard K", 1, n);
    std::vector<std::string> mine;
    for (size_t i = 0; i < ins.size(); ++i)
      if (static_cast<int64_t>(i % static_cast<size_t>(n)) == k - 1) mine.push_back(ins[i]);
    ins.swap(mine);
  }

  struct Item {
    std::string in, out;
  };
  std::vector<Item> items;
  std::map<std::string, std::string> taken;  // OUT -> the IN it is for
  int failed = 0, skipped = 0, converted = 0;
  for (const std::string& in : ins) {
    const std::string out = OutName(dir, in, typ);
    auto [at, fresh] = taken.emplace(out, in);
    if (!fresh) {
      // Two imports, one name: neither may take the other's export.
      Fail(in, "its export " + out + " would also be that of " + at->second + "; not converted");
      ++failed;
      continue;
    }
    items.push_back({in, out});
  }

  const int jobs = o.jobs > 0 ? o.jobs : UsableCpus();
  InstallStopHandlers();
  const bool counter = !Quiet && ::isatty(STDERR_FILENO);
  std::map<pid_t, size_t> running;
  size_t next = 0;
  bool stop = failed > 0 && !o.keepGoing;
  auto reap = [&](bool block) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, block ? 0 : WNOHANG);
    if (pid <= 0) return false;
    const auto it = running.find(pid);
    if (it == running.end()) return true;
    const size_t index = it->second;
    running.erase(it);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // A conversion that a signal ended has said nothing of it itself.
    if (code > 128) {
      const int sig = code - 128;
      Fail(items[index].in,
           "its conversion was ended by signal " + std::to_string(sig) + " (" + std::string(::strsignal(sig)) + ")");
    }
    if (code == 0) {
      ++converted;
    } else if (code == kChildSkipped) {
      ++skipped;
    } else {
      ++failed;
      if (!o.keepGoing) stop = true;
    }
    if (counter) {
      std::fprintf(stderr, "\r[%d/%zu]", converted + skipped + failed, items.size());
      std::fflush(stderr);
    }
    return true;
  };
  bool forwarded = false;
  while ((next < items.size() && !stop && !StopSignal) || !running.empty()) {
    if (StopSignal && !forwarded) {
      // A signal to this process alone (not to the terminal's group) reaches
      // the conversions too, which then drop their unfinished exports.
      for (const auto& [pid, index] : running) ::kill(pid, StopSignal);
      forwarded = true;
    }
    if (next < items.size() && !stop && !StopSignal && static_cast<int>(running.size()) < jobs) {
      std::fflush(nullptr);
      const pid_t pid = ::fork();
      if (pid == 0) {
        // The other conversions keep the other CPUs busy: a long filter's
        // threads would only take turns with them.
        ShareWorkThreads(jobs);
        int code = EXIT_FAILED;
        try {
          Outcome outcome;
          code = ConvertOne(o, items[next].in, items[next].out, false, &outcome);
          if (outcome == Outcome::Skipped) code = kChildSkipped;
        } catch (const UsageError& e) {
          // Options that do not fit this import (a format its type lacks).
          Fail(items[next].in, e.message);
          code = EXIT_FAILED;
        } catch (...) {
          Fail(items[next].in, Message(RC_NO_MEMORY));
        }
        std::fflush(nullptr);
        ::_exit(code);
      }
      if (pid < 0) {
        // No process to be had now: wait for one to end, or give up.
        if (running.empty()) {
          Fail(items[next].in, "cannot start a process for it");
          ++failed;
          ++next;
          if (!o.keepGoing) stop = true;
        } else {
          reap(true);
        }
        continue;
      }
      running.emplace(pid, next++);
      continue;
    }
    if (!reap(true) && errno != EINTR) break;
  }
  if (counter) std::fputc('\n', stderr);
  const size_t notStarted = items.size() - next;
  if (!Quiet || failed) {
    std::fprintf(stderr, "sampleconv: %d converted, %d skipped, %d failed", converted, skipped, failed);
    if (notStarted) std::fprintf(stderr, ", %zu not started", notStarted);
    std::fputc('\n', stderr);
  }
  if (StopSignal) return 128 + StopSignal;
  return failed ? EXIT_FAILED : EXIT_OK;
}

}  // namespace cli
