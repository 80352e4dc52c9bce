// Identification, the export pass and the clean-up after a pass.
#include "engine/engine.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/instream.h"
#include "base/modstate.h"
#include "base/refusal.h"
#include "engine/modsteps.h"
#include "engine/readahead.h"
#include "formats/foreign.h"

namespace {
// The code of a failed open, read or write, with the system's reason kept.
int16_t IoFailed(int16_t code) {
  PassIoErrno = errno ? errno : EIO;
  return code;
}

// A failed read or seek on the import: code 3, with the seek's errno where a
// seek failed (stdio keeps none for it).
int16_t ImportIoFailed() {
  const int seek = ImportFaultErrno();
  PassIoErrno = seek ? seek : errno ? errno : EIO;
  return RC_NO_IMPORT;
}

int64_t PassWrittenBytes = 0;

// A stretch of blocks read one after another and filtered as one: several
// blocks where they can lie back to back, so that the pool's threads, woken
// once for the stretch, have work for longer than they take to wake on a
// busy machine; one block where a rate conversion changes their lengths.
constexpr int kRunBlocks = 4;
struct Run {
  int16_t* base = nullptr;  // with BUF_HEADROOM bytes of head room in front
  int count = 0;            // blocks
  int32_t n[kRunBlocks] = {};
  int32_t bytes = 0;        // of the blocks back to back
};

// The two buffers of the stretches, of bytes each behind their head room.
// Made on the first pass that wants them and kept; false where no memory can
// be had, and the pass runs one block at a time.
bool RunBuffers(int32_t bytes, int16_t* bufs[2]) {
  static uint8_t* block = nullptr;
  static int32_t held = 0;
  const size_t each = static_cast<size_t>(bytes) + BUF_HEADROOM;
  if (held < bytes) {
    std::free(block);
    block = static_cast<uint8_t*>(std::calloc(2, each));
    held = block ? bytes : 0;
  }
  if (!block) return false;
  bufs[0] = reinterpret_cast<int16_t*>(block + BUF_HEADROOM);
  bufs[1] = reinterpret_cast<int16_t*>(block + each + BUF_HEADROOM);
  return true;
}

// The block loop with the filter of one stretch running on the pool's
// threads while the next stretch is read and the one before is written. The
// blocks, the steps' order and the writes are those of the plain loop; the
// progress calls come as each block is read, as there, but up to two
// stretches ahead of the writes. A cancel or a failed read ends the pass
// once the blocks before it are written, as if it had come after them. The
// reader fills spec->Buf as always, wherever in the stretches the block
// goes; it is home again on return. 0 when the data ended (what the rate
// conversion holds is still to drain); else the code, with the steps ended
// as the plain loop leaves them.
int16_t OverlappedBlocks(SampleSpec* spec, const ModParams* modpar, SampleSpec* outspec, Progress progress,
                         int16_t* const bufs[2], int perRun) {
  const CnvFunc& in = *CnvFuncs[spec->Typ];
  const CnvFunc& out = *CnvFuncs[outspec->Typ];
  struct Home {
    SampleSpec* spec;
    int16_t* buf;
    ~Home() { spec->Buf = buf; }
  } const home{spec, spec->Buf};

  bool end = false;
  // Reads the next stretch, each block through the steps before the filter.
  // Only full blocks of whole frames are followed by
  // another, so that every block lies where the whole stretch's frames do.
  const auto read = [&](Run& r) -> int16_t {
    r.count = 0;
    r.bytes = 0;
    int16_t code = 0;
    while (r.count < perRun) {
      int16_t* at = r.base + r.bytes / 2;
      spec->Buf = at;
      errno = 0;
      const int32_t got = in.ToStd(InFileH, spec, at, spec->ReadSize);
      if (ImportFailed(InFileH)) {
        ImportIoFailed();
        code = RC_NO_IMPORT;
        break;
      }
      if (got == 0) {
        end = true;
        break;
      }
      if (progress.fn && progress.fn(progress.ctx, got) != 0) {
        code = RC_EXPORT_CANCELLED;
        break;
      }
      const int32_t n = StepsBeforeFilter(modpar, at, got);
      r.n[r.count++] = n;
      r.bytes += n;
      if (got != spec->ReadSize || got % 4 != 0) break;
    }
    return code;
  };

  Run cur{bufs[0]}, next{bufs[1]};
  int16_t code = read(cur);
  if (cur.count > 0) StartFilterStep(modpar, cur.base, cur.bytes);
  while (cur.count > 0) {
    next.count = 0;
    if (code == 0 && !end) code = read(next);  // the filter of cur meanwhile
    EndFilterStep();
    if (next.count > 0) StartFilterStep(modpar, next.base, next.bytes);  // and of next while cur is written
    int16_t* at = cur.base;
    for (int b = 0; b < cur.count; ++b) {
      const int32_t n = StepsAfterFilter(modpar, at, cur.n[b]);
      errno = 0;
      if (out.FromStd(OutFileH, outspec, n, at) == -1) {
        IoFailed(RC_WRITE_FAILED);
        EndModSteps(spec, modpar);
        return RC_WRITE_FAILED;
      }
      PassWrittenBytes += n;
      at += cur.n[b] / 2;
    }
    std::swap(cur, next);
  }
  if (code == RC_NO_IMPORT) EndModSteps(spec, modpar);
  return code;
}
}  // namespace

