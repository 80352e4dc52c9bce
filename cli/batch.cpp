// sampleconv convert IN... DIR/: many imports into one folder. The files are
// converted by up to -j worker processes, each converting file after file as
// the parent hands it their indexes over a socket, so that a fault in one
// conversion (a crash, a signal) ends only its worker: the parent names its
// file as failed, removes the export's temporary file where it had a name,
// and starts another worker for the rest. The engine leaves nothing of one
// conversion to the next but its tables and its work buffer, which a worker
// reuses. Each worker has its next indexes waiting before it ends a file,
// and leaves its results in memory it shares with the parent, saying so only
// every few files: a wake-up of another process (a worker that sleeps for its
// next file, a parent that sleeps for results) is dear, in a virtual machine
// above all.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <new>
#include <string>
#include <unordered_map>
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

// A worker's result code for an existing OUT it left alone.
constexpr int kSkipped = 3;
// The indexes a worker holds at most (the one it converts and the next
// ones), and how many results it leaves before it tells the parent.
constexpr size_t kQueued = 8;
constexpr int kTellEvery = 4;
// A result not there yet.
constexpr int kPending = -1;

// What the workers and the parent share: whether files may still be started
// (a failure without --keep-going, a stop signal end that at once, also for
// the indexes a worker already holds), and the result of every file
// (kPending until its worker is done), which follow it.
struct Shared {
  std::atomic<int> stop{0};
  std::atomic<int>* Codes() { return reinterpret_cast<std::atomic<int>*>(this + 1); }
};

// OUT for IN: its name with the export type's extension in place of its own.
std::string OutName(const std::string& dir, const std::string& in, int16_t typ) {
  std::string name = NamePart(in);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  std::string ext = CnvFuncs[typ]->Ext;
  for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return dir + (dir.empty() || dir.back() == '/' ? "" : "/") + name + "." + ext;
}

struct Item {
  std::string in, out;
  bool outSeenAbsent = false;  // the folder had no file of out's name as the batch began
};

