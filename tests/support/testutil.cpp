/*
 * Builds sample files byte by byte, runs them through the engine or the sampleconv program and
 * hands the results back for tests to compare. The conversion helpers share one path: GetInfo
 * identifies the import, a WorkBuffer is attached to its spec, Convert writes the export and
 * CleanUpExport removes what a failure left. That order matters, and the WorkBuffer has to outlive
 * the use of the spec. Outside decoders run through the shell with quoted paths and leave their
 * output in a TempDir that goes away once it is read.
 */
#include "tests/support/testutil.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "base/refusal.h"
#include "formats/aiff.h"
#include "formats/wav.h"
#include "front/rawformat.h"
#include "front/workbuf.h"

namespace testutil {

// An empty TMPDIR counts as unset. With kEveryone, a base that OthersCanReach rejects is replaced
// by /tmp, so that a process of another user can get at the files.
TempDir::TempDir(Reach reach) {
  const char* env = std::getenv("TMPDIR");
  std::string base = env && *env ? env : "/tmp";
  if (reach == kEveryone && !OthersCanReach(base)) base = "/tmp";
  std::string tmpl = base + "/sampletest.XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy of
  // the template.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
  // mkdtemp makes the folder with mode 0700, which would shut other users out.
  if (reach == kEveryone) ::chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
  // With an error_code, remove_all reports a failure instead of throwing, which in a destructor
  // would end the program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const Bytes& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

// A file that cannot be opened gives the same empty result as an empty file; FileExists tells the
// two apart.
Bytes ReadFile(const std::string& path) {
  Bytes data;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return data;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
  std::fclose(f);
  return data;
}

// lstat does not follow links, so a symlink counts as existing even when its target is gone.
bool FileExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Removes the export after the three codes tested here; any other code leaves it in place. The
// check for a regular file keeps /dev/null, which the large tests export to, and a symlink at that
// name from being removed.
void CleanUpExport(SampleSpec* spec, const std::string& out, int16_t rc) {
  CleanUp(spec, rc);
  struct stat st;
  if ((rc == RC_WRITE_FAILED || rc == RC_EXPORT_CANCELLED || rc == RC_NO_IMPORT) && ::lstat(out.c_str(), &st) == 0 &&
      S_ISREG(st.st_mode))
    std::remove(out.c_str());
}

// Walks up from the folder that holds path to the root and wants the search bit for others on
// each: for /a/b/c it looks at /a/b, /a and /. A folder that cannot be examined counts as closed.
bool OthersCanReach(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) return false;
  for (p = p.parent_path(); !p.empty(); p = p.parent_path()) {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
    // The parent of the root is the root itself, so without this break the loop would not end.
    if (p == p.root_path()) break;
  }
  return true;
}

// copy_file takes over the mode of the source, hence the chmod to 0755 afterwards. Other users get
// to the copy only if dir was made with kEveryone. Sources with the same file name replace each
// other.
std::string CopyForEveryone(const TempDir& dir, const std::string& path) {
  const std::string copy = dir.file(std::filesystem::path(path).filename());
  std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
  ::chmod(copy.c_str(), 0755);
  return copy;
}

// Waits up to kPatienceMs for path to appear and returns whether it did. A stopFd that becomes
// readable ends the wait early; a negative one is left out of the poll.
bool WaitForFile(const std::string& path, int stopFd) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0) return false;
  const std::string dir = std::filesystem::path(path).parent_path();
  // Watched before the first look, so that no creation falls between them.
  const bool watching = ::inotify_add_watch(watch, dir.empty() ? "." : dir.c_str(), IN_CREATE | IN_MOVED_TO) >= 0;
  bool found = false;
  while (watching && !(found = FileExists(path))) {
    // Worked out anew on each turn, since other files made in the folder wake the poll too and
    // must not extend the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fds[2] = {{watch, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int n = ::poll(fds, stopFd >= 0 ? 2 : 1, static_cast<int>(left.count()));
    if (n < 0 && errno != EINTR) break;
    if (n > 0 && fds[1].revents) {
      // The process behind stopFd may have made the file just before it ended, so one last look
      // decides.
      found = FileExists(path);
      break;
    }
    // Empties the queue, or the next poll would return at once. The events themselves are ignored,
    // as FileExists gives the answer; the non-blocking descriptor ends the loop when nothing is
    // left.
    char events[4096];
    while (::read(watch, events, sizeof events) > 0) {
    }
  }
  ::close(watch);
  return found;
}