int PassErrno() { return PassIoErrno; }

int64_t WrittenFrames() { return PassWrittenBytes / 4; }

int16_t GetInfo(const char* path, SampleSpec* spec, OpenImportHook openIn) {
  *spec = SampleSpec{};
  ClearRefusal();
  PassIoErrno = 0;
  ClearImportFault();
  errno = 0;
  FILE* file = openIn.fn ? openIn.fn(openIn.ctx, path) : std::fopen(path, "rb");
  if (!file) return IoFailed(RC_NO_IMPORT);
  // A folder opens for reading here but holds no sample data to read.
  struct stat st;
  const int fd = InStreamFd(file);
  const bool seen = fd >= 0 && ::fstat(fd, &st) == 0;
  if (!seen || S_ISDIR(st.st_mode)) {
    const int e = seen ? EISDIR : fd < 0 ? EBADF : errno;
    std::fclose(file);
    errno = e;
    return IoFailed(RC_NO_IMPORT);
  }
  for (const CnvFunc* const* at = CnvFuncs; (*at)->Name[0] != '\0'; ++at) {
    const CnvFunc* row = *at;
    std::clearerr(file);
    errno = 0;
    // What no type recognised may still be a container of another kind,
    // which the Raw row would take for samples.
    const bool foreign = at == &CnvFuncs[TYP_RAW] && SeekImport(file, 0, SEEK_SET) == 0 && ForeignContainer(file);
    int16_t answer = foreign                              ? RC_UNKNOWN_TYPE
                     : SeekImport(file, 0, SEEK_SET) != 0 ? int16_t{0}
                     : row->TstHead                       ? row->TstHead(file, spec)
                                                          : int16_t{0};
    // A header that could not be read is no header of another type.
    if (ImportFailed(file)) {
      ImportIoFailed();
      std::fclose(file);
      *spec = SampleSpec{};
      return RC_NO_IMPORT;
    }
    if (foreign) {
      std::fclose(file);
      *spec = SampleSpec{};
      return RC_UNKNOWN_TYPE;
    }
    if (answer == RC_UNSUPPORTED) {
      std::fclose(file);
      return RC_UNSUPPORTED;
    }
    if (answer != 0) {
      std::fclose(file);
      return RC_OK_IDENT;
    }
  }
  std::fclose(file);
  return RC_UNKNOWN_TYPE;
}

