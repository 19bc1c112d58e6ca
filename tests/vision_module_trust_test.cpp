// The engine module runs with the rights of whoever runs the program: one
// that others could have planted or replaced is refused, with the reason.
#include "vision/module_trust.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "vision/engine/tesseract_engine.h"
#include "vision/tesseract_recognizer.h"
#include "vision_text_image.h"

using namespace dunlin;
namespace fs = std::filesystem;

namespace {

// A fresh folder (0755) holding sub/libdunlin_tesseract.so (0755), removed
// at the end.
class ModuleTrust : public ::testing::Test {
 protected:
  std::string top, sub, file;

  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "dunlin-module-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    top = fs::canonical(tmpl).string();
    sub = top + "/sub";
    file = sub + "/" + engineModuleFile;
    ASSERT_TRUE(fs::create_directory(sub));
    std::ofstream(file) << "module\n";
    ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(sub.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0755), 0);
  }
  void TearDown() override {
    ::chmod(top.c_str(), 0755);
    ::chmod(sub.c_str(), 0755);
    fs::remove_all(top);
  }
};

}  // namespace

TEST_F(ModuleTrust, RefusesWhatOthersCanWrite) {
  struct Row {
    const char* name;
    std::string path;
    mode_t mode;
    std::optional<std::string> refusal;  // the start of it; none: accepted
  };
  const Row rows[] = {
      {"the module and its folders are the user's alone", file, 0755, std::nullopt},
      {"the module writable by all", file, 0757, file + " can be written by others"},
      {"the module writable by the user's own group", file, 0775, std::nullopt},
      {"its folder writable by all", sub, 0777, sub + " (holding " + file + ") can be written"},
      {"a folder further up writable by all", top, 0777, top + " (holding " + file + ")"},
      {"a folder writable by all with the sticky bit, as /tmp", top, 01777, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(::chmod(row.path.c_str(), row.mode), 0);
    std::optional<std::string> refusal = moduleRefusal(file);
    ASSERT_EQ(refusal.has_value(), row.refusal.has_value()) << refusal.value_or("accepted");
    if (refusal) {
      EXPECT_EQ(refusal->rfind(*row.refusal, 0), 0u) << *refusal;
    }
    ASSERT_EQ(::chmod(row.path.c_str(), 0755), 0);
  }
  EXPECT_EQ(moduleRefusal(sub), sub + " is not a file");
  EXPECT_EQ(moduleRefusal(sub + "/missing.so"), std::nullopt) << "left to the loader to report";
}

// Write for the process's own group counts as the user's only when nobody
// else can be in that group: here the group another account has as its
// primary one, made the effective group in a child process.
TEST_F(ModuleTrust, RefusesWriteForAGroupOthersAreIn) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can take on another group";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const passwd* other = nullptr;
  ::setpwent();
  while (const passwd* pw = ::getpwent())
    if (pw->pw_uid != 0 && pw->pw_gid != 0) {
      other = pw;
      break;
    }
  ASSERT_NE(other, nullptr) << "no account with a group of its own";
  const gid_t shared = other->pw_gid;
  ::endpwent();
  for (const std::string& path : {file, sub}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(::chown(path.c_str(), 0, shared), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0775), 0);
    EXPECT_EXIT(
        {
          if (::setegid(shared) != 0) std::exit(2);
          std::optional<std::string> refusal = moduleRefusal(file);
          std::exit(refusal && refusal->rfind(path, 0) == 0 &&
                            refusal->find("can be written by others") != std::string::npos
                        ? 0
                        : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Read by the process whose group it is not, it is another's group's.
    EXPECT_NE(moduleRefusal(file), std::nullopt);
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    EXPECT_EQ(moduleRefusal(file), std::nullopt);
    ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
  }
}

TEST_F(ModuleTrust, RefusesWhatBelongsToAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  for (const std::string& path : {file, sub}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(::chown(path.c_str(), 65534, static_cast<gid_t>(-1)), 0);
    std::optional<std::string> refusal = moduleRefusal(file);
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->find("belongs to another user"), std::string::npos) << *refusal;
    EXPECT_EQ(refusal->rfind(path, 0), 0u) << *refusal;
    ASSERT_EQ(::chown(path.c_str(), 0, static_cast<gid_t>(-1)), 0);
  }
}

// The real module, copied where others could have put it, is not loaded;
// the engine made instead says why at every recognition.
TEST_F(ModuleTrust, AnEngineFromARefusedModuleSaysWhy) {
  fs::copy_file(fs::path(DUNLIN_ENGINE_DIR) / engineModuleFile, file,
                fs::copy_options::overwrite_existing);
  ASSERT_EQ(::chmod(sub.c_str(), 0777), 0);
  std::unique_ptr<Recognizer> engine = makeTesseractRecognizerFrom(file);
  ASSERT_TRUE(engine);
  Recognition r =
      engine->recognize(dunlin::testing::drawText(200, 50, 2, {{"你好", 10, 10}}).image, 2);
  ASSERT_TRUE(r.error);
  EXPECT_EQ(*r.error, "text recognition unavailable: " + sub + " (holding " + file +
                          ") can be written by others");
  EXPECT_TRUE(r.observations.empty());
}
