/*
 * Opens a path, checks the open descriptor rather than the path, and only then fills the caller's
 * string, so the file checked is the file read.
 */
#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "common/text_stream.h"

namespace common {

namespace {

// At most size bytes of fd; errno of a read error, or 0.
int read_at_most(int fd, std::uint64_t size, std::string& bytes) {
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t filled = 0;
  int error = 0;
  while (filled < bytes.size()) {
    ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    // Saved at once, since a later call such as close may change errno.
    if (got < 0) error = errno;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  // Drops the unfilled tail: with size 100 and reads of 60 then 0, 60 bytes stay.
  bytes.resize(filled);
  return error;
}

}  // namespace

FileRead read_regular_file(std::string_view path, std::string& bytes, int& error, int flags) {
  bytes.clear();
  int fd = open_path(path, O_RDONLY | O_NONBLOCK | flags);
  if (fd < 0) {
    error = errno;
    return FileRead::kCannotOpen;
  }
  struct stat info {};
  FileRead result = FileRead::kRead;
  if (::fstat(fd, &info) != 0) {
    error = errno;
    result = FileRead::kCannotOpen;
  } else if (S_ISDIR(info.st_mode)) {
    error = EISDIR;
    result = FileRead::kCannotOpen;
  } else if (!S_ISREG(info.st_mode)) {
    // Leaves error as the caller had it; a successful read sets it to 0.
    result = FileRead::kNotRegular;
  } else if ((error = read_at_most(fd, static_cast<std::uint64_t>(info.st_size), bytes)) != 0) {
    // bytes still holds what came before the failure.
    result = FileRead::kReadFailed;
  }
  ::close(fd);
  return result;
}

}  // namespace common
