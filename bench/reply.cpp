// The reading and replying commands' figures:
// - "send" with "pauseMs" 0: its time beside the fixed waits it must make
//   (Return's 60 ms, one 500 ms check, the 800 ms final look), in-process on
//   the virtual clock (where waits cost nothing) and through the socket of a
//   running dunlin-sim, one-shot and serve;
// - "snapshot" without recognition and with recognition of "msgs" on the
//   default scene, one-shot and serve, beside the recognizer's own time on
//   the same region image (same engine, warm, same enlargement); in serve,
//   each snapshot sees a history it has not read before, so that it reads
//   the whole region as the reference does, not its cache.
//
//   build/bench/bench_reply [runs]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "backends/remote.h"
#include "figure.h"
#include "host/dispatch.h"
#include "processes.h"
#include "sim/desktop.h"
#include "vision/image_cut.h"
#include "vision/tesseract_recognizer.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

using bench::median;
using bench::Piped;
using bench::Simulator;

struct OneShot {
  double ms;
  json outcome;
};

OneShot oneShot(const std::string& dunlin, const std::string& word, const json& params,
                const Simulator& sim) {
  auto t0 = Clock::now();
  Piped p({dunlin, word}, sim.socket());
  p.write(params.dump());
  p.closeInput();
  std::string line = p.readLine();
  p.finish();
  return {msSince(t0), json::parse(line, nullptr, false)};
}

// The msgs region of the default scene, cut and enlarged as a capture does.
struct RegionImage {
  dunlin::Bitmap image;  // as cut from the capture
  double pixelsPerPoint = 0;
};

std::optional<RegionImage> msgsRegion(dunlin::Platform& desktop, const json& msgBox) {
  dunlin::ShareableContent content = desktop.shareableContent();
  for (const dunlin::ShareableWindow& w : content.windows) {
    if (w.bundleId != "com.taobao.Aliworkbench" || !w.title || !w.title->ends_with("接待中心"))
      continue;
    double s = desktop.pixelScale(w);
    dunlin::Capture cap = desktop.captureWindow(w, static_cast<int>(w.frame.width * s),
                                                static_cast<int>(w.frame.height * s));
    if (cap.error) return std::nullopt;
    dunlin::Rect r{msgBox[0].get<double>() * s, msgBox[1].get<double>() * s,
                   msgBox[2].get<double>() * s, msgBox[3].get<double>() * s};
    std::optional<dunlin::Bitmap> cut = dunlin::cutBitmap(cap.image, r);
    if (!cut) return std::nullopt;
    return RegionImage{std::move(*cut), s};
  }
  return std::nullopt;
}

// Return's 60 ms, the first check 500 ms later, the final look after 800 ms.
constexpr double fixedSendMs = 60 + 500 + 800;

void printSend(const char* how, const std::vector<double>& ms, double fixed) {
  double m = median(ms);
  std::printf("%-44s median %8.1f ms   fixed waits %6.0f ms   beside them %6.1f ms\n", how, m,
              fixed, m - fixed);
}

