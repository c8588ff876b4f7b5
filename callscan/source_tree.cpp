#include "callscan/source_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fnmatch.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <set>
#include <string_view>
#include <utility>

#include "common/text_stream.h"

namespace callscan {

namespace {

bool is_source_name(std::string_view name) {
  return name.size() > 2 && name[name.size() - 2] == '.' && (name.back() == 'c' || name.back() == 'h');
}

// What an entry of a directory is, from the entry when it tells (most file
// systems do), else from its status; a link is looked at through.
enum class Kind { kDirectory, kSource, kOther };

// A file's identity: its device and inode.
using Identity = std::pair<dev_t, ino_t>;

// A source file the walk found; a link to one knows the file it names.
struct Found {
  std::string path;
  bool link = false;
  bool known = false;  // identity holds the file's own device and inode
  Identity identity{};  // else its second is the entry's inode number
};

Kind kind_of(int folder, const dirent& entry, Found& found) {
  struct stat info;
  const bool source = is_source_name(entry.d_name);
  found.identity.second = entry.d_ino;
  switch (entry.d_type) {
    case DT_DIR: return Kind::kDirectory;
    case DT_REG: return source ? Kind::kSource : Kind::kOther;
    case DT_LNK: break;
    case DT_UNKNOWN:
      if (::fstatat(folder, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return source ? Kind::kSource : Kind::kOther;
      if (S_ISDIR(info.st_mode)) return Kind::kDirectory;
      if (!S_ISLNK(info.st_mode)) {
        found.identity = {info.st_dev, info.st_ino};
        found.known = true;
        return source && S_ISREG(info.st_mode) ? Kind::kSource : Kind::kOther;
      }
      break;
    default: return Kind::kOther;  // a FIFO, a device or a socket
  }
  // A link to a directory is not followed; a broken one is told when opened.
  if (!source) return Kind::kOther;
  found.link = true;
  if (::fstatat(folder, entry.d_name, &info, 0) != 0) return Kind::kSource;
  found.identity = {info.st_dev, info.st_ino};
  found.known = true;
  return S_ISREG(info.st_mode) ? Kind::kSource : Kind::kOther;
}

// Whether the entry is left out: a pattern with a "/" is matched against
// its path below the directory walked, any other against its name.
bool excluded(const std::vector<std::string>& patterns, std::string_view below, const char* name) {
  for (const std::string& pattern : patterns) {
    const bool whole = pattern.find('/') != std::string::npos;
    if (::fnmatch(pattern.c_str(), whole ? std::string(below).c_str() : name, whole ? FNM_PATHNAME : 0) == 0)
      return true;
  }
  return false;
}

// The identity of the file at a path of any length; false when it cannot
// be told.
bool identity_of(const std::string& path, Identity& identity) {
  const int fd = common::open_path(path, O_PATH);
  if (fd < 0) return false;
  struct stat info;
  const bool told = ::fstat(fd, &info) == 0;
  ::close(fd);
  if (told) identity = {info.st_dev, info.st_ino};
  return told;
}

// The paths in byte order, less each link to a file that another path
// holds: a file that is no link, or else the first link to it. Files are
// looked at only where a link may name them: where their inode number is
// the one of a link's file.
std::vector<std::string> once_each(std::vector<Found> found) {
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.path < b.path; });
  std::set<ino_t> linked;
  for (const Found& f : found)
    if (f.link && f.known) linked.insert(f.identity.second);
  std::set<Identity> held;
  for (Found& f : found) {
    if (f.link || linked.empty() || !linked.contains(f.identity.second)) continue;
    if (f.known || identity_of(f.path, f.identity)) held.insert(f.identity);
  }
  std::vector<std::string> files;
  files.reserve(found.size());
  for (Found& f : found) {
    if (f.link && f.known && !held.insert(f.identity).second) continue;
    files.push_back(std::move(f.path));
  }
  return files;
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
std::vector<std::string> source_files(const std::string& directory, const std::vector<std::string>& excludes,
                                      const FolderTrouble& trouble) {
  std::vector<Found> found;
  std::vector<std::string> pending{directory};
  const std::size_t root_length = directory.ends_with('/') ? directory.size() : directory.size() + 1;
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
      Found file;
      const Kind kind = kind_of(::dirfd(stream), *entry, file);
      if (kind == Kind::kOther) continue;
      std::string path = prefix + std::string(name);
      if (!excludes.empty() && excluded(excludes, std::string_view(path).substr(root_length), entry->d_name)) continue;
      if (kind == Kind::kDirectory) {
        pending.push_back(std::move(path));
      } else {
        file.path = std::move(path);
        found.push_back(std::move(file));
      }
    }
    ::closedir(stream);
    if (error == ENOMEM) throw std::bad_alloc();
    if (error != 0) trouble.read_error(folder, error);
  }
  return once_each(std::move(found));  // std::string compares bytes as unsigned char
}

}  // namespace callscan
