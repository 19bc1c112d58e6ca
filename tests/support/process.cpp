/*
 * Runs a program to its end, feeding its input while collecting its output and errors, and splits
 * such text into lines. One poll loop serves all three pipes, because writing the whole input
 * before reading could leave parent and child each blocked on a full pipe. The loop stops when
 * both output streams have ended or the deadline has passed, and only then is the child reaped and
 * its status worked out.
 */
#include "support/process.h"
#include "support/serial.h"
#include "support/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace dunlin::testing {

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input,
                         const std::map<std::string, std::string>& env, double timeoutSeconds) {
  SerialSection serial;
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
    throw std::runtime_error("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);

  pid_t pid = -1;
  try {
    pid = spawn(argv, env, &fa);
  } catch (...) {
    posix_spawn_file_actions_destroy(&fa);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    throw;
  }
  posix_spawn_file_actions_destroy(&fa);
  // The parent's copies of the child's ends have to go, or the output streams would never report
  // their end and the loop would run to the deadline.
  close(in[0]);
  close(out[1]);
  close(err[1]);

  ProcessResult result;
  // POLLOUT promises room for some bytes, not for a long input; a blocking write could stall here
  // while the child waits for its output to be read.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  std::size_t written = 0;
  int inFd = in[1];
  // There would be no last byte to trigger the close in the loop, so an empty input is ended here.
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  bool outOpen = true, errOpen = true, timedOut = false;
  // What counts is the end of both streams, not the child's exit: a process that inherited one of
  // them keeps the loop going.
  while (outOpen || errOpen) {
    pollfd fds[3];
    int n = 0;
    // Open descriptors are packed from slot 0 each round, so a slot doesn't tell the stream; the
    // code below compares fds[i].fd instead.
    if (outOpen) fds[n++] = {out[0], POLLIN, 0};
    if (errOpen) fds[n++] = {err[0], POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    if (poll(fds, n, static_cast<int>(left)) < 0) continue;
    for (int i = 0; i < n; ++i) {
      // A hang-up also sets revents, and the read that follows then returns 0 and marks the stream
      // as ended.
      if (!fds[i].revents) continue;
      if (fds[i].fd == inFd) {
        ssize_t w = write(inFd, input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        if (w < 0 || written == input.size()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      char buf[65536];
      ssize_t r = read(fds[i].fd, buf, sizeof buf);
      bool isOut = fds[i].fd == out[0];
      if (r <= 0) {
        (isOut ? outOpen : errOpen) = false;
      } else {
        (isOut ? result.out : result.err).append(buf, static_cast<std::size_t>(r));
      }
    }
  }
  if (inFd >= 0) close(inFd);
  close(out[0]);
  close(err[0]);
  // The kill must come before waitpid, which blocks without a time limit.
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // Checked first, since the killed child would otherwise be reported as 128 + 9 = 137 instead of
  // -1.
  if (timedOut)
    result.status = -1;
  else if (WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.status = 128 + WTERMSIG(status);
  return result;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // "a\nb" and "a\nb\n" both give "a" and "b"; an empty line in the middle is kept as an empty
  // string, and empty text gives no lines.
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

}  // namespace dunlin::testing
