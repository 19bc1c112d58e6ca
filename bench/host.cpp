// The command host's figures: serve throughput beside `cat`, the hop onto the
// command thread, one-shot start-up beside /bin/true, and resident memory.
//   build/bench/bench_host [lines]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/main_queue.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  double seconds;
  long maxRssKb;
};

// Runs argv with stdin from `inputPath` and stdout to /dev/null.
Run runWith(const std::vector<std::string>& argv, const std::string& inputPath) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, inputPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> env = {"DUNLIN_DESKTOP=/nonexistent/sock"};
  for (char** e = environ; *e; ++e) env.push_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  auto t0 = Clock::now();
  pid_t pid;
  if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0) {
    std::perror("spawn");
    std::exit(1);
  }
  int status;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  posix_spawn_file_actions_destroy(&fa);
  return {std::chrono::duration<double>(Clock::now() - t0).count(), ru.ru_maxrss};
}

std::string writeInput(const std::string& name, const std::string& line, long count) {
  std::string path = "/tmp/dunlin-bench-" + name + ".txt";
  std::ofstream f(path);
  for (long i = 0; i < count; ++i) f << line << '\n';
  return path;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const long n = argc > 1 ? std::atol(argv[1]) : 1000000;
  const std::string dunlin = DUNLIN_BIN;

  std::printf("%-34s %14s %14s\n", "serve input", "dunlin lines/s", "cat lines/s");
  struct Case {
    const char* name;
    const char* line;
    long lines;
  };
  const Case cases[] = {{"bad-request ([1])", "[1]", n},
                        {"status, no desktop", R"({"cmd":"status","id":1})", n / 4}};
  for (const Case& c : cases) {
    std::string in = writeInput("serve", c.line, c.lines);
    Run d = runWith({dunlin, "serve"}, in);
    Run cat = runWith({"/bin/cat"}, in);
    std::printf("%-34s %14.0f %14.0f   (%ld lines, peak RSS %ld KB)\n", c.name, c.lines / d.seconds,
                c.lines / cat.seconds, c.lines, d.maxRssKb);
  }

  {
    std::string in = writeInput("rss", R"({"cmd":"status","id":[1,2,3]})", 1000000);
    Run d = runWith({dunlin, "serve"}, in);
    std::printf("serve over 1,000,000 status lines: peak RSS %ld KB (aim < 15360 KB)\n", d.maxRssKb);
  }

  {
    // The command thread serves for the life of the process, as in dunlin.
    auto* queue = new dunlin::MainQueue;  // never destroyed: its thread never ends
    std::thread([queue] { queue->runForever(); }).detach();
    std::vector<double> hops;
    for (int i = 0; i < 20000; ++i) {
      auto t0 = Clock::now();
      queue->runSync([] {});
      hops.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::printf("hop onto the command thread and back: median %.2f us (aim < 20 us)\n",
                median(hops));
  }

  {
    std::vector<double> ours, floor;
    for (int i = 0; i < 200; ++i) {
      ours.push_back(runWith({dunlin, "status"}, "/dev/null").seconds * 1000);
      floor.push_back(runWith({"/bin/true"}, "/dev/null").seconds * 1000);
    }
    std::printf("one-shot status: median %.2f ms, /bin/true %.2f ms (aim < 10 ms)\n", median(ours),
                median(floor));
  }
}
