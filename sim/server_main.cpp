#include "sim/server_main.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "backends/backend.h"
#include "backends/remote.h"
#include "host/json_line.h"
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
  }
  if (value.is_structured() && !parseJson(text)) {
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

// The scene file as JSON, or nullopt after saying why not.
std::optional<json> readScene(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    say("cannot read the scene " + file + ": " + std::strerror(errno));
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  return parseText(text.str(), file);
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

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  int rc = posix_spawnp(&child, argv[0], nullptr, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  return rc;
}

int runUnder(const SimArgs& args, LoadedDesktop& loaded) {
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
