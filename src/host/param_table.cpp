/*
 * Describes the parameters of the commands as constant rows of word, name, presence, JSON Schema
 * text and description, and derives everything else from them. The schema texts are parsed once,
 * on first use, into a list kept in row order, so a row's index also finds its parsed schema.
 * paramsSchema merges the rows of one word into the object schema that is published and checked
 * against, while unknownParams uses the same rows to list what a caller sent that they do not
 * provide for.
 */
#include "host/param_table.h"

#include <algorithm>

namespace dunlin {
namespace {

using enum Presence;

// One row per parameter; a new parameter is one more row of its word.
constexpr ParamSpec rows[] = {
    {"snapshot", "ocr", optional,
     R"({"type":"array","items":{"type":"string","enum":["msgs","list","side"]}})",
     "Regions to recognise from one screenshot: \"msgs\" (message history), \"list\" "
     "(conversation list), \"side\" (side panel). Without it no screenshot is taken."},
    {"snapshot", "up", optional, R"({"type":"number"})",
     "Factor by which region images are enlarged before recognition (default 2; 1 or less: "
     "not at all)."},
    {"snapshot", "wakeMs", optional, R"({"type":"number"})",
     "When the workbench is in the background and a region is to be recognised: make the "
     "reception window its main and focused window, wait this many milliseconds, then "
     "capture. Below 0: no wake."},
    {"snapshot", "crops", optional,
     R"({"type":"array","items":{"type":"array","items":{"type":"number"},"minItems":4,"maxItems":4}})",
     "Rectangles [x, y, width, height] in window points to return as JPEG crops. Used only "
     "together with \"ocr\"."},
    {"snapshot", "messages", optional, R"({"type":"boolean"})",
     "true: also recognise the message history and group its lines into messages, each with "
     "its side (buyer, seller or workbench), text, box and the time stamped above it."},
    {"snapshot", "unread", optional, R"({"type":"boolean"})",
     "true: every conversation entry also gets its unread count (0 when none; 100 stands for "
     "\"99+\")."},

    {"snapshot", "mark", optional, R"({"type":"boolean"})",
     "true: also give the window's mark, as wait gives it (one more capture): pass it as "
     "wait's since after acting, so that nothing that changed since this snapshot is missed."},
    {"snapshot", "noticeTexts", optional, R"({"type":"boolean"})",
     "true: a system notice also carries its texts (notice.texts), to log what dismiss "
     "closes."},

    {"wait", "timeoutMs", optional, R"({"type":"number"})",
     "Milliseconds to wait at most for a change (default 30000, at most 600000)."},
    {"wait", "intervalMs", optional, R"({"type":"number"})",
     "Milliseconds between two looks at the window (default 500, from 50 to 10000)."},
    {"wait", "since", optional,
     R"({"type":"object","propertyNames":{"enum":["messages","unread","order","header","sheet","notice"]}})",
     "The mark of an earlier wait's outcome: what changed after it counts at once."},
    {"wait", "unread", optional, R"({"type":"boolean"})",
     "true: conversation entries carry unread counts where the workbench exposes badge "
     "elements."},

    {"open", "nick", required, R"({"type":"string","minLength":1})",
     "The conversation partner's nick, exactly as the conversation list shows it."},

    {"send", "nick", required, R"({"type":"string","minLength":1})",
     "The nick of the conversation the reply is meant for; must equal the open "
     "conversation's header exactly."},
    {"send", "text", required, R"({"type":"string","minLength":1})",
     "The reply, written as it stands."},
    {"send", "pauseMs", optional, R"({"type":"integer"})",
     "Milliseconds between writing the text and the last header check before Return "
     "(default 1500; negative waits 0)."},
    {"send", "key", optional, R"({"type":"string","minLength":1,"maxLength":256})",
     "A name for this one intended reply, chosen by the caller: a send with a key delivers "
     "at most once per key, across retries and restarts. Send again with the same key after "
     "a time-out or send-unconfirmed; never reuse a key for another reply."},

    {"verify", "nick", optional, R"({"type":"string","minLength":1})",
     "The conversation to look in (not needed with key)."},
    {"verify", "text", optional, R"({"type":"string","minLength":1})",
     "The reply to look for (not needed with key)."},
    {"verify", "key", optional, R"({"type":"string","minLength":1})",
     "The key of a keyed send: its nick and text come from the journal."},
    {"verify", "open", optional, R"({"type":"boolean"})",
     "true: open the conversation first when another one is open (default: open nothing)."},

    {"history", "nick", optional, R"({"type":"string","minLength":1})",
     "Open this conversation first (as open does) when another one is open."},
    {"history", "limit", optional, R"({"type":"integer","minimum":1,"maximum":500})",
     "At most this many messages, the newest (default 50, at most 500)."},
    {"history", "timeoutMs", optional, R"({"type":"number","minimum":0})",
     "Milliseconds to read for at most (default 60000, at most 600000); what was read by "
     "then comes back flagged partial."},

    {"journal", "key", optional, R"({"type":"string","minLength":1})",
     "Only the send of this key."},
    {"journal", "count", optional, R"({"type":"integer","minimum":0,"maximum":1000})",
     "At most this many sends, newest first (default 20)."},
    {"journal", "from", optional, R"({"type":"integer","minimum":0})",
     "Only sends updated at or after this time, in milliseconds since the Unix epoch."},

    {"dismiss", "kind", optional, R"({"type":"string","enum":["restore","back","notice"]})",
     "\"restore\": answer the restore-messages sheet with 确认; \"back\": answer a sheet "
     "with 返回修改; \"notice\": close the system-notice window."},
    {"dismiss", "button", optional, R"({"type":"string","minLength":1})",
     "The exact title of the sheet's button to press, for a sheet whose buttons are not "
     "确认 or 返回修改 (kind is then not needed); an unknown title fails with no-button and "
     "the sheet's button titles."},

    {"blocks-file", "path", required, R"({"type":"string"})",
     "The image file (PNG or JPEG) of a saved screenshot."},
    {"blocks-file", "msgBox", required,
     R"({"type":"array","items":{"type":"number"},"minItems":4,"maxItems":4})",
     "The message area [x, y, width, height] in points of the screenshot."},
    {"blocks-file", "scale", optional, R"({"type":"number"})",
     "Pixels per point of the screenshot (default 1)."},
    {"blocks-file", "ocr", optional, R"({"type":"boolean"})",
     "Also recognise the text lines of the message area."},
};

// The parsed schemas of the rows, in row order.
const std::vector<nlohmann::json>& schemas() {
  // Built in a function-local static, which C++ initialises once even when several threads arrive
  // together. A row whose schema text is not valid JSON makes parse throw when this first runs,
  // not at compile time, so a slip in a new row shows only then.
  static const std::vector<nlohmann::json> parsed = [] {
    std::vector<nlohmann::json> out;
    // One push per row with none skipped: callers index this list with positions in rows, so
    // leaving a row out would shift every later parameter onto the wrong schema.
    for (const ParamSpec& row : rows) out.push_back(nlohmann::json::parse(row.schema));
    return out;
  }();
  return parsed;
}

// The row index of a command's parameter, or -1.
int rowOf(std::string_view word, std::string_view name) {
  // The name alone is not enough to find a row: ocr belongs to both snapshot and blocks-file, as
  // an array in one and a boolean in the other.
  for (std::size_t i = 0; i < std::size(rows); ++i)
    if (rows[i].word == word && rows[i].name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

std::span<const ParamSpec> paramTable() { return rows; }

// Collects the rows of word into one object schema. A word with no rows, such as status, gives
// empty properties and no required list, which any object satisfies. A name used twice under one
// word would keep only the later row's schema.
nlohmann::json paramsSchema(std::string_view word) {
  nlohmann::json properties = nlohmann::json::object();
  nlohmann::json required = nlohmann::json::array();
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    if (rows[i].word != word) continue;
    // A copy, because the lines below edit it, while the shared parsed schema has to keep
    // propertyNames for unknownParams.
    nlohmann::json property = schemas()[i];
    // The member names only tell unknownParams what to list: a caller may
    // send others, which are listed, not refused.
    property.erase("propertyNames");
    property["description"] = rows[i].description;
    properties[std::string(rows[i].name)] = std::move(property);
    // For send this collects nick and text, in row order.
    if (rows[i].presence == Presence::required) required.push_back(rows[i].name);
  }
  nlohmann::json schema = {{"type", "object"}, {"properties", std::move(properties)}};
  // Left out when empty, since early drafts of JSON Schema do not allow an empty required list.
  if (!required.empty()) schema["required"] = std::move(required);
  return schema;
}

// Reports names and values but refuses nothing. For snapshot, {"ocr":["msgs","foo"],"zoom":2}
// gives "ocr=foo" and "zoom": the first is a known parameter with a value outside its enum, the
// second has no row. A known parameter whose value has the wrong type is not reported here; that
// is left to schemaFault.
std::vector<std::string> unknownParams(std::string_view word, const nlohmann::json& params) {
  std::vector<std::string> out;
  if (!params.is_object()) return out;
  for (const auto& [key, value] : params.items()) {
    int row = rowOf(word, key);
    if (row < 0) {
      out.push_back(key);
      continue;
    }
    const nlohmann::json& schema = schemas()[static_cast<std::size_t>(row)];
    // An object's members outside the names it takes, as "since.foo".
    if (auto names = schema.find("propertyNames"); names != schema.end() && value.is_object()) {
      // The lookup is on a const value, where [] with a missing key is undefined, so a row that
      // uses propertyNames must give it an enum.
      const nlohmann::json& allowed = (*names)["enum"];
      for (const auto& [member, v] : value.items())
        if (std::find(allowed.begin(), allowed.end(), member) == allowed.end())
          out.push_back(key + "." + member);
      continue;
    }
    auto items = schema.find("items");
    // The end test has to come before items is dereferenced. Lists without an enum, such as crops,
    // have no fixed values to compare with and are passed over.
    if (!value.is_array() || items == schema.end() || !items->contains("enum")) continue;
    const nlohmann::json& allowed = (*items)["enum"];
    // This test also protects the loop below, where get throws on an unlisted element that is not
    // a string.
    if (!std::all_of(value.begin(), value.end(), [](const auto& v) { return v.is_string(); }))
      continue;  // a wrong type: the command ignores the whole list
    for (const nlohmann::json& v : value)
      if (std::find(allowed.begin(), allowed.end(), v) == allowed.end())
        out.push_back(key + "=" + v.get<std::string>());
  }
  // unique removes only equal neighbours, so the sort has to come first. Repeats arise when a list
  // holds the same unknown value twice: an ocr of ["foo","foo"] gives "ocr=foo" once.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace dunlin
