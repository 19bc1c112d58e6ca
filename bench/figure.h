// One figure of the benchmark report (scripts/bench-report.sh): what was
// measured, the reference measured beside it in the same run, and the aim.
// A program prints its own readable output as it likes and one figure line
// for each number the report shows.
#pragma once

#include <cstdio>
#include <string>

namespace dunlin::bench {

struct Figure {
  std::string what;  // "serve: bad-request lines"
  double value = 0;
  std::string unit;       // "lines/s", "ms", "MB", "%"
  std::string reference;  // what the reference is; "" for none
  double referenceValue = 0;
  // "" for none, else an operator and a number, the number followed by "x"
  // when it is a multiple of the reference: "<10", ">=200000", "<=0.6x".
  std::string aim;
};

// A tab-separated line that starts with "figure".
inline void report(const Figure& f) {
  std::printf("figure\t%s\t%.6g\t%s\t%s\t%.6g\t%s\n", f.what.c_str(), f.value, f.unit.c_str(),
              f.reference.c_str(), f.referenceValue, f.aim.c_str());
  std::fflush(stdout);
}

}  // namespace dunlin::bench