// Marks the items whose export's name the folder dir does not hold now, by
// one reading of the folder. A lookup of each name (where it is not there,
// on a file system that keeps no record of missing names such as tmpfs)
// takes the folder's lock, which the workers' links into it hold
// exclusively: the workers then wait on each other for most of a short file.
// Only names a lookup would find missing: none in a folder that cannot be
// searched, nor a name too long. Names are compared without regard to case,
// as a folder of a card's file system or a case-folding one compares them:
// a name found there under another case is an existing export (or the
// import itself), which the target's check must see. Where a name is not
// plain ASCII, whose folding the file system decides, nothing is marked.
void MarkAbsent(const std::string& dir, std::vector<Item>* items) {
  const auto folded = [](std::string name, bool* plain) {
    for (char& c : name) {
      if (static_cast<unsigned char>(c) >= 0x80) *plain = false;
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
  };
  DIR* folder = ::opendir(dir.c_str());
  if (!folder) return;
  std::unordered_map<std::string, Item*> wanted;
  if (::faccessat(::dirfd(folder), ".", X_OK, AT_EACCESS) == 0)
    for (Item& item : *items) {
      bool plain = true;
      std::string name = folded(NamePart(item.out), &plain);
      if (plain && name.size() <= NAME_MAX && item.out.size() < PATH_MAX) wanted.emplace(std::move(name), &item);
    }
  errno = 0;
  bool read = !wanted.empty();
  while (read) {
    const dirent* e = ::readdir(folder);
    if (!e) {
      read = errno == 0;
      break;
    }
    bool plain = true;
    const std::string name = folded(e->d_name, &plain);
    if (!plain) {
      read = false;
      break;
    }
    wanted.erase(name);
  }
  ::closedir(folder);
  if (read)
    for (auto& [name, item] : wanted) item->outSeenAbsent = true;
}

// What a worker tells the parent, one message each: the temporary name its
// export got (only where the file system has no nameless files), or that
// results wait in the shared memory.
struct Report {
  enum Kind : uint32_t { kTemp, kDone } kind;
  uint64_t dev, ino;  // the temporary file's
  char path[PATH_MAX];
};
constexpr size_t kReportHead = offsetof(Report, path);

void TellTemp(void* ctx, const std::string& path, int fd) {
  Report r{};
  r.kind = Report::kTemp;
  struct stat st;
  if (path.size() >= sizeof r.path || ::fstat(fd, &st) != 0) return;
  r.dev = st.st_dev;
  r.ino = st.st_ino;
  std::memcpy(r.path, path.c_str(), path.size() + 1);
  // A parent that is gone cannot clean up either: nothing to do then.
  while (::send(*static_cast<int*>(ctx), &r, kReportHead + path.size() + 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

int ConvertItem(const ConvertOptions& o, const Item& item) {
  int code = EXIT_FAILED;
  try {
    Outcome outcome;
    code = ConvertOne(o, item.in, item.out, false, &outcome);
    if (outcome == Outcome::Skipped) code = kSkipped;
  } catch (const UsageError& e) {
    // Options that do not fit this import (a format its type lacks).
    Fail(item.in, e.message);
    code = EXIT_FAILED;
  } catch (...) {
    Fail(item.in, Message(RC_NO_MEMORY));
  }
  std::fflush(nullptr);
  return code;
}

// A worker: converts the file of every index that comes, leaving each result
// in the shared memory, until the parent shuts its side, a stop signal came
// or no more files may be started; the indexes it holds then stay unstarted.
[[noreturn]] void WorkerMain(const ConvertOptions& options, const std::vector<Item>& items, int sock, int jobs,
                             Shared* shared) {
  // The other workers keep the other CPUs busy: a long filter's threads
  // would only take turns with them.
  ShareWorkThreads(jobs);
  ConvertOptions o = options;
  o.tempNamed = TellTemp;
  o.tempCtx = &sock;
  int untold = 0;  // results the parent was not told of
  auto tell = [&] {
    Report r{};
    r.kind = Report::kDone;
    while (::send(sock, &r, kReportHead, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
    untold = 0;
  };
  uint32_t got[kQueued];  // the indexes of the last message
  size_t taken = 0, held = 0;
  for (;;) {
    if (taken == held) {
      taken = held = 0;
      ssize_t n = ::recv(sock, got, sizeof got, MSG_DONTWAIT);
      if (n < 0 && errno == EAGAIN) {
        // Nothing waiting: the parent hears of the results before this
        // worker sleeps for more.
        if (untold) tell();
        n = ::recv(sock, got, sizeof got, 0);
      }
      if (n < 0 && errno == EINTR && !StopSignal) continue;
      if (n <= 0 || n % sizeof got[0] != 0) break;
      held = static_cast<size_t>(n) / sizeof got[0];
    }
    const uint32_t index = got[taken++];
    if (StopSignal || shared->stop.load() || index >= items.size()) break;
    o.outSeenAbsent = items[index].outSeenAbsent;
    const int code = ConvertItem(o, items[index]);
    if (code != 0 && code != kSkipped && !o.keepGoing) shared->stop = 1;
    shared->Codes()[index] = code;
    if (++untold >= kTellEvery) tell();
  }
  if (untold) tell();
  ::_exit(0);
}

struct Worker {
  pid_t pid = -1;
  int sock = -1;              // -1: none runs in this place
  std::deque<uint32_t> held;  // the indexes sent whose results are not taken, the first being converted
  bool shut = false;          // it was told that no more come
  std::string temp;           // its last export's temporary name, if any
  uint64_t dev = 0, ino = 0;
};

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

  MarkAbsent(dir, &items);

  const int jobs = o.jobs > 0 ? o.jobs : UsableCpus();
  InstallStopHandlers();
  const bool counter = !Quiet && ::isatty(STDERR_FILENO);
  size_t next = 0;                // the next index never sent
  std::deque<uint32_t> returned;  // sent to a worker that died before it started them
  size_t resolved = 0;            // items converted, skipped or failed
  bool stop = failed > 0 && !o.keepGoing;
  const size_t sharedBytes = sizeof(Shared) + sizeof(std::atomic<int>) * items.size();
  void* page = ::mmap(nullptr, sharedBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) {
    Fail(dir, Message(RC_NO_MEMORY));
    return EXIT_FAILED;
  }
  Shared* shared = new (page) Shared;
  for (size_t i = 0; i < items.size(); ++i) new (&shared->Codes()[i]) std::atomic<int>(kPending);
  if (stop) shared->stop = 1;

  auto account = [&](size_t index, int code) {
    ++resolved;
    // A conversion that a signal ended has said nothing of it itself.
    if (code > 128) {
      const int sig = code - 128;
      Fail(items[index].in,
           "its conversion was ended by signal " + std::to_string(sig) + " (" + std::string(::strsignal(sig)) + ")");
    }
    if (code == 0) {
      ++converted;
    } else if (code == kSkipped) {
      ++skipped;
    } else {
      ++failed;
      if (!o.keepGoing) stop = true;
    }
    if (stop) shared->stop = 1;
    if (counter) {
      std::fprintf(stderr, "\r[%d/%zu]", converted + skipped + failed, items.size());
      std::fflush(stderr);
    }
  };

  std::vector<Worker> workers(std::min(static_cast<size_t>(jobs), items.size()));
  auto more = [&] { return (!returned.empty() || next < items.size()) && !stop && !StopSignal; };
  auto take = [&] {
    if (returned.empty()) return static_cast<uint32_t>(next++);
    const uint32_t index = returned.front();
    returned.pop_front();
    return index;
  };
  // Indexes for w up to what it holds, or word that none come.
  auto handOut = [&](Worker& w) {
    // Fewer near the end, so that no worker holds files the others could
    // convert meanwhile.
    const size_t left = returned.size() + (items.size() - next);
    const size_t depth = std::clamp<size_t>(left / workers.size(), 1, kQueued);
    // In one message: every send wakes the worker's side.
    uint32_t sent[kQueued];
    size_t count = 0;
    while (w.held.size() + count < depth && more()) sent[count++] = take();
    if (count > 0) {
      const ssize_t bytes = static_cast<ssize_t>(count * sizeof sent[0]);
      if (::send(w.sock, sent, static_cast<size_t>(bytes), MSG_NOSIGNAL) == bytes) {
        w.held.insert(w.held.end(), sent, sent + count);
      } else {
        // A worker that cannot be reached is ending: its end is seen below.
        returned.insert(returned.begin(), sent, sent + count);
      }
    }
    if (w.held.empty() && !w.shut) {
      ::shutdown(w.sock, SHUT_WR);
      w.shut = true;
    }
  };
  auto start = [&](Worker& w) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return false;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(sv[0]);
      for (const Worker& other : workers)
        if (other.sock >= 0) ::close(other.sock);
      WorkerMain(o, items, sv[1], jobs, shared);
    }
    ::close(sv[1]);
    if (pid < 0) {
      ::close(sv[0]);
      return false;
    }
    w = Worker{};
    w.pid = pid;
    w.sock = sv[0];
    handOut(w);
    return true;
  };
  auto alive = [&] {
    return std::count_if(workers.begin(), workers.end(), [](const Worker& w) { return w.sock >= 0; });
  };
  // No process to be had while none runs: the next file cannot be converted.
  auto startOrFail = [&](Worker& w) {
    while (more() && !start(w)) {
      if (alive() > 0) return;
      const uint32_t index = take();
      Fail(items[index].in, "cannot start a process for it");
      ++failed;
      ++resolved;
      if (!o.keepGoing) stop = true;
    }
  };
  // The results w has left.
  auto collect = [&](Worker& w) {
    while (!w.held.empty()) {
      const int code = shared->Codes()[w.held.front()].load();
      if (code == kPending) break;
      account(w.held.front(), code);
      w.held.pop_front();
    }
  };
  // A worker's socket ended: it is gone. The file it converted went with it,
  // unless it left between files; the others it held were not started.
  auto ended = [&](Worker& w) {
    int status = 0;
    while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(w.sock);
    w.sock = -1;
    collect(w);
    const bool left = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!w.held.empty() && !left) {
      // Only a file that still is the one named: an earlier file's name was
      // taken by its export or removed with it.
      if (!w.temp.empty()) {
        struct stat there;
        if (::lstat(w.temp.c_str(), &there) == 0 && there.st_dev == w.dev && there.st_ino == w.ino)
          ::unlink(w.temp.c_str());
      }
      account(w.held.front(), WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status));
      w.held.pop_front();
    }
    returned.insert(returned.begin(), w.held.begin(), w.held.end());
    w.held.clear();
    startOrFail(w);
  };

  for (Worker& w : workers) startOrFail(w);
  bool forwarded = false;
  std::vector<pollfd> fds;
  std::vector<Worker*> polled;
  while (alive() > 0) {
    if (StopSignal && !forwarded) {
      // A signal to this process alone (not to the terminal's group) reaches
      // the conversions too, which then drop their unfinished exports.
      shared->stop = 1;
      for (const Worker& w : workers)
        if (w.sock >= 0) ::kill(w.pid, StopSignal);
      forwarded = true;
    }
    fds.clear();
    polled.clear();
    for (Worker& w : workers)
      if (w.sock >= 0) {
        fds.push_back({w.sock, POLLIN, 0});
        polled.push_back(&w);
      }
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      Worker& w = *polled[i];
      Report r;
      const ssize_t n = ::recv(w.sock, &r, sizeof r, 0);
      // A worker that died with indexes unread says so first; what it had
      // sent (its export's temporary name) is still to be read.
      if (n < 0 && (errno == EINTR || errno == ECONNRESET)) continue;
      if (n < static_cast<ssize_t>(kReportHead)) {
        ended(w);
        continue;
      }
      if (r.kind == Report::kTemp) {
        r.path[sizeof r.path - 1] = '\0';
        w.temp = r.path;
        w.dev = r.dev;
        w.ino = r.ino;
        continue;
      }
      collect(w);
      if (!w.shut) handOut(w);
    }
  }
  ::munmap(page, sharedBytes);
  if (counter) std::fputc('\n', stderr);
  const size_t notStarted = items.size() - resolved;
  if (!Quiet || failed) {
    std::fprintf(stderr, "sampleconv: %d converted, %d skipped, %d failed", converted, skipped, failed);
    if (notStarted) std::fprintf(stderr, ", %zu not started", notStarted);
    std::fputc('\n', stderr);
  }
  if (StopSignal) return 128 + StopSignal;
  return failed ? EXIT_FAILED : EXIT_OK;
}

}  // namespace cli
