// Hostile input, each to the process it is aimed at: how long until the
// refusal (or the bound), and the process's peak memory meanwhile. Every input
// is made here; each process runs as a child of its own and is measured by
// time(1) (wall time, peak resident memory).
#include <cairo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

// After <cstdio>: the header uses FILE without including it.
#include <jpeglib.h>

#include "figure.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string dunlinBin = DUNLIN_BIN;
const std::string simBin = std::filesystem::path(DUNLIN_BIN).parent_path() / "dunlin-sim";

struct Run {
  double ms = 0, peakMB = 0;
  std::string out, err;
  int status = -1;
};

// Runs argv with `input` written to its standard input by a thread of ours.
Run run(const std::vector<std::string>& command, const std::string& input,
        const std::vector<std::string>& env = {}) {
  // Through time(1): a child forked from this process would count the pages
  // of ours it shares until its exec (the gigabyte line among them) as its peak.
  const std::string peakFile = "/tmp/dunlin-bench-hostile-peak-" + std::to_string(::getpid());
  std::vector<std::string> argv = {"/usr/bin/time", "-f", "%M", "-o", peakFile};
  argv.insert(argv.end(), command.begin(), command.end());
  int in[2], out[2], err[2];
  if (::pipe(in) || ::pipe(out) || ::pipe(err)) return {};
  const auto start = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0), ::dup2(out[1], 1), ::dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(in[0]), ::close(out[1]), ::close(err[1]);
  std::thread writer([&] {
    const char* p = input.data();
    std::size_t left = input.size();
    while (left > 0) {
      const ssize_t n = ::write(in[1], p, std::min<std::size_t>(left, 1 << 20));
      if (n <= 0) break;
      p += n, left -= static_cast<std::size_t>(n);
    }
    ::close(in[1]);
  });
  Run r;
  auto drain = [](int fd, std::string& into) {
    char buf[1 << 16];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) into.append(buf, n);
    ::close(fd);
  };
  std::thread errReader([&] { drain(err[0], r.err); });
  drain(out[0], r.out);
  errReader.join();
  writer.join();
  int ws = 0;
  ::waitpid(pid, &ws, 0);
  r.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  // The last line: time(1) writes a line about a non-zero status before it.
  std::ifstream peak(peakFile);
  std::string last;
  for (std::string line; std::getline(peak, line);)
    if (!line.empty()) last = line;
  r.peakMB = last.empty() ? 0 : std::stod(last) / 1024.0;
  std::remove(peakFile.c_str());
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  return r;
}

void show(const std::string& what, const Run& r, double aimMs, const std::string& outcome) {
  std::printf("%-58s %9.0f ms %7.1f MB  %s\n", what.c_str(), r.ms, r.peakMB, outcome.c_str());
  dunlin::bench::report({what + ": time", r.ms, "ms", "", 0, "<" + std::to_string(int(aimMs))});
  dunlin::bench::report({what + ": peak memory", r.peakMB, "MB", "", 0, "<400"});
}

std::string firstLine(const std::string& s) {
  std::string l = s.substr(0, s.find('\n'));
  return l.size() > 100 ? l.substr(0, 100) + "…" : l;
}

// A progressive JPEG of noise, `side` pixels square.
std::vector<std::uint8_t> progressiveJpeg(int side) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = c.image_height = static_cast<JDIMENSION>(side);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::mt19937 rng(7);
  std::vector<unsigned char> row(static_cast<std::size_t>(side) * 3);
  while (c.next_scanline < c.image_height) {
    for (auto& b : row) b = static_cast<unsigned char>(rng());
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<std::uint8_t> out(mem, mem + size);
  std::free(mem);
  jpeg_destroy_compress(&c);
  return out;
}

// The file with its first scan repeated `copies` times after itself.
std::vector<std::uint8_t> scanBomb(const std::vector<std::uint8_t>& b, int copies) {
  std::size_t i = 2;
  while (i + 4 <= b.size() && b[i] == 0xff && b[i + 1] != 0xda)
    i += 2 + ((b[i + 2] << 8) | b[i + 3]);
  std::size_t end = i + 2 + ((b[i + 2] << 8) | b[i + 3]);
  while (end + 1 < b.size() &&
         !(b[end] == 0xff && b[end + 1] != 0 && (b[end + 1] < 0xd0 || b[end + 1] > 0xd7)))
    ++end;
  std::vector<std::uint8_t> out(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(end));
  for (int k = 0; k < copies; ++k)
    out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(i),
               b.begin() + static_cast<std::ptrdiff_t>(end));
  out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(end), b.end());
  return out;
}

// A page of text-like noise: short dark strokes in rows, as glyphs stand.
void textLikePng(const std::string& path, int side) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  std::mt19937 rng(3);
  for (int y = 8; y + 14 < side; y += 20)
    for (int x = 6; x + 12 < side; x += 14)
      for (int k = 0; k < 3; ++k) {
        cairo_rectangle(cr, x + static_cast<int>(rng() % 10), y + static_cast<int>(rng() % 12),
                        1 + static_cast<int>(rng() % 6), 1 + static_cast<int>(rng() % 3));
        cairo_fill(cr);
      }
  cairo_surface_write_to_png(s, path.c_str());
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

void write(const std::string& path, const void* data, std::size_t size) {
  std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), size);
}

