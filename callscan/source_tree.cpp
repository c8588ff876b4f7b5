#include "callscan/source_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string_view>

#include "common/text_stream.h"

namespace callscan {

namespace {

bool is_source_name(std::string_view name) {
  return name.size() > 2 && name[name.size() - 2] == '.' && (name.back() == 'c' || name.back() == 'h');
}

// What an entry of a directory is, from the entry when it tells (most file
// systems do), else from its status; a link is looked at through.
enum class Kind { kDirectory, kSource, kOther };

Kind kind_of(int folder, const dirent& entry) {
  struct stat info;
  const bool source = is_source_name(entry.d_name);
  switch (entry.d_type) {
    case DT_DIR: return Kind::kDirectory;
    case DT_REG: return source ? Kind::kSource : Kind::kOther;
    case DT_LNK: break;
    case DT_UNKNOWN:
      if (::fstatat(folder, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return source ? Kind::kSource : Kind::kOther;
      if (S_ISDIR(info.st_mode)) return Kind::kDirectory;
      if (!S_ISLNK(info.st_mode)) return source && S_ISREG(info.st_mode) ? Kind::kSource : Kind::kOther;
      break;
    default: return Kind::kOther;  // a FIFO, a device or a socket
  }
  // A link to a directory is not followed; a broken one is told when opened.
  if (!source) return Kind::kOther;
  if (::fstatat(folder, entry.d_name, &info, 0) != 0) return Kind::kSource;
  return S_ISREG(info.st_mode) ? Kind::kSource : Kind::kOther;
}

// A directory of any path length, read through its descriptor; null when it
// cannot be opened.
DIR* open_directory(const std::string& path) {
  const int fd = common::open_path(path, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return nullptr;
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return stream;
}

}  // namespace

bool is_directory(const std::string& path) {
  const int fd = common::open_path(path, O_PATH);
  if (fd < 0) return false;
  struct stat info;
  const bool directory = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
  ::close(fd);
  return directory;
}

// The folders still to be read wait on an explicit stack, so that a deep
// tree does not deepen the machine stack, and none is held open meanwhile,
// so that depth needs no descriptors.
std::vector<std::string> source_files(const std::string& directory, const FolderTrouble& trouble) {
  std::vector<std::string> files;
  std::vector<std::string> pending{directory};
  while (!pending.empty()) {
    std::string folder = std::move(pending.back());
    pending.pop_back();
    DIR* stream = open_directory(folder);
    if (stream == nullptr) {
      if (errno == ENOMEM) throw std::bad_alloc();  // the folder is there: the storage to read it is not
      trouble.cannot_open(folder);
      continue;
    }
    std::string prefix = folder.ends_with('/') ? folder : folder + '/';
    // readdir tells its end and its failure both with null: only a failure
    // sets errno.
    int error = 0;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(stream);
      if (entry == nullptr) {
        error = errno;
        break;
      }
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      switch (kind_of(::dirfd(stream), *entry)) {
        case Kind::kDirectory: pending.push_back(prefix + std::string(name)); break;
        case Kind::kSource: files.push_back(prefix + std::string(name)); break;
        case Kind::kOther: break;
      }
    }
    ::closedir(stream);
    if (error == ENOMEM) throw std::bad_alloc();
    if (error != 0) trouble.read_error(folder, error);
  }
  std::sort(files.begin(), files.end());  // std::string compares bytes as unsigned char
  return files;
}

}  // namespace callscan
