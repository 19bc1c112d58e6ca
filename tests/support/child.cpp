/*
 * Starts a program with its standard input and output on pipes, talks to it a line at a time and
 * collects its exit status. The constructor keeps the parent's two pipe ends: send writes to one,
 * readLine gathers bytes from the other in buffered_ and hands out whole lines from there. A
 * closed end is marked -1, so closing twice does nothing. Once wait has filled status_, the pid
 * has been reaped and must not be signalled or waited for again.
 */
#include "support/child.h"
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
#include <thread>

namespace dunlin::testing {

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  int in[2], out[2];
  // Close-on-exec keeps the pipe ends out of the new program, except the copies made on 0 and 1.
  // If the child held in[1] itself, closeInput would never give it an end of input.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC)) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  try {
    pid_ = spawn(argv, env, &fa);
  } catch (...) {
    posix_spawn_file_actions_destroy(&fa);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    throw;
  }
  posix_spawn_file_actions_destroy(&fa);
  // While the parent held out[1] open, reading out[0] would never come to an end after the child's
  // exit.
  close(in[0]);
  close(out[1]);
  in_ = in[1];
  out_ = out[0];
}

Child::~Child() {
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void Child::send(const std::string& line) {
  std::string data = line + "\n";
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(in_, data.data() + done, data.size() - done);
    if (n <= 0) return;  // the child has gone; readLine tells
    done += static_cast<std::size_t>(n);
  }
}

std::optional<std::string> Child::readLine(double timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    // One read may bring several lines or part of one: with "a\nb\nc" buffered, two calls give "a"
    // and "b", and "c" waits for its line feed.
    auto nl = buffered_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return line;
    }
    // Worked out anew each round, so output trickling in without a line feed doesn't extend the
    // deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0 || out_ < 0) return std::nullopt;
    pollfd fd{out_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
    char buf[65536];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    buffered_.append(buf, static_cast<std::size_t>(n));
  }
}

void Child::closeInput() {
  if (in_ >= 0) {
    close(in_);
    in_ = -1;
  }
}

int Child::finish(double timeoutSeconds) {
  if (status_) return *status_;
  closeInput();
  return wait(timeoutSeconds);
}

bool Child::outputWaiting(double timeoutSeconds) {
  if (!buffered_.empty()) return true;
  if (out_ < 0) return false;
  pollfd fd{out_, POLLIN, 0};
  // A hang-up without data doesn't count as output, hence the check for POLLIN.
  return poll(&fd, 1, static_cast<int>(timeoutSeconds * 1000)) > 0 && (fd.revents & POLLIN);
}

// Lines already buffered are dropped too, so readLine then returns nullopt at once.
void Child::closeOutput() {
  if (out_ >= 0) close(out_);
  out_ = -1;
  buffered_.clear();
}

int Child::wait(double timeoutSeconds) {
  if (status_) return *status_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      // Remembered like a real status: later calls return -1 and the destructor leaves the pid
      // alone.
      status_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A child ended by SIGKILL (9) gives 137.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return *status_;
}

}  // namespace dunlin::testing