int16_t Convert(const char* inpath, SampleSpec* spec, const ModParams* modpar, const char* outpath, SampleSpec* outspec,
                Progress progress, OpenExportHook open, OpenImportHook openIn) {
  PassIoErrno = 0;
  PassWrittenBytes = 0;
  ClearImportFault();
  if (const int16_t fits = CheckExport(inpath, spec, modpar, outspec, openIn); fits != 0) return fits;
  // A row without a reader or writer (AIFF-Cubase on import) cannot take part.
  if (spec->Typ < 0 || spec->Typ >= TYP_COUNT || !CnvFuncs[spec->Typ]->ToStd) return RC_NO_IMPORT;
  if (outspec->Typ < 0 || outspec->Typ >= TYP_COUNT || !CnvFuncs[outspec->Typ]->FromStd) return RC_NO_EXPORT;
  errno = 0;
  InFileH = openIn.fn ? openIn.fn(openIn.ctx, inpath) : std::fopen(inpath, "rb");
  if (!InFileH) return IoFailed(RC_NO_IMPORT);
  errno = 0;
  OutFileH = open.fn ? open.fn(open.ctx, outpath) : std::fopen(outpath, "wb");
  if (!OutFileH) {
    IoFailed(RC_NO_EXPORT);
    std::fclose(InFileH);
    InFileH = nullptr;
    return RC_NO_EXPORT;
  }
  spec->Remain = -1;
  errno = 0;
  if (SeekImport(InFileH, spec->DataPos, SEEK_SET) != 0) return ImportIoFailed();
  spec->ReadSize = FullBlock(*spec);
  spec->OutBlock = spec->ReadSize;

  PrepareModSteps(spec, modpar);

  const CnvFunc& in = *CnvFuncs[spec->Typ];
  const CnvFunc& out = *CnvFuncs[outspec->Typ];
  if (out.WrtHead) out.WrtHead(OutFileH, spec, outspec);
  const bool steps = modpar->Fade || modpar->Norm || modpar->FreqCnv || modpar->LowPass != LOWPASS_OFF;
  const uint16_t kept = outspec->Fmt & (FMT_16BIT | FMT_STEREO | FMT_MULAW | FMT_DELTA);
  BlockReads reads(in.ToStd, InFileH, spec, !steps && kept == (FMT_16BIT | FMT_STEREO));
  const auto write = [&](int32_t n, int16_t* buf) {
    errno = 0;
    if (out.FromStd(OutFileH, outspec, n, buf) == -1) {
      IoFailed(RC_WRITE_FAILED);
      reads.Finish();
      EndModSteps(spec, modpar);
      return false;
    }
    PassWrittenBytes += n;
    return true;
  };

  const int perRun = ModStepsTakeRuns(modpar) ? kRunBlocks : 1;
  int16_t* bufs[2];
  if (ModStepsRunBeside(spec, modpar) && RunBuffers(perRun * spec->BufSize, bufs)) {
    if (const int16_t failed = OverlappedBlocks(spec, modpar, outspec, progress, bufs, perRun); failed != 0)
      return failed;
  } else {
    for (;;) {
      errno = 0;
      int16_t* buf;
      int32_t n = reads.Next(&buf);
      // A failed read is not the end of the data: the export would be cut
      // short. Both streams stay open for CleanUp.
      if (ImportFailed(InFileH)) {
        ImportIoFailed();
        EndModSteps(spec, modpar);
        return RC_NO_IMPORT;
      }
      if (n == 0) break;
      if (progress.fn && progress.fn(progress.ctx, n) != 0) return RC_EXPORT_CANCELLED;
      reads.Ahead(buf, n);
      if (!write(ApplyModSteps(modpar, buf, n), buf)) return RC_WRITE_FAILED;
    }
    reads.Finish();
  }
  for (int32_t n; (n = DrainModSteps(spec, modpar)) > 0;)
    if (!write(n, spec->Buf)) return RC_WRITE_FAILED;
  EndModSteps(spec, modpar);
  std::fclose(InFileH);
  InFileH = nullptr;

  errno = 0;
  if (out.Finish && out.Finish(OutFileH, outspec) == 0) return IoFailed(RC_WRITE_FAILED);
  // Buffered bytes that cannot be flushed are a write failure too.
  if (std::fflush(OutFileH) != 0 || std::ferror(OutFileH)) return IoFailed(RC_WRITE_FAILED);
  int closed = std::fclose(OutFileH);
  OutFileH = nullptr;
  return closed == 0 ? int16_t{0} : IoFailed(RC_WRITE_FAILED);
}

void CleanUp(SampleSpec* spec, int16_t code) {
  if (InFileH) {
    std::clearerr(InFileH);
    std::fclose(InFileH);
    InFileH = nullptr;
  }
  if (OutFileH) {
    std::fclose(OutFileH);
    OutFileH = nullptr;
  }
  if (code == RC_SCAN_CANCELLED) spec->Frames = 0;
}
