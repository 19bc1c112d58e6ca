// The capture lock: one screen capture at a time among one user's processes.
//
// The file carries no data; only the advisory whole-file lock on it matters.
// Every process of the user relies on the path, the 0600 creation mode, the
// reuse of an existing file and the non-blocking exclusive flock.
#pragma once

#include <string>

namespace dunlin {

// The descriptor that holds the lock, or -1. The file is opened without
// following a symbolic link and must be a regular file owned by the real user;
// anything else counts as not acquired. The lock is held only while `path`
// still names the locked file (see captureLockHeldAt). `failure`, when given,
// learns why the lock could not even be tried (the descriptors or the disk
// ran out: "capture-lock-failed: ..."), and is left empty when the lock is
// busy or something else stands at the path.
int tryCaptureLock(const std::string& path, std::string* failure = nullptr);

// Whether `path` still names the file `fd` locks: a lock file removed or
// replaced while held leaves its holder locking a file nobody else opens.
bool captureLockHeldAt(int fd, const std::string& path);

// Unlock, then close. Ignores -1.
void releaseCaptureLock(int fd);

}  // namespace dunlin
