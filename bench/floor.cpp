// The floor of a conversion for bench/run: what any converter must do at
// least, with no work on the samples. Reads the whole import in blocks of
// 128 KiB and writes as many bytes as the export has, spread over the reading
// as a converter spreads them, optionally followed by fsync (the floor of an
// export that is committed durably).
//
//   bench_floor IN OUT BYTES [--fsync]
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

int Fail(const char* what, const char* path) {
  std::fprintf(stderr, "bench_floor: %s %s: %s\n", what, path, std::strerror(errno));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5 || (argc == 5 && std::strcmp(argv[4], "--fsync") != 0)) {
    std::fprintf(stderr, "usage: bench_floor IN OUT BYTES [--fsync]\n");
    return 1;
  }
  const char* in = argv[1];
  const char* out = argv[2];
  char* end = nullptr;
  const long long want = std::strtoll(argv[3], &end, 10);
  if (*argv[3] == '\0' || *end != '\0' || want < 0) {
    std::fprintf(stderr, "bench_floor: BYTES must be a whole number\n");
    return 1;
  }
  const bool sync = argc == 5;

  const int ifd = ::open(in, O_RDONLY | O_CLOEXEC);
  if (ifd < 0) return Fail("cannot open", in);
  const off_t insize = ::lseek(ifd, 0, SEEK_END);
  if (insize < 0 || ::lseek(ifd, 0, SEEK_SET) != 0) return Fail("cannot seek", in);
  const int ofd = ::open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (ofd < 0) return Fail("cannot create", out);

  constexpr size_t kBlock = 128 * 1024;
  std::vector<char> block(kBlock);
  long long readBytes = 0, written = 0;
  for (;;) {
    const ssize_t n = ::read(ifd, block.data(), kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail("cannot read", in);
    if (n == 0) break;
    readBytes += n;
    // The export's share of what was read so far.
    long long due = insize > 0
                        ? static_cast<long long>(static_cast<long double>(want) * static_cast<long double>(readBytes) /
                                                 static_cast<long double>(insize))
                        : want;
    if (due > want) due = want;
    while (written < due) {
      const size_t len = static_cast<size_t>(due - written < static_cast<long long>(kBlock) ? due - written : kBlock);
      if (!WriteAll(ofd, block.data(), len)) return Fail("cannot write", out);
      written += static_cast<long long>(len);
    }
  }
  while (written < want) {
    const size_t len = static_cast<size_t>(want - written < static_cast<long long>(kBlock) ? want - written : kBlock);
    if (!WriteAll(ofd, block.data(), len)) return Fail("cannot write", out);
    written += static_cast<long long>(len);
  }
  if (sync && ::fsync(ofd) != 0) return Fail("cannot sync", out);
  if (::close(ofd) != 0) return Fail("cannot close", out);
  ::close(ifd);
  return 0;
}
