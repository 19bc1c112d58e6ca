// The real engine on drawn text with known ground truth, scored with a
// tolerance rather than by exact strings.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "reply_workbench.h"
#include "vision/image_cut.h"
#include "vision/image_scale.h"
#include "vision/screenshot_read.h"
#include "vision/tesseract_recognizer.h"
#include "vision_chat_scene.h"
#include "vision_scoring.h"

using namespace dunlin;

TEST(Recognition, ReadsTheMessageRegionWithGreyTimestamps) {
  const dunlin::testing::ChatScene scene = dunlin::testing::chatScene(2);
  const Rect msgs = scene.regions.at("msgs");
  CaptureResult r =
      readScreenshot(scene.picture.image, 2, {{{"msgs", msgs}}, 2, {}}, makeTesseractPool());
  ASSERT_FALSE(r.error) << *r.error;
  const std::vector<Line>& lines = r.lines["msgs"];
  dunlin::testing::Score s = dunlin::testing::score(scene.picture.truth, lines, msgs);
  EXPECT_GE(s.accuracy(), 0.95) << s.errors << " errors in " << s.truthChars;
  bool timestamp = false;
  for (const Line& l : lines) {
    EXPECT_GE(l.box.minX(), msgs.minX() - 1);
    EXPECT_LE(l.box.maxX(), msgs.maxX() + 1);
    EXPECT_GE(l.box.minY(), msgs.minY() - 1);
    EXPECT_LE(l.box.maxY(), msgs.maxY() + 1);
    EXPECT_GE(l.conf, 0);
    EXPECT_LE(l.conf, 1);
    EXPECT_FALSE(l.text.empty());
    timestamp |= l.text.find("14:32:07") != std::string::npos;
  }
  EXPECT_TRUE(timestamp) << "the faint grey timestamp is read";
}

TEST(Recognition, BlankAndTinyImagesGiveNoLines) {
  std::unique_ptr<Recognizer> engine = makeTesseractRecognizer();
  for (Bitmap b :
       {dunlin::testing::drawText(300, 100, 2, {}).image, Bitmap(1, 1), Bitmap(3, 2000)}) {
    SCOPED_TRACE(std::to_string(b.width) + "x" + std::to_string(b.height));
    Recognition r = engine->recognize(b, 2);
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(r.observations.empty());
  }
}

TEST(Recognition, MissingModelIsAnErrorNotACrash) {
  TesseractOptions options;
  options.languages = "no_such_language";
  std::unique_ptr<Recognizer> engine = makeTesseractRecognizer(options);
  Recognition r =
      engine->recognize(dunlin::testing::drawText(200, 50, 2, {{"你好", 10, 10}}).image, 2);
  ASSERT_TRUE(r.error);
  EXPECT_NE(r.error->find("no_such_language"), std::string::npos);
}

// The engine module is loaded at run time; whatever stands at the path, a
// recognition ends with a clear error rather than a crash.
TEST(Recognition, EngineModuleThatCannotBeLoadedIsAnError) {
  Dl_info libm{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(static_cast<double (*)(double)>(&::cos)), &libm), 0);
  const std::string text = ::testing::TempDir() + "not-a-module.so";
  std::ofstream(text) << "not an object file\n";
  const struct {
    std::string path;
    std::string mentions;
  } cases[] = {
      {"/nonexistent/libdunlin_tesseract.so", "/nonexistent/libdunlin_tesseract.so"},
      {text, text},
      {libm.dli_fname, "not an engine module"},
  };
  const Bitmap image = dunlin::testing::drawText(200, 50, 2, {{"你好", 10, 10}}).image;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::unique_ptr<Recognizer> engine = makeTesseractRecognizerFrom(c.path);
    ASSERT_TRUE(engine);
    Recognition r = engine->recognize(image, 2);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->rfind("text recognition unavailable: ", 0), 0u) << *r.error;
    EXPECT_NE(r.error->find(c.mentions), std::string::npos) << *r.error;
    EXPECT_TRUE(r.observations.empty());
  }
  std::remove(text.c_str());
}

// The default scene's avatars and photos are pictures the engine would read
// as glyphs ("人" before each buyer message, "国" beside a photo): nothing is
// read where no text was drawn, and no line reaches over a picture.
TEST(Recognition, NothingIsReadOffThePicturesOfTheDefaultScene) {
  Workbench wb(Workbench::scene());
  const nlohmann::json out = wb.run("snapshot", {{"ocr", {"msgs"}}});
  ASSERT_FALSE(out.contains("ocrError")) << out.dump();
  std::vector<Rect> truth;
  const nlohmann::json drawn = wb.desk->control({{"op", "truth"}});
  for (const auto& l : drawn["lines"])
    truth.push_back({l["box"][0].get<double>(), l["box"][1].get<double>(),
                     l["box"][2].get<double>(), l["box"][3].get<double>()});
  ASSERT_FALSE(out["msgs"].empty());
  for (const auto& l : out["msgs"]) {
    SCOPED_TRACE(l.dump());
    const Rect box{l["x"].get<double>(), l["y"].get<double>(), l["w"].get<double>(),
                   l["h"].get<double>()};
    double left = 1e9, right = -1e9;
    for (const Rect& t : truth)
      if (!intersect(t, box).empty())
        left = std::min(left, t.minX()), right = std::max(right, t.maxX());
    ASSERT_LT(left, right) << "a line where no text was drawn";
    EXPECT_GE(box.minX(), left - 4);
    EXPECT_LE(box.maxX(), right + 4);
  }
}

// The engine enlarges only what it reads, the luminance: it must read what it
// reads off the same region enlarged in colour, at the same places.
TEST(Recognition, EnlargingTheLuminanceReadsAsEnlargingTheColour) {
  const dunlin::testing::ChatScene scene = dunlin::testing::chatScene(2);
  const Rect msgs = scene.regions.at("msgs");
  std::optional<Bitmap> cut =
      cutBitmap(scene.picture.image, {msgs.x * 2, msgs.y * 2, msgs.width * 2, msgs.height * 2});
  ASSERT_TRUE(cut);
  std::optional<Bitmap> big = scaleBitmap(*cut, cut->width * 2, cut->height * 2);
  ASSERT_TRUE(big);
  std::unique_ptr<Recognizer> engine = makeTesseractRecognizer();
  const Recognition colour = engine->recognize(*big, 4);
  const Recognition grey = engine->recognizeEnlarged(*cut, cut->width * 2, cut->height * 2, 2);
  ASSERT_FALSE(colour.error);
  ASSERT_FALSE(grey.error);
  ASSERT_EQ(grey.observations.size(), colour.observations.size());
  for (std::size_t i = 0; i < grey.observations.size(); ++i) {
    const Observation &g = grey.observations[i], &c = colour.observations[i];
    ASSERT_TRUE(g.best && c.best);
    SCOPED_TRACE(c.best->text);
    EXPECT_EQ(g.best->text, c.best->text);
    EXPECT_NEAR(g.box.x, c.box.x, 0.01);
    EXPECT_NEAR(g.box.y, c.box.y, 0.01);
    EXPECT_NEAR(g.box.width, c.box.width, 0.01);
    EXPECT_NEAR(g.box.height, c.box.height, 0.01);
  }
}
