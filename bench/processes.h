// Programs the benchmarks start: a process with pipes on its standard input
// and output, and a dunlin-sim on a private socket for the life of a run.
#pragma once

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
#include <string>
#include <thread>
#include <vector>

#include "backends/remote.h"

// POSIX has the program declare this itself; `environment` and `Simulator` both read it.
extern char** environ;

namespace bench {

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper of the
// two middle values: 1, 2, 3, 4 picks index 2, so 3.
inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The pointers reach into the strings of `v`, so `v` must outlive the result and stay unchanged
// while it is used. The closing null marks the end of the list for posix_spawn.
inline std::vector<char*> cstrings(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (auto& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Drops an inherited DUNLIN_DESKTOP, so the child sees one value for it, the socket given here.
inline std::vector<std::string> environment(const std::string& socket) {
  std::vector<std::string> env = {"DUNLIN_DESKTOP=" + socket};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("DUNLIN_DESKTOP=", 0) != 0) env.push_back(*e);
  return env;
}

// A program with pipes on its standard input and output.
class Piped {
 public:
  Piped(std::vector<std::string> argv, const std::string& socket) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) std::exit(1);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    // A child that kept the write end of its own input would never see end of file after
    // `closeInput`.
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::vector<std::string> env = environment(socket);
    if (posix_spawn(&pid_, argv[0].c_str(), &fa, nullptr, cstrings(argv).data(),
                    cstrings(env).data()) != 0) {
      std::perror("spawn");
      std::exit(1);
    }
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Piped() { finish(); }
  pid_t pid() const { return pid_; }

  // A pipe may take only part of a large text, so the loop goes on from `done`. It blocks while
  // the pipe is full and gives up without a report on an error.
  void write(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(in_, text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  void closeInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }
  // One read may bring several lines or half of one, so what follows the newline stays in `buf_`
  // for the next call. After "a\nb" and end of file, the calls return "a", then "b", then an empty
  // string.
  std::string readLine() {
    for (;;) {
      auto nl = buf_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return line;
      }
      char chunk[65536];
      ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) {
        std::string rest;
        rest.swap(buf_);
        return rest;
      }
      buf_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // Input closes first, so that a child reading to end of file can leave before waitpid blocks on
  // it. The fields go back to -1, which makes a second call, such as the destructor's, do nothing.
  void finish() {
    closeInput();
    if (out_ >= 0) ::close(out_);
    out_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buf_;
};

// A dunlin-sim on a private socket, with the default scene unless `args`
// (further options of dunlin-sim) say otherwise.
class Simulator {
 public:
  explicit Simulator(const std::string& program, const std::vector<std::string>& args = {}) {
    // An array, not a pointer to a literal, because mkdtemp writes the chosen name over the X's.
    char tmpl[] = "/tmp/dunlin-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) std::exit(1);
    dir_ = tmpl;
    socket_ = dir_ + "/desktop.sock";
    std::vector<std::string> argv = {program, "--socket", socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, (dir_ + "/sim.err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, program.c_str(), &fa, nullptr, cstrings(argv).data(), environ) != 0) {
      std::perror("spawn dunlin-sim");
      std::exit(1);
    }
    posix_spawn_file_actions_destroy(&fa);
    // Each try opens a connection and drops it at once; up to 1000 tries 10 ms apart give the
    // simulator at least 10 s to start listening. Running out of tries raises no error here, so
    // callers check their own connection.
    for (int i = 0; i < 1000 && !dunlin::connectRemoteDesktop(socket_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~Simulator() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    // With an error code remove_all reports a failed removal without throwing, which a destructor
    // must not do.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& socket() const { return socket_; }
  const std::string& dir() const { return dir_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string dir_, socket_;
};

}  // namespace bench
