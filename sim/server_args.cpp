#include "sim/server_args.h"

#include <charconv>

namespace dunlin::sim {

const char* const simUsage =
    "usage: dunlin-sim [--scene FILE] [--clock virtual|real] [--socket PATH] [--ready-fd N]\n"
    "       dunlin-sim [--scene FILE] [--clock virtual|real] -- COMMAND [ARGS...]\n"
    "       dunlin-sim ctl [--socket PATH] JSON\n";

namespace {

ParsedArgs refuse(std::string why) { return {std::nullopt, std::move(why)}; }

// "--name VALUE" or "--name=VALUE"; advances i past what it took.
std::optional<std::string> optionValue(const std::vector<std::string>& argv, std::size_t& i,
                                       const std::string& name, std::string& error) {
  const std::string& a = argv[i];
  if (a == name) {
    if (i + 1 >= argv.size()) {
      error = name + " needs a value";
      return std::nullopt;
    }
    return argv[++i];
  }
  if (a.size() > name.size() && a.compare(0, name.size(), name) == 0 && a[name.size()] == '=') {
    return a.substr(name.size() + 1);
  }
  return std::nullopt;
}

}  // namespace

ParsedArgs parseSimArgs(const std::vector<std::string>& argv) {
  SimArgs args;
  std::size_t i = 0;
  bool control = !argv.empty() && argv[0] == "ctl";
  if (control) {
    args.mode = SimArgs::Mode::control;
    i = 1;
  }
  std::optional<std::string> request;
  for (; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    std::string error;
    if (a == "--help" || a == "-h") {
      args.mode = SimArgs::Mode::help;
      return {args, {}};
    }
    if (!control && a == "--") {
      args.command.assign(argv.begin() + static_cast<std::ptrdiff_t>(i) + 1, argv.end());
      if (args.command.empty()) return refuse("-- needs a command to run");
      args.mode = SimArgs::Mode::runUnder;
      break;
    }
    if (auto v = optionValue(argv, i, "--socket", error)) {
      if (v->empty()) return refuse("--socket needs a path");
      args.socket = *v;
      continue;
    }
    if (!error.empty()) return refuse(error);
    if (!control) {
      if (auto v = optionValue(argv, i, "--scene", error)) {
        if (v->empty()) return refuse("--scene needs a file");
        args.scene = *v;
        continue;
      }
      if (!error.empty()) return refuse(error);
      if (auto v = optionValue(argv, i, "--clock", error)) {
        if (*v != "virtual" && *v != "real")
          return refuse("--clock is \"virtual\" or \"real\", not \"" + *v + "\"");
        args.virtualClock = *v == "virtual";
        continue;
      }
      if (!error.empty()) return refuse(error);
      if (auto v = optionValue(argv, i, "--ready-fd", error)) {
        int fd = -1;
        auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), fd);
        if (ec != std::errc() || end != v->data() + v->size() || fd < 0) {
          return refuse("--ready-fd needs a descriptor number, not \"" + *v + "\"");
        }
        args.readyFd = fd;
        continue;
      }
      if (!error.empty()) return refuse(error);
    }
    if (control && !request && (a.empty() || a[0] != '-')) {
      request = a;
      continue;
    }
    return refuse("unexpected argument \"" + a + "\"");
  }
  if (control) {
    if (!request) return refuse("ctl needs a JSON request, such as '{\"op\":\"events\"}'");
    args.request = *request;
  }
  if (args.mode == SimArgs::Mode::runUnder && (args.socket || args.readyFd)) {
    return refuse("a command runs on a private socket of its own: no --socket or --ready-fd");
  }
  return {args, {}};
}

}  // namespace dunlin::sim
