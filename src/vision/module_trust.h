// Whether a module may be loaded into this process: what is loaded runs with
// the rights of whoever runs the program, root included.
#pragma once

#include <optional>
#include <string>

namespace dunlin {

// Why the module at `realPath` (a path without symbolic links) must not be
// loaded, or nothing. The file and every folder above it must belong to the
// effective user or to root, and nobody else may write them: neither all
// users nor a group, unless it is the user's own effective group and nobody
// else can be in it (no other member, no other account's primary group):
// where users share a group, any of them could plant code. A folder that all may write
// counts only with its sticky bit (as /tmp has), where nobody can replace
// another's entries. A path that does not exist is not refused here: loading
// it fails with its own reason.
std::optional<std::string> moduleRefusal(const std::string& realPath);

}  // namespace dunlin
