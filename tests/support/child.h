// A long-lived child process spoken to line by line (a serve session).
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/serial.h"

namespace dunlin::testing {

class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Writes `line` and a line feed to the child's standard input.
  void send(const std::string& line);
  // The next line of its standard output, or nullopt at its end or after
  // `timeoutSeconds`.
  std::optional<std::string> readLine(double timeoutSeconds = 30);
  // Writes the line and reads one answer.
  std::optional<std::string> ask(const std::string& line, double timeoutSeconds = 30) {
    send(line);
    return readLine(timeoutSeconds);
  }
  // Closes its standard input, as a one-shot caller does after its parameters.
  void closeInput();
  // Closes its standard input and waits for it to end: its exit status (or
  // 128 + signal), or -1 after the time-out (it is then killed).
  int finish(double timeoutSeconds = 30);
  // Waits for it to end with its standard input left open: its exit status
  // (or 128 + signal), or -1 after the time-out (it is then killed).
  int wait(double timeoutSeconds = 30);
  // Whether some of its output is there to be read, without reading it.
  bool outputWaiting(double timeoutSeconds);
  // Stops reading its standard output, as a driver that has gone away would.
  void closeOutput();
  pid_t pid() const { return pid_; }

 private:
  SerialSection serial_;
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffered_;
  std::optional<int> status_;
};

}  // namespace dunlin::testing
