// "blocks-file": colour blocks, and on request text lines, of a saved
// screenshot's message area, in the shapes the live snapshot gives them.
#include <chrono>
#include <optional>

#include "base/outcome.h"
#include "commands/commands.h"
#include "commands/read_params.h"
#include "commands/recognizers.h"
#include "vision/bounded_reading.h"
#include "vision/box_json.h"
#include "vision/color_blocks.h"
#include "vision/image_cut.h"
#include "vision/image_file.h"
#include "vision/image_limits.h"
#include "vision/image_scale.h"
#include "vision/line.h"

namespace dunlin::commands {
namespace {

// How long a file may take from the start of the command to its text:
// decoding, the engine's load and its page layout included. A legal
// screenshot's message area takes a few seconds, a page of text-like noise
// minutes.
constexpr std::chrono::milliseconds recognitionLimit{20'000};
constexpr std::int64_t maxEnlargedPixels = 16'000'000;

struct Read {
  nlohmann::json msgs = nlohmann::json::array();
  std::optional<std::string> error;
};

// The lines of the message area, read at twice its pixel size; boxes map
// through `msgBox` as given, not as clipped. A failed recognition reads as
// no lines, and says why (recognitionTimeout past `deadline`).
Read readLines(Context& ctx, Bitmap cut, double scale, const Rect& msgBox,
               std::chrono::steady_clock::time_point deadline) {
  auto read = [cut = std::move(cut), scale](Recognizer& engine) {
    std::optional<Bitmap> big;
    // The engine's page layout, which comes before any word and cannot be
    // stopped, grows with the pixels: an area already this large is read as
    // it is (a real message area enlarged is some 5 million pixels).
    const std::int64_t enlargedPixels = 4LL * cut.width * cut.height;
    if (imageSizeAllowed(2LL * cut.width, 2LL * cut.height) && enlargedPixels <= maxEnlargedPixels)
      big = scaleBitmap(cut, cut.width * 2, cut.height * 2);
    const Bitmap& image = big ? *big : cut;
    return engine.recognize(image, scale * image.width / cut.width);
  };
  Recognition rec = readWithin(recognizers(ctx), std::move(read), deadline);
  std::vector<Line> lines;
  for (Observation& o : rec.observations) {
    if (!o.best) continue;
    lines.push_back({std::move(o.best->text), o.best->conf, mapNormalisedBox(o.box, msgBox)});
  }
  return {linesJSON(lines), std::move(rec.error)};
}

}  // namespace

void blocksFile(Context& ctx) {
  const auto deadline = std::chrono::steady_clock::now() + recognitionLimit;
  const nlohmann::json params = readParams(ctx);
  const auto path = params.find("path");
  if (path == params.end() || !path->is_string()) fail("bad-params");
  const auto box = params.find("msgBox");
  if (box == params.end() || !box->is_array() || box->size() != 4) fail("bad-params");
  for (const nlohmann::json& v : *box)
    if (!v.is_number()) fail("bad-params");
  const Rect msgBox{(*box)[0].get<double>(), (*box)[1].get<double>(), (*box)[2].get<double>(),
                    (*box)[3].get<double>()};
  // Every box of the outcome lies within the area as given, but for the
  // pixel its edges round out to: lines are mapped through it, blocks moved
  // by its origin.
  if (!withinOutcomeRange(msgBox)) fail("bad-rect");

  ImageRefusal refusal = ImageRefusal::unreadable;
  std::optional<Bitmap> image = readImageFile(path->get<std::string>(), &refusal);
  if (!image) fail(refusal == ImageRefusal::dataBeyondImage ? "data-beyond-image" : "bad-params");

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
  Read lines = read ? readLines(ctx, std::move(*cut), s, msgBox, deadline) : Read{};
  Outcome out = {{"ok", true}, {"blocks", std::move(blocks)}, {"msgs", std::move(lines.msgs)}};
  // Beyond the three keys only when recognition was asked for and failed, as
  // the snapshot reports it: otherwise a failure would read as an image
  // without text.
  if (lines.error) out["ocrError"] = std::move(*lines.error);
  emit(std::move(out));
}

}  // namespace dunlin::commands
