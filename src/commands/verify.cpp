// "verify": whether a reply is among the seller's messages that a
// conversation shows, and how the workbench marks it. Reads only, and opens
// the conversation only when asked to.
#include <optional>
#include <string>

#include "base/outcome.h"
#include "base/params.h"
#include "commands/commands.h"
#include "commands/journal_access.h"
#include "commands/open_conversation.h"
#include "commands/read_params.h"
#include "commands/reply_check.h"
#include "reception/acquire.h"

namespace dunlin::commands {

void verify(Context& ctx) {
  const nlohmann::json params = readParams(ctx);
  std::optional<std::string> nick = stringParam(params, "nick");
  std::optional<std::string> text = stringParam(params, "text");
  const std::optional<std::string> key = stringParam(params, "key");
  auto open = params.find("open");
  // Only a JSON true counts; a string "true" or a 1 leaves the conversation unopened.
  const bool mayOpen = open != params.end() && open->is_boolean() && open->get<bool>();

  Outcome out = {{"ok", true}};
  // With a key, the journal entry supplies nick and text, so the key alone is enough; values given
  // as well must equal the entry's. An empty key is treated as none.
  if (key && !key->empty()) {
    OpenJournal& j = journalOf(ctx);
    const std::optional<JournalEntry> e = journalDo([&] { return j.db->find(*key); });
    if (!e) fail("unknown-key");
    if ((nick && *nick != e->nick) || (text && *text != e->text)) fail("key-reused");
    nick = e->nick;
    text = e->text;
    out["state"] = e->state;
  }
  if (!nick || nick->empty() || !text || text->empty()) fail("bad-params");

  Platform& p = ctx.desktop;
  Reception r = reception(p);
  if (mayOpen && r.headerNick != *nick) {
    try {
      openConversation(p, *nick);
    } catch (const Done& d) {
      // openConversation ends by throwing on success too, so "ok" in the thrown outcome tells the
      // two apart, and a missing "ok" counts as failure.
      if (!d.obj.value("ok", false)) {
        out["step"] = "unknown";
        out["reason"] = "not-opened";
        out["open"] = d.obj;
        emit(std::move(out));
      }
      out["opened"] = true;
    }
    // The earlier reading predates the opening; checkReply needs the header and message region of
    // the conversation now shown.
    r = reception(p);
  }
  ReplyCheck c = checkReply(ctx, r, *nick, *text);
  out["step"] = c.verdict;
  if (!c.reason.empty()) out["reason"] = c.reason;
  if (!c.seen.is_null()) out["seen"] = c.seen;
  // Entries such as "header" or "ocrError" land at the top level of the answer.
  for (auto& [name, value] : c.extra.items()) out[name] = value;
  emit(std::move(out));
}

}  // namespace dunlin::commands
