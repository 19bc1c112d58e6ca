// "blocks-file" as a user meets it: the built binary, params on standard
// input, one outcome line on standard output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "vision/jpeg_encode.h"
#include "vision_image_test.h"
#include "vision_text_image.h"

using nlohmann::json;
using namespace dunlin;

namespace {

class BlocksFile : public ::testing::Test {
 protected:
  std::string dir;
  std::string png, jpeg, textPng, corruptPng, truncatedJpeg, notes, longPng;

  // An 800 x 600 pixel screenshot, white, with a colourful photo at pixels
  // (200, 100) to (320, 220) and nothing else.
  static Bitmap screenshot() {
    Bitmap b = dunlin::testing::solid(800, 600, 255, 255, 255);
    const std::uint8_t vivid[7][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},  {255, 255, 0},
                                      {255, 0, 255}, {0, 255, 255}, {255, 128, 0}};
    for (int y = 100; y < 220; ++y)
      for (int x = 200; x < 320; ++x) std::memcpy(b.row(y) + x * 4, vivid[(x + 3 * y) % 7], 3);
    return b;
  }

  void SetUp() override {
    char tmpl[] = "/tmp/dunlin-blocks-file-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    const Bitmap shot = screenshot();
    const std::vector<std::uint8_t> pngData = dunlin::testing::pngBytes(shot);
    png = write("shot.png", pngData);
    const std::vector<std::uint8_t> jpegData = *encodeJpeg(shot, 95);
    jpeg = write("shot.jpeg", jpegData);
    textPng =
        write("text.png",
              dunlin::testing::pngBytes(
                  dunlin::testing::drawText(300, 60, 2, {{"订单号 123456", 10, 15, 16}}).image));
    std::vector<std::uint8_t> corrupt = pngData;
    for (std::size_t i = 80; i < corrupt.size() - 16; i += 5) corrupt[i] ^= 0x3c;
    corruptPng = write("corrupt.png", corrupt);
    truncatedJpeg =
        write("cut.jpg", {jpegData.begin(), jpegData.begin() + long(jpegData.size() / 2)});
    notes = write("notes.txt", {'h', 'i', '\n'});
    longPng = write("long.png", dunlin::testing::pngWithTail(800, 600, 64u << 20));
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }

  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }

  // The outcome line of one run with these parameters (text, as given),
  // `env` set in its environment.
  json run(const std::string& params, const std::string& env = "") {
    const std::string in = write("params.json", {params.begin(), params.end()});
    const std::string cmd = env + " DUNLIN_DESKTOP=" + dir +
                            "/no-desktop.sock " DUNLIN_BIN " blocks-file < " + in + " 2>" + dir +
                            "/stderr";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = ::pclose(p);
    EXPECT_EQ(status, 0) << "always exits 0";
    EXPECT_EQ(out.empty() ? '\0' : out.back(), '\n');
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line";
    std::ifstream err(dir + "/stderr");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(err), {}), "") << "nothing else printed";
    return json::parse(out, nullptr, false);
  }
};

}  // namespace