// The descriptor becomes readable when the process ends, which is what WaitForFile needs as its
// stopFd. On failure it is -1, and the wait then runs without that early end.
int PidFd(int pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Starts sampleconv with the fault shim preloaded and returns once the shim has made the pause
// file at the first write to a regular file, the child has ended or the time is up. Removing the
// pause file lets the child go on. The child is not reaped here.
HeldConverter StartHeldAtFirstWrite(const std::vector<std::string>& args, const std::string& pause,
                                    const std::string& errFile) {
  std::vector<std::string> env;
  // AddressSanitizer refuses to start when another library is preloaded ahead of its runtime,
  // unless this option is set. Inherited options stay in front: detect_leaks=0 becomes
  // detect_leaks=0:verify_asan_link_order=0.
  std::string asan = "verify_asan_link_order=0";
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    // An inherited LD_PRELOAD or FAULT_ variable is dropped, so that the pause set below is the
    // one fault the child sees.
    if (var.rfind("ASAN_OPTIONS=", 0) == 0)
      asan = var.substr(13) + ":" + asan;
    else if (var.rfind("LD_PRELOAD=", 0) != 0 && var.rfind("FAULT_", 0) != 0)
      env.push_back(var);
  }
  env.push_back("ASAN_OPTIONS=" + asan);
  env.push_back(std::string("LD_PRELOAD=") + FAULTSHIM_PATH);
  env.push_back("FAULT_PAUSE_FILE=" + pause);
  std::vector<std::string> argv = {SAMPLECONV_PRELOADABLE_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  // These point into the strings of argv and env, which must not change from here on. They are
  // built before the fork because allocating in the child of a threaded process can deadlock.
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  for (auto& e : env) cenv.push_back(e.data());
  cargv.push_back(nullptr);
  cenv.push_back(nullptr);
  HeldConverter c;
  c.pid = ::fork();
  if (c.pid == 0) {
    if (!errFile.empty()) {
      // The descriptor itself closes at execve, but the copy that dup2 makes does not inherit the
      // flag, so stderr stays redirected.
      const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) ::_exit(127);
    }
    ::execve(cargv[0], cargv.data(), cenv.data());
    ::_exit(127);
  }
  if (c.pid < 0) return c;
  // Lets a child that fails before its first write end the wait at once instead of after the full
  // patience.
  const int ended = PidFd(c.pid);
  c.held = WaitForFile(pause, ended);
  if (ended >= 0) ::close(ended);
  return c;
}

// Low byte first: 0x1234 is appended as 34 12.
void AppendLE16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void AppendLE32(Bytes& b, uint32_t v) {
  AppendLE16(b, static_cast<uint16_t>(v));
  AppendLE16(b, static_cast<uint16_t>(v >> 16));
}
void AppendBE16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
// High half first, so 0x12345678 is appended as 12 34 56 78.
void AppendBE32(Bytes& b, uint32_t v) {
  AppendBE16(b, static_cast<uint16_t>(v >> 16));
  AppendBE16(b, static_cast<uint16_t>(v));
}
void AppendStr(Bytes& b, const char* s) {
  while (*s) b.push_back(static_cast<uint8_t>(*s++));
}

namespace {
// Lengthens b with zeros to the end of the field and never shortens it, so fields may be set in
// any order. The result is the start of the buffer, because the Put functions add the field's
// offset themselves. It holds only until b grows again.
uint8_t* Grown(Bytes& b, HeadField f) {
  if (b.size() < f.end()) b.resize(f.end(), 0);
  return b.data();
}
}  // namespace

uint8_t* Grow(Bytes& b, HeadField f) { return Grown(b, f) + f.at; }

void Set8(Bytes& b, HeadField f, uint8_t v) { Put8(Grown(b, f), f, v); }
void SetBE16(Bytes& b, HeadField f, uint16_t v) { PutBE16(Grown(b, f), f, v); }
void SetBE32(Bytes& b, HeadField f, uint32_t v) { PutBE32(Grown(b, f), f, v); }
void SetLE16(Bytes& b, HeadField f, uint16_t v) { PutLE16(Grown(b, f), f, v); }
void SetLE32(Bytes& b, HeadField f, uint32_t v) { PutLE32(Grown(b, f), f, v); }
// Writes no terminating null, and a text shorter than its field leaves the remaining bytes as they
// were.
void SetText(Bytes& b, HeadField f, const char* s) {
  const size_t n = std::strlen(s);
  if (n > f.size) throw std::logic_error(std::string("text longer than its field: ") + s);
  std::memcpy(Grown(b, f) + f.at, s, n);
}

