// "blocks-file": colour blocks, and on request text lines, of a saved
// screenshot's message area, in the shapes the live snapshot gives them.
#include <chrono>
#include <optional>

#include "commands/commands.h"
#include "host/dispatch.h"
#include "host/outcome.h"
#include "vision/box_json.h"
#include "vision/color_blocks.h"
#include "vision/image_cut.h"
#include "vision/image_file.h"
#include "vision/image_limits.h"
#include "vision/image_scale.h"
#include "vision/line.h"
#include "vision/tesseract_recognizer.h"

namespace dunlin::commands {
namespace {

// How long the text of one file may take to read: a legal screenshot's
// message area takes a few seconds, a page of text-like noise minutes.
constexpr std::chrono::milliseconds recognitionLimit{20'000};
constexpr std::int64_t maxEnlargedPixels = 16'000'000;

struct Read {
  nlohmann::json lines = nlohmann::json::array();
  bool timedOut = false;
};

// The lines of the message area, read at twice its pixel size; boxes map
// through `msgBox` as given, not as clipped. A failed recognition reads as
// no lines.
Read readLines(Context& ctx, const Bitmap& cut, double scale, const Rect& msgBox) {
  std::optional<Bitmap> big;
  // The engine's page layout, which comes before any word and cannot be
  // stopped, grows with the pixels: an area already this large is read as it
  // is (a real message area enlarged is some 5 million pixels).
  const std::int64_t enlargedPixels = 4LL * cut.width * cut.height;
  if (imageSizeAllowed(2LL * cut.width, 2LL * cut.height) && enlargedPixels <= maxEnlargedPixels)
    big = scaleBitmap(cut, cut.width * 2, cut.height * 2);
  const Bitmap& image = big ? *big : cut;
  if (!ctx.state.recognizers) ctx.state.recognizers = makeReadingPool(ctx.state.serveMode);
  RecognizerPool::Lease lease = RecognizerPool::checkout(ctx.state.recognizers, 1);
  std::vector<Line> lines;
  Read out;
  if (lease.size() == 1) {
    lease[0].stopWhen({recognitionLimit, nullptr});
    Recognition rec = lease[0].recognize(image, scale * image.width / cut.width);
    out.timedOut = rec.error == recognitionTimeout;
    for (Observation& o : rec.observations) {
      if (!o.best) continue;
      lines.push_back({std::move(o.best->text), o.best->conf, mapNormalisedBox(o.box, msgBox)});
    }
  }
  out.lines = linesJSON(lines);
  return out;
}

}  // namespace

void blocksFile(Context& ctx) {
  const nlohmann::json params = readParams(ctx);
  const auto path = params.find("path");
  if (path == params.end() || !path->is_string()) fail("bad-params");
  const auto box = params.find("msgBox");
  if (box == params.end() || !box->is_array() || box->size() != 4) fail("bad-params");
  for (const nlohmann::json& v : *box)
    if (!v.is_number()) fail("bad-params");
  const Rect msgBox{(*box)[0].get<double>(), (*box)[1].get<double>(), (*box)[2].get<double>(),
                    (*box)[3].get<double>()};

  std::optional<Bitmap> image = readImageFile(path->get<std::string>());
  if (!image) fail("bad-params");

  const auto scaleParam = params.find("scale");
  const double s =
      scaleParam != params.end() && scaleParam->is_number() ? scaleParam->get<double>() : 1.0;
  std::optional<Bitmap> cut =
      cutBitmap(*image, {msgBox.x * s, msgBox.y * s, msgBox.width * s, msgBox.height * s});
  if (!cut) fail("bad-rect");
  image.reset();

  nlohmann::json blocks = nlohmann::json::array();
  for (const Rect& b : colorBlocks(*cut, s, msgBox.x, msgBox.y)) blocks.push_back(boxJSON(b));

  const auto ocrParam = params.find("ocr");
  const bool read = ocrParam != params.end() && ocrParam->is_boolean() && ocrParam->get<bool>();
  Read lines = read ? readLines(ctx, *cut, s, msgBox) : Read{};
  Outcome out{{"ok", true}, {"blocks", std::move(blocks)}, {"msgs", std::move(lines.lines)}};
  // Only the bound is reported: any other failure reads as no lines.
  if (lines.timedOut) out["ocrError"] = recognitionTimeout;
  emit(std::move(out));
}

}  // namespace dunlin::commands
