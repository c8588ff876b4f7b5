// Reading a file whole, when it is one that has an end: a regular file.
#pragma once

#include <string>
#include <string_view>

namespace common {

enum class FileRead { kRead, kCannotOpen, kNotRegular, kReadFailed };

// Reads the file at path whole into bytes: at most the size that fstat
// gave once it was open, so that a file that grows while it is read ends
// there. Anything but a regular file (a directory, a named pipe, a device
// such as /dev/zero, a terminal) is refused unread, and opening never
// waits: a named pipe is opened without waiting for a writer. flags are
// added to those of open(2) (O_NOFOLLOW, say). error is errno for
// kCannotOpen (EISDIR for a directory) and kReadFailed.
FileRead read_regular_file(std::string_view path, std::string& bytes, int& error, int flags = 0);

}  // namespace common