// A buffer that ends before the field reads as 0 instead of past its end, so a truncated file and
// a stored 0 look alike.
uint16_t FieldBE16(const Bytes& b, HeadField f) { return b.size() < f.end() ? 0 : GetBE16(b.data(), f); }
uint32_t FieldBE32(const Bytes& b, HeadField f) { return b.size() < f.end() ? 0 : GetBE32(b.data(), f); }
uint32_t FieldLE32(const Bytes& b, HeadField f) { return b.size() < f.end() ? 0 : GetLE32(b.data(), f); }

// The fmt fields are placed from the start of the chunk's body, hence the separate buffer. The
// layout comes to 12 + 24 + 8 = 44 bytes before the data; the large-file tests patch the sizes at
// bytes 4 and 40 directly and rely on it.
Bytes MakeWav(int channels, int bits, uint32_t rate, const Bytes& data) {
  using namespace WavHeader;
  // For 16-bit stereo at 44100 Hz this is 2, giving a block of 4 bytes and 176400 bytes per
  // second.
  const uint32_t bps = static_cast<uint32_t>(bits / 8);
  Bytes fmt;
  SetLE16(fmt, FormatTag, Pcm);
  SetLE16(fmt, Channels, static_cast<uint16_t>(channels));
  SetLE32(fmt, SamplesPerSec, rate);
  SetLE32(fmt, AvgBytesPerSec, rate * static_cast<uint32_t>(channels) * bps);
  SetLE16(fmt, BlockAlign, static_cast<uint16_t>(static_cast<uint32_t>(channels) * bps));
  SetLE16(fmt, BitsPerSample, static_cast<uint16_t>(bits));
  Bytes b;
  SetText(b, RiffId, "RIFF");
  // The RIFF size does not count its own id and size field.
  SetLE32(b, RiffSize, static_cast<uint32_t>(Size - ChunkHead + data.size()));
  SetText(b, FormType, "WAVE");
  AppendChunkLE(b, "fmt ", fmt);
  AppendChunkLE(b, "data", data);
  return b;
}

void AppendChunkLE(Bytes& b, const char* id, const Bytes& body) {
  Bytes head;
  SetText(head, WavHeader::ChunkId, id);
  SetLE32(head, WavHeader::ChunkSize, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), head.begin(), head.end());
  b.insert(b.end(), body.begin(), body.end());
}

void AppendChunkBE(Bytes& b, const char* id, const Bytes& body) {
  Bytes head;
  SetText(head, AiffHeader::ChunkId, id);
  SetBE32(head, AiffHeader::ChunkSize, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), head.begin(), head.end());
  b.insert(b.end(), body.begin(), body.end());
}

// The cast keeps the bit pattern, so -2 is stored as FE FF.
Bytes Pcm16LE(const std::vector<int16_t>& samples) {
  Bytes b;
  for (int16_t s : samples) AppendLE16(b, static_cast<uint16_t>(s));
  return b;
}

WorkBuffer::WorkBuffer() : storage_(BUF_SIZE + BUF_HEADROOM, 0) {}

void WorkBuffer::Attach(SampleSpec* spec, int32_t bufSize) { AttachWorkBuffer(spec, buf(), bufSize); }

// Returns RC_UNSUPPORTED as it is, -1 for any other failure to identify the import, and otherwise
// the result of Convert. A null modpar means no changes, and a freq of 0 keeps the import's rate.
int16_t ConvertFile(const std::string& in, const std::string& out, int16_t typ, uint16_t fmt, const ModParams* modpar,
                    int32_t freq) {
  SampleSpec spec{};
  int16_t rc = GetInfo(in.c_str(), &spec);
  if (rc != RC_OK_IDENT) return rc == RC_UNSUPPORTED ? rc : int16_t{-1};
  WorkBuffer wb;
  wb.Attach(&spec);
  SampleSpec outspec{};
  outspec.Typ = typ;
  outspec.Fmt = fmt;
  outspec.Freq = freq ? freq : spec.Freq;
  ModParams none{};
  int16_t result = Convert(in.c_str(), &spec, modpar ? modpar : &none, out.c_str(), &outspec, nullptr);
  CleanUpExport(&spec, out, result);
  return result;
}

