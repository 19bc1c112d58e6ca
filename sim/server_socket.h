// Where the simulator listens: the user's private socket directory and the
// socket file in it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

namespace dunlin::sim {

// Creates the directory with mode 0700 when it is missing, then accepts it
// only if it is no symbolic link, is a directory, is owned by the real user
// and grants nothing to group or others. `why` says what is wrong.
bool preparePrivateDir(const std::string& dir, std::string& why);

// A new 0700 directory under /tmp for one run ("/tmp/dunlin-sim-run-XXXXXX");
// empty with `why` on failure.
std::string makeRunDir(std::string& why);

// Removes the run directories under `parent` ("/tmp" by default) that a
// simulator of this user left behind when it was killed: those whose socket
// nobody listens at any more (or that hold none), untouched for
// `minAge`, so that one being set up right now is left alone. Directories of
// other users, and anything else, are never touched. How many went.
int removeStaleRunDirs(const std::string& parent = "/tmp",
                       std::chrono::seconds minAge = std::chrono::seconds(10));

// A listening Unix stream socket bound at a path, mode 0600. An existing
// socket file there is replaced only when nothing answers on it; any other
// file is left alone and refused. The file is removed when this goes, unless
// someone has replaced it meanwhile.
class SocketFile {
 public:
  static std::unique_ptr<SocketFile> listen(const std::string& path, std::string& why);
  ~SocketFile();
  SocketFile(const SocketFile&) = delete;
  SocketFile& operator=(const SocketFile&) = delete;

  // The listening descriptor, handed over once (to sim::Server); -1 after.
  int takeFd();
  const std::string& path() const { return path_; }

 private:
  SocketFile(std::string path, int fd, ino_t ino, dev_t dev)
      : path_(std::move(path)), fd_(fd), ino_(ino), dev_(dev) {}
  std::string path_;
  int fd_;
  ino_t ino_;
  dev_t dev_;
};

// The directory part of a path ("." when it has none).
std::string parentDir(const std::string& path);

}  // namespace dunlin::sim
