#include "vision/module_trust.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <vector>

namespace dunlin {
namespace {

// Whether group `gid` can hold nobody but `uid`: the group lists no other
// member, and no other account has it as its primary group (a group of its
// own, as many systems give each user). When the account databases cannot be
// read through, it counts as shared.
bool groupOfOneUser(gid_t gid, uid_t uid) {
  std::vector<char> buf(1 << 16);
  std::string name;
  {
    passwd pw{}, *found = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found) return false;
    name = pw.pw_name;
  }
  {
    group gr{}, *found = nullptr;
    if (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) != 0 || !found) return false;
    for (char** m = gr.gr_mem; m && *m; ++m)
      if (name != *m) return false;
  }
  // The account list is walked with one cursor per process.
  static std::mutex walk;
  std::lock_guard lock(walk);
  ::setpwent();
  bool alone = true;
  for (;;) {
    passwd pw{}, *found = nullptr;
    const int err = ::getpwent_r(&pw, buf.data(), buf.size(), &found);
    if (err == ENOENT || (err == 0 && !found)) break;
    if (err != 0) {
      alone = false;
      break;
    }
    if (pw.pw_gid == gid && pw.pw_uid != uid) {
      alone = false;
      break;
    }
  }
  ::endpwent();
  return alone;
}

}  // namespace

std::optional<std::string> moduleRefusal(const std::string& realPath) {
  const std::filesystem::path file(realPath);
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  std::optional<bool> ownGroupAlone;  // asked once, at the first group write
  for (std::filesystem::path at = file;; at = at.parent_path()) {
    const bool isFile = at == file;
    if (!isFile && ::stat(at.c_str(), &st) != 0) return at.string() + " cannot be examined";
    const std::string what = isFile ? at.string() : at.string() + " (holding " + realPath + ")";
    if (isFile && !S_ISREG(st.st_mode)) return what + " is not a file";
    if (st.st_uid != uid && st.st_uid != 0) return what + " belongs to another user";
    const bool sticky = !isFile && (st.st_mode & S_ISVTX);
    bool othersWrite = st.st_mode & S_IWOTH;
    if ((st.st_mode & S_IWGRP) && !othersWrite) {
      if (st.st_gid != gid) {
        othersWrite = true;
      } else {
        if (!ownGroupAlone) ownGroupAlone = groupOfOneUser(gid, uid);
        othersWrite = !*ownGroupAlone;
      }
    }
    if (othersWrite && !sticky) return what + " can be written by others";
    if (at == at.parent_path()) return std::nullopt;
  }
}

}  // namespace dunlin