// Gives the exit status, or -1 when no child could be made or a signal ended the shell.
int Run(const std::string& command) {
  int status = std::system(command.c_str());
  if (status == -1) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Collects standard output alone and drops the exit status. A command whose errors or status
// matter has to add 2>&1 or echo $? itself.
std::string Capture(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
  ::pclose(p);
  return out;
}

bool HaveTool(const std::string& name) { return Run("command -v " + Quote(name) + " >/dev/null 2>&1") == 0; }

// Inside single quotes the shell leaves everything but the quote alone, so each quote closes the
// string, adds an escaped one and reopens it: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

}  // namespace testutil

namespace testutil {

void SetRawFormat(SampleSpec* spec, uint16_t fmt, int32_t freq) { DefineRawFormat(spec, fmt, freq); }

// Works only for a file that GetInfo takes for raw data; one recognised as another type gives -1,
// since its own header would then set the format.
int16_t ConvertRawFile(const std::string& in, uint16_t fmt, int32_t freq, const std::string& out, int16_t typ,
                       uint16_t outFmt) {
  SampleSpec spec{};
  if (GetInfo(in.c_str(), &spec) != RC_OK_IDENT || spec.Typ != TYP_RAW) return -1;
  SetRawFormat(&spec, fmt, freq);
  WorkBuffer wb;
  wb.Attach(&spec);
  SampleSpec outspec{};
  outspec.Typ = typ;
  outspec.Fmt = outFmt;
  outspec.Freq = freq;
  ModParams none{};
  int16_t result = Convert(in.c_str(), &spec, &none, out.c_str(), &outspec, nullptr);
  CleanUpExport(&spec, out, result);
  return result;
}

}  // namespace testutil

namespace testutil {

// Calls the type's decoder directly, without Convert. An unidentified file gives an empty result,
// and a decoding error ends it early. The spec handed out must not be used for its Buf, whose
// WorkBuffer is gone by then.
std::vector<int16_t> DecodeStd(const std::string& path, SampleSpec* specOut) {
  SampleSpec spec{};
  std::vector<int16_t> out;
  if (GetInfo(path.c_str(), &spec) == RC_OK_IDENT) {
    WorkBuffer wb;
    wb.Attach(&spec);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f) {
      fseeko(f, spec.DataPos, SEEK_SET);
      spec.Remain = -1;
      // n counts bytes while Buf holds 16-bit values, so 4096 bytes add 2048 values.
      for (int32_t n; (n = CnvFuncs[spec.Typ]->ToStd(f, &spec, spec.Buf, spec.ReadSize)) > 0;)
        out.insert(out.end(), spec.Buf, spec.Buf + n / 2);
      std::fclose(f);
    }
  }
  if (specOut) *specOut = spec;
  return out;
}

// Writes the interleaved samples to a temporary import beside out, converts that and removes it on
// both return paths. When the import is not identified, outspecOut is left untouched.
int16_t ExportStd(const std::vector<int16_t>& stereo, int32_t rate, const std::string& out, int16_t typ, uint16_t fmt,
                  SampleSpec* outspecOut) {
  // A WAVE file cannot hold no data at all (a data chunk of size 0 counts as
  // missing), so an empty import is an empty file described as raw data.
  const std::string src = out + ".src.wav";
  WriteFile(src, stereo.empty() ? Bytes{} : MakeWav(2, 16, static_cast<uint32_t>(rate), Pcm16LE(stereo)));
  SampleSpec spec{};
  int16_t rc = GetInfo(src.c_str(), &spec);
  if (rc != RC_OK_IDENT) {
    std::remove(src.c_str());
    return -1;
  }
  if (stereo.empty()) {
    DefineRawFormat(&spec, FMT_16BIT | FMT_STEREO | FMT_SIGNED, rate);
    spec.DataPos = 0;
  }
  WorkBuffer wb;
  wb.Attach(&spec);
  SampleSpec outspec{};
  outspec.Typ = typ;
  outspec.Fmt = fmt;
  outspec.Freq = rate;
  ModParams none{};
  int16_t result = Convert(src.c_str(), &spec, &none, out.c_str(), &outspec, nullptr);
  CleanUpExport(&spec, out, result);
  std::remove(src.c_str());
  if (outspecOut) *outspecOut = outspec;
  return result;
}

}  // namespace testutil

