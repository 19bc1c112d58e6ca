#include "vision/module_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace dunlin {

std::optional<std::string> moduleRefusal(const std::string& realPath) {
  const std::filesystem::path file(realPath);
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  for (std::filesystem::path at = file;; at = at.parent_path()) {
    const bool isFile = at == file;
    if (!isFile && ::stat(at.c_str(), &st) != 0) return at.string() + " cannot be examined";
    const std::string what = isFile ? at.string() : at.string() + " (holding " + realPath + ")";
    if (isFile && !S_ISREG(st.st_mode)) return what + " is not a file";
    if (st.st_uid != uid && st.st_uid != 0) return what + " belongs to another user";
    const bool sticky = !isFile && (st.st_mode & S_ISVTX);
    const bool othersWrite = (st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_gid != gid);
    if (othersWrite && !sticky) return what + " can be written by others";
    if (at == at.parent_path()) return std::nullopt;
  }
}

}  // namespace dunlin
