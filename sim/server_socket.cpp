#include "sim/server_socket.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace dunlin::sim {
namespace {

std::string octal(mode_t mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}

bool fillAddress(const std::string& path, sockaddr_un& addr, std::string& why) {
  addr = {};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) {
    why = "socket path \"" + path + "\" is empty or longer than " +
          std::to_string(sizeof addr.sun_path - 1) + " bytes";
    return false;
  }
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

// Whether a process listens on the socket file at the path now.
bool answers(const sockaddr_un& addr) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  int e = errno;
  ::close(fd);
  // A full backlog (EAGAIN) still means someone listens.
  return r == 0 || e == EAGAIN;
}

}  // namespace

std::string parentDir(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool preparePrivateDir(const std::string& dir, std::string& why) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    why = "cannot create " + dir + ": " + std::strerror(errno);
    return false;
  }
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    why = dir + (errno == ELOOP || errno == ENOTDIR ? " is not a directory (or is a symbolic link)"
                                                    : std::string(": ") + std::strerror(errno));
    return false;
  }
  struct stat st {};
  bool statted = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!statted || !S_ISDIR(st.st_mode)) {
    why = dir + " is not a directory";
    return false;
  }
  if (st.st_uid != ::getuid()) {
    why = dir + " belongs to user " + std::to_string(st.st_uid) + ", not to " +
          std::to_string(::getuid());
    return false;
  }
  if (st.st_mode & 077) {
    why = dir + " has mode " + octal(st.st_mode) + "; it must grant nothing to group or others";
    return false;
  }
  return true;
}

std::string makeRunDir(std::string& why) {
  char tmpl[] = "/tmp/dunlin-sim-run-XXXXXX";
  if (!::mkdtemp(tmpl)) {
    why = std::string("cannot create a directory under /tmp: ") + std::strerror(errno);
    return {};
  }
  return tmpl;
}

int removeStaleRunDirs(const std::string& parent, std::chrono::seconds minAge) {
  DIR* dir = ::opendir(parent.c_str());
  if (!dir) return 0;
  const std::time_t before = std::time(nullptr) - minAge.count();
  auto settled = [&](const struct stat& st) { return st.st_mtime <= before; };
  int removed = 0;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.rfind("dunlin-sim-run-", 0) != 0 || name.size() != 21) continue;
    const std::string path = parent + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        !settled(st))
      continue;
    const std::string sock = path + "/desktop.sock";
    struct stat ss {};
    if (::lstat(sock.c_str(), &ss) == 0) {
      sockaddr_un addr;
      std::string why;
      if (!S_ISSOCK(ss.st_mode) || ss.st_uid != ::getuid() || !settled(ss) ||
          !fillAddress(sock, addr, why) || answers(addr))
        continue;
      ::unlink(sock.c_str());
    }
    if (::rmdir(path.c_str()) == 0) ++removed;  // fails, as it should, on anything else inside
  }
  ::closedir(dir);
  return removed;
}

std::unique_ptr<SocketFile> SocketFile::listen(const std::string& path, std::string& why) {
  sockaddr_un addr;
  if (!fillAddress(path, addr, why)) return nullptr;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      why = path + " exists and is not a socket";
      return nullptr;
    }
    if (answers(addr)) {
      why = "another simulator is listening on " + path;
      return nullptr;
    }
    if (st.st_uid != ::getuid()) {
      why = path + " is a stale socket of user " + std::to_string(st.st_uid);
      return nullptr;
    }
    ::unlink(path.c_str());
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = std::string("socket: ") + std::strerror(errno);
    return nullptr;
  }
  mode_t old = ::umask(077);
  int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int bindErr = errno;
  ::umask(old);
  if (bound != 0) {
    why = "cannot listen on " + path + ": " + std::strerror(bindErr);
    ::close(fd);
    return nullptr;
  }
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 64) != 0 ||
      ::lstat(path.c_str(), &st) != 0) {
    why = "cannot listen on " + path + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(path.c_str());
    return nullptr;
  }
  return std::unique_ptr<SocketFile>(new SocketFile(path, fd, st.st_ino, st.st_dev));
}

SocketFile::~SocketFile() {
  if (fd_ >= 0) ::close(fd_);
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && st.st_ino == ino_ && st.st_dev == dev_) {
    ::unlink(path_.c_str());
  }
}

int SocketFile::takeFd() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

}  // namespace dunlin::sim
