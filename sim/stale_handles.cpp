#include "stale_handles.h"

#include <cstdint>
#include <string_view>

namespace dunlin::sim {
namespace {

struct Fnv {
  std::uint64_t h = 1469598103934665603ull;
  void add(std::string_view s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xff) * 1099511628211ull;  // ends each part, so "ab","c" differs from "a","bc"
  }
};

std::string suffix(std::uint64_t generation) {
  return generation ? "~" + std::to_string(generation) : "";
}

}  // namespace

std::string listRowsSuffix(TokenTable& tokens, const std::string& windowKey,
                           const ReceptionScene& r) {
  if (!r.reading.staleList) return "";
  Fnv order;
  for (const Conversation& c : r.conversations) order.add(c.id);
  return suffix(tokens.generation(windowKey + "/list/rows", order.h));
}

std::string messageRowsSuffix(TokenTable& tokens, const std::string& windowKey,
                              const ReceptionScene& r, const ReceptionLayout& L) {
  if (!r.reading.staleMessages) return "";
  Fnv view;
  const Conversation* open = openConversation(r);
  view.add(open ? open->id : "");
  for (const MessageLayout& m : L.shown) view.add(std::to_string(m.index));
  return suffix(tokens.generation(windowKey + "/messages", view.h));
}

}  // namespace dunlin::sim
