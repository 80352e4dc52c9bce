// Identification, the export pass and the clean-up after a pass.
#include "engine/engine.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/instream.h"
#include "base/modstate.h"
#include "base/refusal.h"
#include "engine/modsteps.h"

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
    int16_t answer = SeekImport(file, 0, SEEK_SET) != 0 ? int16_t{0}
                     : row->TstHead                     ? row->TstHead(file, spec)
                                                        : int16_t{0};
    // A header that could not be read is no header of another type.
    if (ImportFailed(file)) {
      ImportIoFailed();
      std::fclose(file);
      *spec = SampleSpec{};
      return RC_NO_IMPORT;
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

  for (;;) {
    errno = 0;
    int32_t n = in.ToStd(InFileH, spec, spec->Buf, spec->ReadSize);
    // A failed read is not the end of the data: the export would be cut
    // short. Both streams stay open for CleanUp.
    if (ImportFailed(InFileH)) {
      ImportIoFailed();
      EndModSteps(spec, modpar);
      return RC_NO_IMPORT;
    }
    if (n == 0) break;
    if (progress.fn && progress.fn(progress.ctx, n) != 0) return RC_EXPORT_CANCELLED;
    n = ApplyModSteps(spec, modpar, n);
    errno = 0;
    if (out.FromStd(OutFileH, outspec, n, spec->Buf) == -1) {
      IoFailed(RC_WRITE_FAILED);
      EndModSteps(spec, modpar);
      return RC_WRITE_FAILED;
    }
    PassWrittenBytes += n;
  }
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