namespace testutil {

// FE FF gives 0xFFFE, which the cast turns into -2. An odd last byte is dropped: 5 bytes make 2
// samples.
std::vector<int16_t> Samples16LE(const Bytes& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return s;
}

// inOpts goes into the command unquoted, so that it can hold several options for the input file.
// An empty result also means that sox is absent or failed, so a caller has to check HaveTool to
// tell these apart.
std::vector<int16_t> SoxDecode(const std::string& path, const std::string& inOpts) {
  if (!HaveTool("sox")) return {};
  TempDir dir;
  const std::string out = dir.file("sox.raw");
  if (Run("sox " + inOpts + " " + Quote(path) + " -t raw -e signed-integer -b 16 -L " + Quote(out) + " 2>/dev/null") !=
      0)
    return {};
  return Samples16LE(ReadFile(out));
}

std::vector<int16_t> SndfileDecode(const std::string& path) {
  if (!HaveTool("sndfile-convert")) return {};
  TempDir dir;
  const std::string out = dir.file("sf.raw");
  if (Run("sndfile-convert -pcm16 -endian=little " + Quote(path) + " " + Quote(out) + " >/dev/null 2>&1") != 0)
    return {};
  return Samples16LE(ReadFile(out));
}

}  // namespace testutil

namespace testutil {

// Runs a single header probe on the given bytes, without the choice among types that GetInfo
// makes.
int16_t ProbeHead(TstHeadFn probe, const std::string& path, const Bytes& file, SampleSpec* spec) {
  WriteFile(path, file);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  *spec = SampleSpec{};
  // A value other than the default shows afterwards whether the probe touched Frames.
  spec->Frames = 7;
  // Drops any earlier reason, so that one found after the call comes from this probe.
  ClearRefusal();
  int16_t rc = probe(f, spec);
  std::fclose(f);
  return rc;
}

}  // namespace testutil

namespace testutil {

// EXPECT rather than ASSERT, so that one run shows every field that differs. Buf is compared as a
// pointer, not by content. A field added to SampleSpec goes unchecked until it gets a line here.
void ExpectSpec(const SampleSpec& got, const SampleSpec& want) {
  EXPECT_EQ(got.Typ, want.Typ) << "Typ";
  EXPECT_EQ(got.Fmt, want.Fmt) << "Fmt";
  EXPECT_EQ(got.Freq, want.Freq) << "Freq";
  EXPECT_EQ(got.DeltaBlock, want.DeltaBlock) << "DeltaBlock";
  EXPECT_EQ(got.DataLen, want.DataLen) << "DataLen";
  EXPECT_EQ(got.Remain, want.Remain) << "Remain";
  EXPECT_EQ(got.DataPos, want.DataPos) << "DataPos";
  EXPECT_EQ(got.Buf, want.Buf) << "Buf";
  EXPECT_EQ(got.BufSize, want.BufSize) << "BufSize";
  EXPECT_EQ(got.ReadSize, want.ReadSize) << "ReadSize";
  EXPECT_EQ(got.OutBlock, want.OutBlock) << "OutBlock";
  EXPECT_EQ(got.Frames, want.Frames) << "Frames";
  EXPECT_EQ(got.Min, want.Min) << "Min";
  EXPECT_EQ(got.Max, want.Max) << "Max";
  EXPECT_EQ(got.ExpFac, want.ExpFac) << "ExpFac";
  EXPECT_EQ(got.Wide.Kind, want.Wide.Kind) << "Wide.Kind";
  EXPECT_EQ(got.Wide.Bytes, want.Wide.Bytes) << "Wide.Bytes";
  EXPECT_EQ(got.Wide.Bits, want.Wide.Bits) << "Wide.Bits";
  EXPECT_EQ(got.Wide.BigEndian, want.Wide.BigEndian) << "Wide.BigEndian";
  EXPECT_EQ(got.Wide.Offset, want.Wide.Offset) << "Wide.Offset";
  EXPECT_EQ(got.Wide.Channels, want.Wide.Channels) << "Wide.Channels";
  EXPECT_EQ(got.Wide.MixTo, want.Wide.MixTo) << "Wide.MixTo";
}

}  // namespace testutil
