#include "commands/capture_lock.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "commands/capture_policy.h"
#include "commands/state.h"

namespace dunlin {
namespace {

namespace fs = std::filesystem;

class CaptureLock : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dunlin-lock-test-XXXXXX";
    dir = mkdtemp(tmpl);
    path = dir + "/capture.lock";
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string dir, path;
};

TEST_F(CaptureLock, OneHolderAtATimeAndReleaseFreesIt) {
  int first = tryCaptureLock(path);
  ASSERT_GE(first, 0);
  EXPECT_EQ(tryCaptureLock(path), -1);  // busy, even within one process
  releaseCaptureLock(first);
  int again = tryCaptureLock(path);
  EXPECT_GE(again, 0);
  releaseCaptureLock(again);
  releaseCaptureLock(-1);  // harmless
}

TEST_F(CaptureLock, CreatesOwnerOnlyAndReusesAnExistingFileAsItIs) {
  mode_t old = umask(0);
  int fd = tryCaptureLock(path);
  umask(old);
  ASSERT_GE(fd, 0);
  releaseCaptureLock(fd);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  chmod(path.c_str(), 0644);
  { std::ofstream(path, std::ios::app) << "left by someone"; }
  fd = tryCaptureLock(path);
  ASSERT_GE(fd, 0);
  releaseCaptureLock(fd);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  EXPECT_EQ(fs::file_size(path), 15u);  // never written or truncated
}

TEST_F(CaptureLock, NothingButTheUsersOwnRegularFileCounts) {
  std::string target = dir + "/target";
  { std::ofstream(target) << ""; }
  fs::create_symlink(target, path);
  EXPECT_EQ(tryCaptureLock(path), -1);  // a link is never followed
  fs::remove(path);

  fs::create_directory(path);
  EXPECT_EQ(tryCaptureLock(path), -1);
  fs::remove(path);

  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(tryCaptureLock(path), -1);
  fs::remove(path);

  if (getuid() == 0) {  // only root can make a file that belongs to someone else
    { std::ofstream(path) << ""; }
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    EXPECT_EQ(tryCaptureLock(path), -1);
  }
}

// A serve worker holds the lock on a file: once the file is removed, a
// one-shot process locks the new file the path names. The worker sees it
// at its next capture, and captures only once it holds the lock again.
TEST_F(CaptureLock, AWorkerWhoseLockFileWasRemovedTakesItAgain) {
  State state;
  state.serveMode = true;
  state.captureLockPath = path;
  CaptureLockPolicy policy = captureLockPolicy(state);
  ASSERT_TRUE(policy());
  const int first = state.lifeLock;
  ASSERT_GE(first, 0);
  EXPECT_TRUE(captureLockHeldAt(first, path));

  ASSERT_EQ(::unlink(path.c_str()), 0);
  EXPECT_FALSE(captureLockHeldAt(first, path));
  const int oneShot = tryCaptureLock(path);
  ASSERT_GE(oneShot, 0) << "the removed file's lock keeps nobody out";
  EXPECT_EQ(policy(), std::nullopt) << "busy: the one-shot process holds the lock now";
  EXPECT_EQ(state.lifeLock, -1);
  releaseCaptureLock(oneShot);

  ASSERT_TRUE(policy());
  EXPECT_GE(state.lifeLock, 0);
  EXPECT_TRUE(captureLockHeldAt(state.lifeLock, path));
  EXPECT_EQ(tryCaptureLock(path), -1);

  // Replaced by another file while held: the same.
  ASSERT_EQ(::rename(path.c_str(), (dir + "/old").c_str()), 0);
  { std::ofstream(path) << ""; }
  ASSERT_TRUE(policy());
  EXPECT_TRUE(captureLockHeldAt(state.lifeLock, path));
  releaseCaptureLock(state.lifeLock);
}

// With no descriptor left: tries the lock every way. The outcome: 0
// when each way of taking it says so.
int lockWithNoDescriptorLeft(const std::string& path) {
  std::string failure;
  if (tryCaptureLock(path, &failure) != -1) return 3;
  if (failure != "capture-lock-failed: too many open files") return 4;
  State state;
  state.captureLockPath = path;
  for (bool serve : {false, true}) {
    state.serveMode = serve;
    try {
      captureLockPolicy(state)();
      return 5;
    } catch (const CaptureLockFailure& e) {
      if (e.why != failure) return 6;
    }
  }
  return 0;
}

// Descriptors are given back before the child ends: the sanitizers' own
// checks at exit need some.
[[noreturn]] void withNoDescriptorLeft(const std::string& path) {
  const rlimit few{32, 32};
  if (::setrlimit(RLIMIT_NOFILE, &few) != 0) std::exit(2);
  std::vector<int> taken;
  taken.reserve(few.rlim_cur);
  for (int fd; (fd = ::dup(0)) >= 0;) taken.push_back(fd);
  const int outcome = lockWithNoDescriptorLeft(path);
  for (int fd : taken) ::close(fd);
  std::exit(outcome);
}

// With no descriptor left the lock cannot be tried at all: that is said as
// it is, not as another process's lock.
TEST_F(CaptureLock, NoDescriptorLeftIsNotBusy) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(withNoDescriptorLeft(path), ::testing::ExitedWithCode(0), "");
  // Busy is not a failure.
  const int held = tryCaptureLock(path);
  std::string failure = "x";
  EXPECT_EQ(tryCaptureLock(path, &failure), -1);
  EXPECT_EQ(failure, "");
  releaseCaptureLock(held);
}

}  // namespace
}  // namespace dunlin
