#include "base/outcome.h"

namespace dunlin {

void emit(Outcome obj) { throw Done{std::move(obj)}; }

void fail(const std::string& step, const Outcome& extra) {
  Outcome o = {{"ok", false}, {"step", step}};
  if (extra.is_object())
    for (auto& [k, v] : extra.items()) o[k] = v;
  throw Done{std::move(o)};
}

}  // namespace dunlin
