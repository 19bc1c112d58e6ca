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
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "figure.h"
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

// The floor of any hop onto another thread: a bare hand-over and back through
// one mutex and two condition variables.
double bareHandOverMedianUs(int n) {
  std::mutex mu;
  std::condition_variable go, back;
  bool asked = false, answered = false;
  std::thread other([&] {
    for (int i = 0; i < n; ++i) {
      std::unique_lock lock(mu);
      go.wait(lock, [&] { return asked; });
      asked = false;
      answered = true;
      back.notify_one();
    }
  });
  std::vector<double> times;
  for (int i = 0; i < n; ++i) {
    auto t0 = Clock::now();
    std::unique_lock lock(mu);
    asked = true;
    go.notify_one();
    back.wait(lock, [&] { return answered; });
    answered = false;
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  other.join();
  return median(times);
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
    const char* aim;
  };
  const Case cases[] = {{"bad-request ([1])", "[1]", n, ">=200000"},
                        {"status, no desktop", R"({"cmd":"status","id":1})", n / 4, ">=50000"}};
  for (const Case& c : cases) {
    std::string in = writeInput("serve", c.line, c.lines);
    Run d = runWith({dunlin, "serve"}, in);
    Run cat = runWith({"/bin/cat"}, in);
    std::printf("%-34s %14.0f %14.0f   (%ld lines, peak RSS %ld KB)\n", c.name, c.lines / d.seconds,
                c.lines / cat.seconds, c.lines, d.maxRssKb);
    dunlin::bench::report({std::string("serve: ") + c.name, c.lines / d.seconds, "lines/s",
                           "cat, same input", c.lines / cat.seconds, c.aim});
  }

  {
    std::string in = writeInput("rss", R"({"cmd":"status","id":[1,2,3]})", 1000000);
    Run d = runWith({dunlin, "serve"}, in);
    Run cat = runWith({"/bin/cat"}, in);
    std::printf("serve over 1,000,000 status lines: peak RSS %ld KB (aim < 15360 KB)\n",
                d.maxRssKb);
    dunlin::bench::report({"serve: peak RSS over 1,000,000 status lines", d.maxRssKb / 1024.0, "MB",
                           "cat, same input", cat.maxRssKb / 1024.0, "<15"});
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
    double bare = bareHandOverMedianUs(20000);
    std::printf(
        "hop onto the command thread and back: median %.2f us (aim < 20 us), bare hand-over %.2f "
        "us\n",
        median(hops), bare);
    dunlin::bench::report({"serve: hop onto the command thread, median", median(hops), "us",
                           "bare two-thread hand-over", bare, "<20"});
  }

  {
    std::vector<double> ours, floor;
    for (int i = 0; i < 200; ++i) {
      ours.push_back(runWith({dunlin, "status"}, "/dev/null").seconds * 1000);
      floor.push_back(runWith({"/bin/true"}, "/dev/null").seconds * 1000);
    }
    std::printf("one-shot status: median %.2f ms, /bin/true %.2f ms (aim < 10 ms)\n", median(ours),
                median(floor));
    dunlin::bench::report({"one-shot status, no desktop, median", median(ours), "ms", "/bin/true",
                           median(floor), "<10"});
  }
}