TEST_F(BlocksFile, ParameterAndFileErrors) {
  struct Row {
    const char* name;
    std::string params;
    const char* step;
  };
  const std::string box = R"("msgBox": [0, 0, 400, 300])";
  const Row rows[] = {
      {"no params at all", "", "bad-params"},
      {"params not an object", "[1, 2]", "bad-params"},
      {"path missing", "{" + box + "}", "bad-params"},
      {"path not a string", R"({"path": 5, )" + box + "}", "bad-params"},
      {"msgBox missing", R"({"path": ")" + png + R"("})", "bad-params"},
      {"msgBox of 3", R"({"path": ")" + png + R"(", "msgBox": [0, 0, 400]})", "bad-params"},
      {"msgBox of 5", R"({"path": ")" + png + R"(", "msgBox": [0, 0, 400, 300, 1]})", "bad-params"},
      {"msgBox with a string", R"({"path": ")" + png + R"(", "msgBox": [0, "0", 400, 300]})",
       "bad-params"},
      {"msgBox not a list", R"({"path": ")" + png + R"(", "msgBox": "0,0,400,300"})", "bad-params"},
      {"missing file", R"({"path": ")" + dir + R"(/none.png", )" + box + "}", "bad-params"},
      {"a text file", R"({"path": ")" + notes + R"(", )" + box + "}", "bad-params"},
      {"a directory", R"({"path": ")" + dir + R"(", )" + box + "}", "bad-params"},
      {"corrupt PNG", R"({"path": ")" + corruptPng + R"(", )" + box + "}", "bad-params"},
      {"truncated JPEG", R"({"path": ")" + truncatedJpeg + R"(", )" + box + "}", "bad-params"},
      {"PNG data beyond the image", R"({"path": ")" + longPng + R"(", )" + box + "}",
       "data-beyond-image"},
      {"beyond the right edge", R"({"path": ")" + png + R"(", "msgBox": [800, 0, 100, 100]})",
       "bad-rect"},
      {"beyond the bottom edge", R"({"path": ")" + png + R"(", "msgBox": [0, 650, 100, 100]})",
       "bad-rect"},
      {"zero width", R"({"path": ")" + png + R"(", "msgBox": [10, 10, 0, 100]})", "bad-rect"},
      {"scale 0", R"({"path": ")" + png + R"(", "scale": 0, )" + box + "}", "bad-rect"},
      {"huge numbers", R"({"path": ")" + png + R"(", "msgBox": [1e308, 1e308, 1e308, 1e308]})",
       "bad-rect"},
      // Its boxes would be held at the ends of the 64-bit range, or rounded
      // by readers that hold numbers as doubles.
      {"a left edge far out", R"({"path": ")" + png + R"(", "msgBox": [-1e300, 0, 2e300, 600]})",
       "bad-rect"},
      {"a top edge just out", R"({"path": ")" + png + R"(", "msgBox": [0, -1e19, 800, 2e19]})",
       "bad-rect"},
      {"a right edge out", R"({"path": ")" + png + R"(", "msgBox": [0, 0, 9007199254740994, 600]})",
       "bad-rect"},
      {"a huge area at a tiny scale",
       R"({"path": ")" + png + R"(", "scale": 1e-298, "msgBox": [0, 0, 8e300, 6e300]})",
       "bad-rect"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(run(row.params), (json{{"ok", false}, {"step", row.step}}));
  }
}

TEST_F(BlocksFile, BlocksInImagePoints) {
  struct Row {
    const char* name;
    std::string params;
    json blocks;
  };
  const Row rows[] = {
      {"one pixel per point by default",
       R"({"path": ")" + png + R"(", "msgBox": [0, 0, 400, 300]})",
       json::parse("[[198, 96, 126, 126]]")},
      {"a JPEG reads the same", R"({"path": ")" + jpeg + R"(", "msgBox": [0, 0, 400, 300]})",
       json::parse("[[198, 96, 126, 126]]")},
      {"a scale that is not a number counts as 1",
       R"({"path": ")" + png + R"(", "scale": "2", "msgBox": [0, 0, 400, 300]})",
       json::parse("[[198, 96, 126, 126]]")},
      {"scale 2: cut (100, 50, 600, 800), reported in points offset by (50, 25)",
       R"({"path": ")" + png + R"(", "scale": 2, "msgBox": [50, 25, 300, 400]})",
       json::parse("[[98, 49, 66, 66]]")},
      {"scale 2 with the photo in the left 60 points of the cut: dropped",
       R"({"path": ")" + png + R"(", "scale": 2, "msgBox": [100, 50, 300, 400]})", json::array()},
      {"partly off the image: still offset by the given x and y",
       R"({"path": ")" + png + R"(", "msgBox": [-100, -40, 500, 400]})",
       json::parse("[[98, 56, 126, 126]]")},
      {"no colour in the area", R"({"path": ")" + png + R"(", "msgBox": [400, 300, 300, 200]})",
       json::array()},
      {"far from the origin, yet exact",
       R"({"path": ")" + png + R"(", "msgBox": [-4503599627370496, 0, 4503599627371296, 600]})",
       json::parse("[[-4503599627370298, 96, 126, 126]]")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(run(row.params),
              (json{{"ok", true}, {"blocks", row.blocks}, {"msgs", json::array()}}));
  }
}

TEST_F(BlocksFile, RecognitionOnlyWhenOcrIsTrue) {
  const std::string base =
      R"({"path": ")" + textPng + R"(", "scale": 2, "msgBox": [0, 0, 300, 60])";
  for (const char* notTrue : {R"(, "ocr": "true")", R"(, "ocr": false)", R"(, "ocr": 1)", ""}) {
    SCOPED_TRACE(notTrue);
    EXPECT_EQ(run(base + notTrue + "}")["msgs"], json::array());
  }
  const json out = run(base + R"(, "ocr": true})");
  ASSERT_EQ(out["ok"], true) << out;
  EXPECT_FALSE(out.contains("ocrError")) << out;
  ASSERT_EQ(out["msgs"].size(), 1u) << out;
  const json& line = out["msgs"][0];
  EXPECT_NE(line["text"].get<std::string>().find("123456"), std::string::npos) << line;
  const double conf = line["conf"].get<double>();
  EXPECT_NEAR(conf * 100, std::round(conf * 100), 1e-9) << "two decimals";
  for (const char* k : {"x", "y", "w", "h"}) EXPECT_TRUE(line[k].is_number_integer()) << k;
  // The ink of 16-point text drawn at (10, 15).
  EXPECT_NEAR(line["x"].get<int>(), 10, 4);
  EXPECT_NEAR(line["y"].get<int>(), 17, 5);
}

// A recognition that fails is not an image without text: the outcome says so
// in "ocrError", as the snapshot does, and keeps its blocks.
TEST_F(BlocksFile, RecognitionFailureIsReported) {
  const std::string noData = dir + "/no-language-data";
  ASSERT_EQ(::mkdir(noData.c_str(), 0755), 0);
  const std::string params = R"({"path": ")" + png + R"(", "msgBox": [0, 0, 800, 600])";
  const json out = run(params + R"(, "ocr": true})", "TESSDATA_PREFIX=" + noData);
  EXPECT_EQ(out["ok"], true) << out;
  EXPECT_EQ(out["msgs"], json::array());
  EXPECT_EQ(out["blocks"].size(), 1u) << out;
  ASSERT_TRUE(out.contains("ocrError")) << out;
  EXPECT_EQ(out["ocrError"].get<std::string>().rfind("text recognition unavailable: ", 0), 0u)
      << out;
  EXPECT_FALSE(run(params + "}", "TESSDATA_PREFIX=" + noData).contains("ocrError"))
      << "nothing is said when nothing was asked";
}
