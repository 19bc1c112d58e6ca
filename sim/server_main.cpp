#include "sim/server_main.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "backends/backend.h"
#include "backends/remote.h"
#include "base/json_line.h"
#include "sim/scene_limits.h"
#include "sim/server.h"
#include "sim/server_args.h"
#include "sim/server_socket.h"

extern char** environ;

namespace dunlin::sim {
namespace {

using nlohmann::json;

constexpr int exitUsage = 2;
constexpr int exitFailure = 1;
constexpr int exitNoSimulator = 3;

void say(const std::string& line) { std::fprintf(stderr, "dunlin-sim: %s\n", line.c_str()); }

std::string envSocket() {
  const char* named = std::getenv("DUNLIN_DESKTOP");
  return named && *named ? named : "";
}

// JSON text as a value, or nullopt after saying why not. Nesting is bounded
// like the command host's, since copying and encoding values recurse.
std::optional<json> parseText(const std::string& text, const std::string& what) {
  json value;
  try {
    value = json::parse(text);
  } catch (const json::parse_error& e) {
    say(what + ": not JSON: " + e.what());
    return std::nullopt;
  } catch (const json::exception& e) {  // a number beyond a double's range (1e999)
    say(what + ": " + e.what());
    return std::nullopt;
  }
  if (value.is_structured() && nestedTooDeep(text)) {
    say(what + ": nests deeper than " + std::to_string(maxNesting) + " levels");
    return std::nullopt;
  }
  return value;
}

int control(const SimArgs& args) {
  std::optional<json> request = parseText(args.request, "ctl: the request");
  if (!request) return exitUsage;
  std::string path = args.socket ? *args.socket : envSocket();
  if (path.empty()) path = defaultDesktopSocket();
  ControlResult r = remoteControl(path, *request);
  if (!r.reply) {
    say("ctl: " + r.error);
    return exitNoSimulator;
  }
  std::string line = r.reply->dump(-1, ' ', false, json::error_handler_t::replace);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  const json* ok = r.reply->is_object() && r.reply->contains("ok") ? &(*r.reply)["ok"] : nullptr;
  return ok && *ok == false ? exitFailure : 0;
}

// The text of a scene: from a regular file, or from standard input for "-",
// at most maxSceneBytes; nullopt after saying why not. Opened without
// blocking, so that a pipe with no writer cannot hang the start.
std::optional<std::string> readSceneText(const std::string& file) {
  const bool stdinScene = file == "-";
  const int fd =
      stdinScene ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    say("cannot read the scene " + file + ": " + std::strerror(errno));
    return std::nullopt;
  }
  struct Closer {
    int fd;
    bool own;
    ~Closer() {
      if (own) ::close(fd);
    }
  } closer{fd, !stdinScene};
  struct stat st {};
  if (!stdinScene && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    say("the scene " + file + " is not a regular file (pass a pipe's scene as \"--scene -\")");
    return std::nullopt;
  }
  const std::string tooLarge = "the scene " + file + " is larger than the limit of " +
                               std::to_string(maxSceneBytes) + " bytes";
  if (!stdinScene && static_cast<std::uint64_t>(st.st_size) > maxSceneBytes) {
    say(tooLarge);
    return std::nullopt;
  }
  if (!stdinScene) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::string text;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      say("cannot read the scene " + file + ": " + std::strerror(errno));
      return std::nullopt;
    }
    if (n == 0) return text;
    if (text.size() + static_cast<std::size_t>(n) > maxSceneBytes) {
      say(tooLarge);
      return std::nullopt;
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
}

// The scene file as JSON, or nullopt after saying why not.
std::optional<json> readScene(const std::string& file) {
  std::optional<std::string> text = readSceneText(file);
  if (!text) return std::nullopt;
  return parseText(*text, file);
}

std::optional<LoadedDesktop> loadDesktop(const SimArgs& args, const DesktopLoader& load) {
  std::optional<json> scene;
  if (args.scene && !(scene = readScene(*args.scene))) return std::nullopt;
  std::string where = args.scene ? *args.scene : "the embedded scene";
  try {
    LoadedDesktop d = load(scene ? &*scene : nullptr, args.virtualClock);
    if (d.desktop) return d;
    say(where + ": no desktop");
  } catch (const std::exception& e) {
    say(where + ": " + e.what());
  }
  return std::nullopt;
}

// Stops serving; should a call be stuck inside the desktop (a capture that
// stalls by design), the process ends anyway after a grace period.
void stopServing(std::unique_ptr<Server>& server, std::unique_ptr<SocketFile>& socket,
                 int exitStatus) {
  socket.reset();  // nobody new finds us from here on
  std::thread([exitStatus] {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    std::fflush(nullptr);
    ::_exit(exitStatus);
  }).detach();
  server.reset();
}

sigset_t stopSignals(bool withChild) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  if (withChild) sigaddset(&set, SIGCHLD);
  return set;
}

