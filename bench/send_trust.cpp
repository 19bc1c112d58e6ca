// The acting commands against the awkward workbenches of the test table
// (tests/awkward_cases.h), in-process on the simulator's virtual clock: for
// each case the deliveries per command, the command's time in workbench
// seconds and in wall seconds, and whether a "sent" was false.
//
//   build/bench/bench_send_trust
//
// Aims: one delivery wherever a delivery happened at all (never two), no
// "sent" without exactly one delivery, the whole table in under 10 s of wall
// time. The reference beside the wall time is the table's workbench time:
// what it would take on a real clock.
#include <cstdio>

#include "figure.h"
#include "tests/awkward_cases.h"

int main() {
  using namespace dunlin::awkward;
  double wall = 0, workbench = 0;
  int falseSent = 0, doubles = 0, wrong = 0, count = 0;
  std::printf("%-66s %-24s %10s %9s %9s\n", "case", "step", "delivered", "wb s", "wall s");
  for (const Case& c : cases()) {
    const Result r = run(c);
    ++count;
    wall += r.wallSeconds;
    workbench += r.workbenchSeconds;
    const std::string step = r.outcome.value("step", "");
    if (step == "sent" && r.deliveries.size() != 1) ++falseSent;
    if (r.deliveries.size() > 1) ++doubles;
    if (r.outcome != c.outcome || r.deliveries != c.deliveries) ++wrong;
    std::printf("%-66s %-24s %10zu %9.2f %9.3f\n", c.name.c_str(), step.c_str(),
                r.deliveries.size(), r.workbenchSeconds, r.wallSeconds);
  }
  std::printf("%d cases, %d not as the table says\n", count, wrong);
  using dunlin::bench::Figure;
  using dunlin::bench::report;
  report(Figure{"awkward workbench table: wall time", wall, "s", "its workbench time", workbench,
                "<10"});
  report(Figure{"awkward workbench table: false \"sent\"", double(falseSent), "", "", 0, "<=0"});
  report(Figure{"awkward workbench table: replies delivered twice", double(doubles), "", "", 0,
                "<=0"});
  return 0;
}
