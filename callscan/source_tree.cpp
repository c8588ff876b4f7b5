#include "callscan/source_tree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string_view>

namespace callscan {

namespace {

bool is_source_name(std::string_view name) {
  return name.size() > 2 && name[name.size() - 2] == '.' && (name.back() == 'c' || name.back() == 'h');
}

}  // namespace

bool is_directory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folders still to be read wait on an explicit stack, so that a deep
// tree does not deepen the machine stack.
std::vector<std::string> source_files(const std::string& directory,
                                      const std::function<void(const std::string&)>& cannot_open) {
  std::vector<std::string> files;
  std::vector<std::string> pending{directory};
  while (!pending.empty()) {
    std::string folder = std::move(pending.back());
    pending.pop_back();
    DIR* stream = ::opendir(folder.c_str());
    if (stream == nullptr) {
      if (errno == ENOMEM) throw std::bad_alloc();  // the folder is there: the storage to read it is not
      cannot_open(folder);
      continue;
    }
    std::string prefix = folder.ends_with('/') ? folder : folder + '/';
    while (const dirent* entry = ::readdir(stream)) {
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string path = prefix + std::string(name);
      struct stat info;
      if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        pending.push_back(std::move(path));
      } else if (is_source_name(name) && !is_directory(path)) {
        files.push_back(std::move(path));  // a link to a file is read; a broken one is told when opened
      }
    }
    ::closedir(stream);
  }
  std::sort(files.begin(), files.end());  // std::string compares bytes as unsigned char
  return files;
}

}  // namespace callscan
