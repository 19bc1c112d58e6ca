#include "host/capture_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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

}  // namespace
}  // namespace dunlin