void printSnapshot(const char* how, const std::vector<double>& ms, const std::vector<double>& ocr) {
  if (ms.empty()) {
    std::printf("%-44s not measured\n", how);
    return;
  }
  std::printf("%-44s median %8.1f ms", how, median(ms));
  if (!ocr.empty()) std::printf("   of which ocrMs %7.1f ms", median(ocr));
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string dunlin = DUNLIN_BIN;
  const std::string simBin =
      std::filesystem::path(dunlin).parent_path().append("dunlin-sim").string();
  const json reply = {{"nick", "tb_小雨点"}, {"text", "好的，马上为您安排发货"}, {"pauseMs", 0}};

  double inProcessSendMs = 0, oneShotSnapshotMs = 0;
  {
    // In-process: the waits are virtual, so what is measured is the command's own work.
    std::vector<double> ms;
    for (int i = 0; i < std::max(runs, 20); ++i) {
      auto desk = dunlin::sim::Desktop::fromScene(dunlin::sim::defaultScene(),
                                                  dunlin::sim::ClockKind::virtual_);
      dunlin::State state = dunlin::initialState("send");
      dunlin::Context ctx{*desk, state, {}};
      auto t0 = Clock::now();
      json out = dunlin::handle(ctx, "send", reply);
      ms.push_back(msSince(t0));
      if (out["step"] != "sent") std::printf("in-process send: %s\n", out.dump().c_str());
    }
    printSend("send, in-process (virtual clock)", ms, 0);
    inProcessSendMs = median(ms);
  }

  Simulator sim(simBin);
  std::unique_ptr<dunlin::Platform> direct = dunlin::connectRemoteDesktop(sim.socket());
  if (!direct) {
    std::printf("dunlin-sim did not start (see %s/sim.err)\n", sim.dir().c_str());
    return 1;
  }

  // One-shot first: a serve worker holds the capture lock for its whole life.
  {
    std::vector<double> plain, ocrRun, ocrMs;
    for (int i = 0; i < runs; ++i)
      plain.push_back(oneShot(dunlin, "snapshot", json::object(), sim).ms);
    for (int i = 0; i < runs; ++i) {
      OneShot s = oneShot(dunlin, "snapshot", {{"ocr", {"msgs"}}}, sim);
      if (s.outcome.contains("ocrError")) {
        std::printf("one-shot snapshot: %s (another dunlin process holds the capture lock?)\n",
                    s.outcome["ocrError"].dump().c_str());
        break;
      }
      ocrRun.push_back(s.ms);
      ocrMs.push_back(s.outcome.value("ocrMs", 0.0));
    }
    printSnapshot("snapshot, one-shot", plain, {});
    oneShotSnapshotMs = median(plain);
    printSnapshot("snapshot ocr [\"msgs\"], one-shot", ocrRun, ocrMs);

    std::vector<double> sends;
    for (int i = 0; i < std::min(runs, 3); ++i) {
      OneShot s = oneShot(dunlin, "send", reply, sim);
      if (s.outcome["step"] != "sent") std::printf("one-shot send: %s\n", s.outcome.dump().c_str());
      sends.push_back(s.ms);
    }
    printSend("send, one-shot", sends, fixedSendMs);
  }

  json msgBox;
  {
    Piped serve({dunlin, "serve"}, sim.socket());
    auto ask = [&](const json& request, double& ms) {
      auto t0 = Clock::now();
      serve.write(request.dump() + "\n");
      json out = json::parse(serve.readLine(), nullptr, false);
      ms = msSince(t0);
      return out;
    };
    double ms = 0;
    json first = ask({{"cmd", "snapshot"}, {"id", 0}}, ms);  // the worker's start-up
    msgBox = first["msgBox"];

    std::vector<double> plain, ocrRun, ocrMs;
    for (int i = 0; i < std::max(runs, 20); ++i) {
      ask({{"cmd", "snapshot"}, {"id", i}}, ms);
      plain.push_back(ms);
    }
    // The reference: the recognizer alone on the region image those snapshots
    // see, warm, enlarging it twice as the snapshot asks it to; made through
    // a pool as the worker makes its engines (the same process-wide allocator
    // settings), and timed in turns with the snapshots, so that both meet
    // the machine in the same state. Before each turn the open conversation's
    // history is replaced by one never shown, so that neither reads a cache.
    auto freshHistory = [&](int n) {
      json messages = json::array();
      for (int k = 0; k < 5; ++k)
        messages.push_back({{"from", k % 2 ? "seller" : "buyer"},
                            {"text", "第" + std::to_string(n * 5 + k) +
                                         (k % 2 ? "单已经为您备注好了" : "件衣服什么时候发货")}});
      dunlin::remoteControl(sim.socket(), {{"op", "set"},
                                           {"path", "/apps/0/windows/0/conversations/0/messages"},
                                           {"value", std::move(messages)}});
    };
    freshHistory(0);
    std::optional<RegionImage> region = msgsRegion(*direct, msgBox);
    if (!region) {
      std::printf("could not cut the msgs region for the reference\n");
      return 1;
    }
    std::shared_ptr<dunlin::RecognizerPool> pool = dunlin::makeTesseractPool();
    dunlin::RecognizerPool::Lease lease = dunlin::RecognizerPool::checkout(pool, 1);
    dunlin::Recognizer& engine = lease[0];
    const int w = region->image.width, h = region->image.height;
    auto recogniseAlone = [&] {
      auto t0 = Clock::now();
      engine.recognizeEnlarged(region->image, 2 * w, 2 * h, region->pixelsPerPoint);
      return msSince(t0);
    };
    recogniseAlone();
    ask({{"cmd", "snapshot"}, {"id", "warm"}, {"params", {{"ocr", {"msgs"}}}}}, ms);
    std::vector<double> alone;
    for (int i = 0; i < runs; ++i) {
      freshHistory(i + 1);
      region = msgsRegion(*direct, msgBox);  // the window drawn anew, outside both timings
      if (!region) break;
      json out = ask({{"cmd", "snapshot"}, {"id", i}, {"params", {{"ocr", {"msgs"}}}}}, ms);
      if (out.contains("ocrError")) {
        std::printf("serve snapshot: %s (another dunlin process holds the capture lock?)\n",
                    out["ocrError"].dump().c_str());
        break;
      }
      ocrRun.push_back(ms);
      ocrMs.push_back(out.value("ocrMs", 0.0));
      alone.push_back(recogniseAlone());
    }
    printSnapshot("snapshot, serve (aim < 30 ms)", plain, {});
    dunlin::bench::report({"snapshot without recognition, serve, median", median(plain), "ms",
                           "the same, one-shot", oneShotSnapshotMs, "<30"});
    printSnapshot("snapshot ocr [\"msgs\"], serve", ocrRun, ocrMs);

    std::vector<double> sends;
    for (int i = 0; i < std::min(runs, 3); ++i) {
      json out = ask({{"cmd", "send"}, {"id", i}, {"params", reply}}, ms);
      if (out["step"] != "sent") std::printf("serve send: %s\n", out.dump().c_str());
      sends.push_back(ms);
    }
    printSend("send, serve", sends, fixedSendMs);
    dunlin::bench::report({"send through the socket, serve, beyond its fixed waits",
                           median(sends) - fixedSendMs, "ms", "the same in-process (virtual clock)",
                           inProcessSendMs, ""});

    std::printf("%-44s median %8.1f ms   (%dx%d px enlarged twice)\n",
                "recognizer alone on the msgs region", median(alone), w, h);
    if (!ocrRun.empty()) {
      std::printf("serve snapshot ocr [\"msgs\"] / recognizer alone: %.2f (aim <= 1.2)\n",
                  median(ocrRun) / median(alone));
      dunlin::bench::report({"snapshot recognising \"msgs\" read afresh, serve, median",
                             median(ocrRun), "ms", "the recognizer alone on that region",
                             median(alone), "<=1.2x"});
    }
  }
}