int listen(const SimArgs& args, LoadedDesktop& loaded) {
  std::string path = args.socket ? *args.socket : envSocket();
  if (path.empty()) {
    path = defaultDesktopSocket();
    std::string why;
    if (!preparePrivateDir(parentDir(path), why)) {
      say(why);
      return exitFailure;
    }
  }
  std::string why;
  std::unique_ptr<SocketFile> socket = SocketFile::listen(path, why);
  if (!socket) {
    say(why);
    return exitFailure;
  }
  auto server = std::make_unique<Server>(socket->takeFd(), *loaded.desktop, loaded.control);
  say("listening on " + path);
  if (args.readyFd) {
    std::string line = path + "\n";
    [[maybe_unused]] ssize_t n = ::write(*args.readyFd, line.data(), line.size());
    ::close(*args.readyFd);
  }
  sigset_t set = stopSignals(false);
  int sig = 0;
  while (sigwait(&set, &sig) != 0) {
  }
  stopServing(server, socket, 0);
  return 0;
}

int spawnCommand(const std::vector<std::string>& command, const std::string& socketPath,
                 pid_t& child) {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "DUNLIN_DESKTOP=", 15) != 0) envStrings.emplace_back(*e);
  }
  envStrings.push_back("DUNLIN_DESKTOP=" + socketPath);
  std::vector<char*> envp, argv;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = command;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);

  // Forked by hand rather than spawned: the command must get a signal of its
  // own when the simulator dies (even by SIGKILL, which nothing can pass on),
  // or it lives on holding the capture lock with no desktop behind it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  const pid_t parent = ::getpid();
  child = ::fork();
  if (child < 0) {
    const int e = errno;
    ::close(report[0]);
    ::close(report[1]);
    return e;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here to exec.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::raise(SIGKILL);  // died before the line above
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execvpe(argv[0], argv.data(), envp.data());
    const int e = errno;
    [[maybe_unused]] ssize_t n = ::write(report[1], &e, sizeof e);
    ::_exit(127);
  }
  ::close(report[1]);
  int e = 0;
  ssize_t n;
  while ((n = ::read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof e)) {
    ::waitpid(child, nullptr, 0);
    child = -1;
    return e;
  }
  return 0;
}

int runUnder(const SimArgs& args, LoadedDesktop& loaded) {
  removeStaleRunDirs();
  std::string why;
  std::string dir = makeRunDir(why);
  if (dir.empty()) {
    say(why);
    return exitFailure;
  }
  std::string path = dir + "/desktop.sock";
  std::unique_ptr<SocketFile> socket = SocketFile::listen(path, why);
  if (!socket) {
    say(why);
    ::rmdir(dir.c_str());
    return exitFailure;
  }
  auto server = std::make_unique<Server>(socket->takeFd(), *loaded.desktop, loaded.control);
  pid_t child = -1;
  int status = 0;
  if (int rc = spawnCommand(args.command, path, child); rc != 0) {
    say("cannot run " + args.command[0] + ": " + std::strerror(rc));
    status = 127;
  } else {
    sigset_t set = stopSignals(true);
    for (;;) {
      siginfo_t info{};
      if (sigwaitinfo(&set, &info) < 0) continue;
      if (info.si_signo == SIGCHLD) {
        int ws = 0;
        if (::waitpid(child, &ws, WNOHANG) == child) {
          status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
          break;
        }
        continue;
      }
      // A terminal's signal reaches the command by itself; pass on the others.
      if (info.si_code != SI_KERNEL) ::kill(child, info.si_signo);
    }
  }
  stopServing(server, socket, status);
  ::rmdir(dir.c_str());
  return status;
}

}  // namespace

int runSimulator(const std::vector<std::string>& argv, const DesktopLoader& load) {
  ParsedArgs parsed = parseSimArgs(argv);
  if (!parsed.args) {
    say(parsed.error);
    std::fputs(simUsage, stderr);
    return exitUsage;
  }
  const SimArgs& args = *parsed.args;
  if (args.mode == SimArgs::Mode::help) {
    std::fputs(simUsage, stdout);
    return 0;
  }
  ::signal(SIGPIPE, SIG_IGN);
  if (args.mode == SimArgs::Mode::control) return control(args);
  if (args.readyFd && ::fcntl(*args.readyFd, F_GETFD) == -1) {
    say("--ready-fd " + std::to_string(*args.readyFd) + " is not an open descriptor");
    return exitUsage;
  }
  std::optional<LoadedDesktop> loaded = loadDesktop(args, load);
  if (!loaded) return exitUsage;
  // Every thread started from here on leaves the stop signals to sigwait.
  sigset_t set = stopSignals(args.mode == SimArgs::Mode::runUnder);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  return args.mode == SimArgs::Mode::runUnder ? runUnder(args, *loaded) : listen(args, *loaded);
}

}  // namespace dunlin::sim