std::string blocksFile(const std::string& path, int side, bool ocr) {
  return R"({"path":")" + path + R"(","msgBox":[0,0,)" + std::to_string(side) + "," +
         std::to_string(side) + "]" + (ocr ? R"(,"ocr":true)" : "") + "}";
}

}  // namespace

int main() {
  const std::string dir = "/tmp/dunlin-bench-hostile-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::vector<std::string> noDesktop = {"DUNLIN_DESKTOP=" + dir + "/no.sock"};
  std::printf("%-58s %12s %10s  %s\n", "hostile input", "until answer", "peak", "answer");

  // dunlin: image files.
  const int side = 2000;
  const std::vector<std::uint8_t> legal = progressiveJpeg(side);
  write(dir + "/legal.jpg", legal.data(), legal.size());
  const std::vector<std::uint8_t> bomb = scanBomb(legal, 410);
  write(dir + "/bomb.jpg", bomb.data(), bomb.size());
  Run ref = run({dunlinBin, "blocks-file"}, blocksFile(dir + "/legal.jpg", side, false), noDesktop);
  show("blocks-file, legal progressive JPEG 2000x2000 (reference)", ref, 2000,
       firstLine(ref.out).substr(0, 40));
  Run r = run({dunlinBin, "blocks-file"}, blocksFile(dir + "/bomb.jpg", side, false), noDesktop);
  show("blocks-file, the same with its first scan 410 times", r, 2000, firstLine(r.out));

  for (int png : {1000, 3162}) {
    const std::string path = dir + "/text" + std::to_string(png) + ".png";
    textLikePng(path, png);
    r = run({dunlinBin, "blocks-file"}, blocksFile(path, png, true), noDesktop);
    const std::string what = "blocks-file ocr, text-like PNG " + std::to_string(png) + "x" +
                             std::to_string(png) + " (bound 20 s)";
    show(what, r, 25000,
         firstLine(r.out));  // the bound, and the file's decoding and the engine's start
  }

  // dunlin: serve lines.
  const std::string huge = "{\"cmd\":\"status\",\"id\":\"" + std::string(1u << 30, 'x') +
                           "\"}\n{\"cmd\":\"status\",\"id\":2}\n";
  r = run({dunlinBin, "serve"}, huge, noDesktop);
  show("serve, a 1 GB line, then a request", r, 2000,
       firstLine(r.out) + " then " + firstLine(r.out.substr(r.out.find('\n') + 1)));

  // dunlin-sim: scene files.
  {
    std::ofstream out(dir + "/many.json");
    out << R"({"apps":[{"pid":7,"windows":[{"kind":"reception","conversations":[)";
    for (int i = 0; i < 2'000'000; ++i)
      out << (i ? "," : "") << R"({"nick":"n)" << i << R"(","messages":[{"text":"x"}]})";
    out << "]}]}]}";
  }
  {
    std::ofstream out(dir + "/list.json");
    out << R"({"apps":[{"pid":7,"windows":[{"kind":"reception","conversations":[)";
    for (int i = 0; i < 200'000; ++i) out << (i ? "," : "") << R"({"nick":"n)" << i << R"("})";
    out << "]}]}]}";
  }
  {
    std::ofstream out(dir + "/nick.json");
    out << R"({"apps":[{"pid":7,"windows":[{"kind":"reception","conversations":[{"nick":")"
        << std::string(200u << 20, 'a') << R"("}]}]}]})";
  }
  std::ofstream(dir + "/overflow.json") << R"({"idleSeconds":1e999})";
  const std::pair<std::string, std::string> scenes[] = {
      {"scene, 2 million conversations (file)", dir + "/many.json"},
      {"scene, 200000 conversations under the size limit", dir + "/list.json"},
      {"scene, a 200 MB nick", dir + "/nick.json"},
      {"scene, 1e999", dir + "/overflow.json"},
      {"scene, /dev/zero", "/dev/zero"},
  };
  for (const auto& [what, file] : scenes) {
    r = run({simBin, "--scene", file, "--", "/bin/true"}, "");
    show(what, r, 2000, "exit " + std::to_string(r.status) + ": " + firstLine(r.err));
  }

  // dunlin-sim: control requests to a running simulator (its own peak memory).
  const std::string sock = dir + "/sim.sock";
  pid_t sim = ::fork();
  if (sim == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::execl(simBin.c_str(), simBin.c_str(), "--socket", sock.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int i = 0; i < 500 && !std::filesystem::exists(sock); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::pair<std::string, std::string> requests[] = {
      {"ctl set, a pointer index of 400000000",
       R"({"op":"set","path":"/apps/0/windows/0/conversations/400000000","value":1})"},
      {"ctl advance, 1e999", R"({"op":"advance","seconds":1e999})"},
  };
  for (const auto& [what, request] : requests) {
    r = run({simBin, "ctl", "--socket", sock, request}, "");
    std::ifstream status("/proc/" + std::to_string(sim) + "/status");
    double simPeak = 0;
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) simPeak = std::stod(line.substr(6)) / 1024.0;
    r.peakMB = std::max(r.peakMB, simPeak);
    show(what, r, 2000, "exit " + std::to_string(r.status) + ": " + firstLine(r.out + r.err));
  }
  ::kill(sim, SIGTERM);
  ::waitpid(sim, nullptr, 0);
  std::filesystem::remove_all(dir);
}
