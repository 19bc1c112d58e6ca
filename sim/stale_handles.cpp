#include "stale_handles.h"

#include <cstdint>
#include <string_view>

#include "seam/fnv.h"

namespace dunlin::sim {
namespace {

struct Fnv : Fnv1a {
  void add(std::string_view s) {
    Fnv1a::add(s);
    Fnv1a::add(std::uint8_t{0xff});  // ends each part, so "ab","c" differs from "a","bc"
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
