/*
 * Keeps one fixed table of the tools an agent can call and turns it into two forms: JSON entries
 * for tools/list and a Markdown section per tool. Both forms carry the same description text with
 * one shared closing note, and both find a tool's arguments by comparing command words with the
 * parameter table, so a word spelt differently there yields a tool without arguments. The table is
 * constant and lives as long as the program, so lookups hand out views and pointers into it and
 * nothing has to be set up first.
 */
#include "host/mcp_tools.h"

#include "host/param_table.h"

namespace dunlin {
namespace {

// What most failures mean, said once for every tool that reads the window.
#define WINDOW_FAILURES                                                                    \
  " no-ax-permission (a person must allow this program to use accessibility), "            \
  "not-running (the workbench is not running: a person must start it), ax-broken (the "    \
  "workbench does not answer: try again later), no-reception-window (no chat window: "     \
  "call reception), screen-locked (wait until the screen is unlocked; status tells), "     \
  "desktop-unreachable (no desktop answers where desktop says: a person must start it or " \
  "correct DUNLIN_DESKTOP), read-incomplete (a tool that acts could not read the window "  \
  "whole, partial says what; nothing was done: try again)."

// Fields are filled by position: word, title, readOnly, idempotent, openWorld, description. The
// three flags stand side by side, so two swapped values still compile and only change the hints
// clients see. For send they are false, false, true: it acts, a repeat may act again, and it
// reaches the buyer. WINDOW_FAILURES has to be a macro because the compiler joins only adjacent
// literals, which a named constant is not. It starts with a space and ends with a full stop, so a
// description stops right before it with a colon or a semicolon.
constexpr ToolEntry tools[] = {
    {"status", "Workbench and permission status", true, true, false,
     "Reports the environment: whether the seller workbench is running (pid, version), "
     "whether this program may use the accessibility interface (axTrusted) and capture the "
     "screen (screenTrusted), whether the screen is locked (screenLocked), and, with "
     "accessibility trust, the titles of the workbench's windows, whether a reception (chat) "
     "window and the workbench window are open, and the account. Changes nothing, never "
     "fails, and is the only tool that answers while the screen is locked. Call it first, "
     "and whenever another tool fails with not-running, no-ax-permission or screen-locked: "
     "running false means a person must start the workbench; axTrusted false means a person "
     "must grant the permission, except with desktopUnreachable, which says where no "
     "desktop answered; reception false with workbench true means: call reception."},
    {"snapshot", "Read the chat window", true, true, false,
     "Reads the reception (chat) window once: account, online status, the nick of the open "
     "conversation (header), the reply box (input: found, empty, len), the conversation "
     "list (convs, each with its box), the boxes of the list, message and side regions, any "
     "sheet (a question over the window, with its texts and buttons), whether the workbench "
     "is frontmost (active) and any system notice. With ocr it also takes one screenshot "
     "and returns the recognised text lines of the named regions (msgs: the message "
     "history, top to bottom) and the colour blocks (pictures, cards) of the message "
     "region. With messages true, messages gives the history message by message: side (who "
     "wrote it: buyer, seller or workbench), text, box, time, and picture true for a picture "
     "or card that holds no text. With crops as well as ocr, the JPEG image of each rectangle "
     "comes back as image content, and crops in the outcome gives for each rectangle the index of "
     "its image in "
     "the content list (null where the rectangle lay outside the window). Never changes "
     "the window, except that wakeMs makes the reception window the workbench's main window "
     "before the capture. Boxes are [x, y, width, height] in points from the window's "
     "top-left corner (win is the only absolute box). A capture problem is no failure: the "
     "outcome then carries ocrError (capture-busy: another dunlin process is capturing, try "
     "again shortly, captureHolder names the process; window-not-on-screen: the window is "
     "minimised or on another desktop). partial lists what the window could not be read "
     "whole in (convs, header, ...), partialWhy why: do not act on those parts. "
     "Failures:" WINDOW_FAILURES},
    {"send", "Send a reply", false, false, true,
     "Posts one reply into the open conversation, and only when its header shows exactly "
     "the nick you name: it never sends into another conversation and never overwrites "
     "text someone left in the reply box. Open the conversation with open first. The text "
     "goes in with one value write and is read back; after pauseMs, and a look at the "
     "header, the box and any sheet immediately before it, Return is pressed, and success "
     "({\"ok\":true,\"step\":\"sent\",\"tries\":N,\"delivery\":\"confirmed\"}) means "
     "the box emptied itself, so the workbench took the message. Every outcome carries "
     "delivery: none (no Return was pressed: nothing reached the buyer), unknown (Return was "
     "pressed and nothing confirms: the reply may have reached the buyer) or confirmed. "
     "Send again only after delivery none; after unknown read the history with snapshot and "
     "messages first, never resend blindly. Call it once per reply: a second call sends a "
     "second message. Failures: bad-params (nick or text missing or empty); "
     "wrong-conversation (header tells which conversation is open: call open, then send "
     "again); input-not-empty (someone has typed there: send nothing, try later); sheet-open "
     "(a question covers the window, before the write or just before Return: read dialog, "
     "answer it with dismiss); no-input (the window has no reply box: look with snapshot); "
     "write-failed, write-mismatch (the box did not take the text as given; it was emptied); "
     "input-changed-before-send (someone typed into the box before Return: nothing was "
     "pressed, their text stays); workbench-lagging (the workbench did not show within 5 s "
     "that it handled the write, or was still sending: nothing was pressed); interrupted "
     "(the process was asked to end before Return); conversation-changed-before-send (the "
     "conversation switched before Return; the box was emptied: open it again; with "
     "leftInDraft true the reply may wait as the draft of your conversation, in its box once "
     "it is open); platform-dialog (a sheet came up after Return, dialog says what it asks; "
     "its 返回修改 was answered and the box emptied; the reply may or may not have gone out: "
     "look at the history before sending again); input-not-cleared (the box still held the "
     "reply after tries presses; it was emptied: look at the history with snapshot before "
     "sending again); send-unconfirmed (Return was pressed but nothing confirms the "
     "delivery, reason says why; marked-failed: the workbench marked the message refused, "
     "the buyer did not receive it). With key (your name for this one reply), a send "
     "delivers at most once per key, across retries and restarts: after a time-out or "
     "send-unconfirmed, call send again with the same key and text instead of reading the "
     "history; it answers sent with replayed true when the reply is already there, presses "
     "nothing while that cannot be told, and fails key-reused for a key given another nick or "
     "text;" WINDOW_FAILURES},
    {"wait", "Wait for the chat window to change", true, true, false,
     "Blocks until something a bot cares about changes in the reception window, or until "
     "timeoutMs passes, and says what in changes: messages (the message history's picture: "
     "a new message, another conversation, a scroll), unread (an entry's unread count), "
     "order (the conversation list's order), header, sheet, notice, window (the reception "
     "window is gone: call reception) or workbench (it is no longer running: poll status "
     "until it runs). An empty "
     "changes with timedOut true means nothing changed. Reads only and never recognises text; "
     "other tool calls wait until it ends. Pass the outcome's mark back as since in the next "
     "wait so that nothing that changed in between is missed (better than calling snapshot "
     "repeatedly); after a change, call snapshot with messages or unread to read what it is. "
     "Your own replies change the history too. A call with a progress token gets a progress "
     "notification every second, so a client that resets its time-out on progress can wait "
     "long; otherwise set the request time-out above timeoutMs. A cancelled wait stops at "
     "its next look and is not answered. "
     "Failures:" WINDOW_FAILURES},
    {"verify", "Look for a reply in a conversation", true, true, false,
     "Reads one conversation and says whether a reply (nick and text, or the key of a keyed "
     "send) is among the seller's messages it shows, as step: delivered, pending (the "
     "workbench still marks it on its way), failed (marked refused: the buyer did not get "
     "it), absent, or unknown (reason: not-shown, another conversation is open; no-picture; "
     "not-read; unsure, a message close to the reply but not it). Recognised text is "
     "compared with white space, punctuation and width forms folded and glyphs drawn alike "
     "taken as one, nothing more. Opens nothing unless open is true. Failures: bad-params, "
     "unknown-key, key-reused;" WINDOW_FAILURES},
    {"history", "Read the conversation's history", false, true, false,
     "Reads the open conversation further back than the window shows: scrolls the message "
     "history up a page at a time (the history's own page action), recognises each page and "
     "joins it to the one below by the pixels they share, until limit messages (default 50, "
     "at most 500) or the conversation's start, then puts the view back where it was "
     "(restored says whether it did). messages come oldest first: side (buyer, seller or "
     "workbench), text, time (the stamp above it), picture true for a picture or card "
     "without text, and box only for those in view again afterwards. step: start (the "
     "whole conversation), limit, or partial (partialWhy says why it stopped early: "
     "new-message, view-moved, conversation-changed, time-out, no-overlap, capture with "
     "ocrError, ...); a partial read still gives what it read. A page takes a fraction of a "
     "second plus the workbench's time to load older messages. Never types, writes into the reply "
     "box or presses a button. With nick it opens "
     "that conversation first (open's failures apply). Failures: bad-params, sheet-open (a "
     "question covers the window: dismiss it), no-message-area;" WINDOW_FAILURES},
    {"journal", "List keyed sends", true, true, false,
     "Lists the keyed sends of this user, newest first, from the journal that outlives "
     "every process: key, nick, text, state (claimed, written, pressed, confirmed, "
     "unconfirmed, not-sent), Return presses, times in milliseconds since the Unix epoch, "
     "every state passed through and the last outcome. Failures: journal-unavailable, "
     "journal-busy."},
    {"open", "Open a conversation", false, true, false,
     "Switches the reception window to the conversation with this nick, the way a person "
     "at the keyboard would (Command+L, then the Up or Down arrow one key at a time, "
     "reading the header after every key): it takes a few seconds, up to about 28 s in a long "
     "list. Sends nothing, and never moves away from a reply box that holds text. Success: step "
     "already (it was open, no key was sent) or "
     "opened with keys (the arrow presses). Failures: bad-params (nick missing or empty); "
     "input-not-empty (someone's unsent text is in the box: leave it, try later); "
     "sheet-open (a question covers the window, also when it came up between keys, and "
     "would take every key; dialog holds its texts: answer it with dismiss, then open again; "
     "with the nick already open the answer is already, sheet or not); "
     "not-in-list (no list entry carries the nick; nicks compare exactly: check convs with "
     "snapshot); header-mismatch (the keys ran out or went past it; header tells where the "
     "window stands now: snapshot, then open again); too-long (the walk ran out of its 30 s: the "
     "list is too long or the workbench too "
     "slow); not-running (the workbench went away just before the keys);" WINDOW_FAILURES},
    {"focus", "Focus the chat window", false, true, false,
     "Makes the reception window the workbench's main and focused window, the step that "
     "open and send take by themselves before they type. Does not bring the workbench to "
     "the front, raise a window or focus anything inside it, and does not check the effect. "
     "Success: step focused. Failures:" WINDOW_FAILURES},
    {"reception", "Open the chat window", false, true, false,
     "Makes sure a reception (chat) window is open: when there is none, presses the 接待中心 "
     "button of the workbench window and waits up to 6 s for the window. Closes and changes "
     "nothing else. Success: step already or opened. Failures: no-workbench (neither the "
     "chat window nor the workbench window is open; titles lists the windows: a person has "
     "to log in); no-button (no 接待中心 button, or the press was refused); not-opened "
     "(pressed, but no window within 6 s: call reception again a little later); "
     "no-ax-permission, not-running, ax-broken, screen-locked as for every tool (see "
     "status)."},
    {"dismiss", "Answer a sheet or close a notice", false, false, false,
     "Clears what stands in the way of the chat window: kind restore answers the "
     "restore-messages sheet with 确认, back answers a sheet with 返回修改, notice closes the "
     "separate system-notice window (千牛系统消息); button presses the sheet's button with "
     "exactly that title, for any other question. Presses one button at most, and restore "
     "answers only the restore question (it checks the sheet's text). Success: step pressed "
     "with button and dialog (it reports the press: confirm with snapshot), closed, or "
     "no-sheet / no-notice (nothing to do). Failures: unknown-sheet (the sheet is not the "
     "restore question: read dialog and choose another kind); no-button (the sheet or the "
     "notice has no such button; with button, buttons lists the sheet's titles); still-open (the "
     "notice was still there 2 s after the "
     "press); bad-params (a sheet is shown, kind is none of the three and no button is "
     "given);" WINDOW_FAILURES},
};

#undef WINDOW_FAILURES

// Starts with a space because fullDescription puts it straight after a description's last full
// stop. The two cases it tells apart match two functions: argumentsFault finds arguments that
// break the schema, unknownParams finds names the rows do not have. A change to what either one
// reports has to be carried over into this text, since agents read it with every tool.
constexpr std::string_view unknownNote =
    " Arguments that break the input schema are refused with step bad-params and an error "
    "naming the argument, and nothing runs; arguments it does not know are listed in the "
    "outcome under unknownParams. Calls that touch the desktop run one at a time, in order.";

// Both parts are copied into strings first because two string_views have no + of their own.
// toolList and toolsDoc both go through here, so the text an agent reads and the text in the
// Markdown stay the same; using t.description directly in one of them would drop the shared note
// there.
std::string fullDescription(const ToolEntry& t) {
  return std::string(t.description) + std::string(unknownNote);
}

}  // namespace

// The array converts to a span that carries its own length, so a new row needs no count adjusted.
// The span points at static storage and stays valid until the program ends.
std::span<const ToolEntry> toolTable() { return tools; }

// Compares the whole name, case included, row by row, and gives the first match, so a word used
// twice would hide the later row. The pointer leads into the static table: the caller may keep it
// but must not free it. A word that has parameters but no row here, such as blocks-file, gives
// nullptr.
const ToolEntry* findTool(std::string_view name) {
  // The loop variable has to be a reference: its address is returned, and the address of a copy
  // would dangle as soon as the function ends.
  for (const ToolEntry& t : tools)
    if (t.word == name) return &t;
  return nullptr;
}

// Revisions are compared as plain text. That gives their order in time because they are written
// year first with zero-padded parts of fixed width, so no parsing is needed. A client older than
// both limits gets name, description and inputSchema alone, one between them gets annotations as
// well, and one from the later limit on also gets the top-level title. The text is not validated:
// a revision such as "draft" sorts after the digits and gets every field.
nlohmann::json toolList(std::string_view revision) {
  nlohmann::json list = nlohmann::json::array();
  for (const ToolEntry& t : tools) {
    // nlohmann reads a braced list of pairs whose first halves are strings as an object, which is
    // what makes these three members and not nested arrays. For a word without parameter rows,
    // such as status, paramsSchema gives type object with empty properties, so inputSchema is
    // present for every tool, as the protocol requires.
    nlohmann::json tool = {{"name", t.word},
                           {"description", fullDescription(t)},
                           {"inputSchema", paramsSchema(t.word)}};
    if (revision >= "2025-06-18") tool["title"] = t.title;
    // destructiveHint is written out although it is the same for every tool, because the protocol
    // has clients assume true where it is missing. The title is repeated inside the annotations,
    // so clients that know these but not the top-level field still get it.
    if (revision >= "2025-03-26")
      tool["annotations"] = {{"title", t.title},
                             {"readOnlyHint", t.readOnly},
                             {"destructiveHint", false},
                             {"idempotentHint", t.idempotent},
                             {"openWorldHint", t.openWorld}};
    // The entry is moved because it holds the long description and the whole schema; tool is not
    // read again before the next pass makes a new one.
    list.push_back(std::move(tool));
  }
  return list;
}

// Writes for each tool a heading, the full description, a line of hints, and either a table of
// arguments or a sentence saying there are none. The text depends on the two constant tables
// alone, so one build gives the same result every time. The schema column shows the row's schema
// as written, not the result of paramsSchema, so the propertyNames of wait's since appear here
// although toolList leaves them out.
std::string toolsDoc() {
  std::string out;
  for (const ToolEntry& t : tools) {
    out += "### `" + std::string(t.word) + "`: " + std::string(t.title) + "\n\n";
    out += fullDescription(t) + "\n\n";
    // The first phrase is there in either case, so the later ones can begin with a comma without a
    // check. send gives "acts on the window, reaches the buyer", status gives "read-only,
    // idempotent", and dismiss, with all three flags false, gives just "acts on the window".
    std::string hints = t.readOnly ? "read-only" : "acts on the window";
    if (t.idempotent) hints += ", idempotent";
    if (t.openWorld) hints += ", reaches the buyer";
    out += "Hints: " + hints + ".\n\n";
    // Set by the first matching row. It keeps the table heading from being written twice, and
    // after the loop it tells whether the tool takes arguments at all.
    bool any = false;
    // The whole parameter table is walked for every tool, so a tool's rows need not stand together
    // there; they come out in table order.
    for (const ParamSpec& p : paramTable()) {
      if (p.word != t.word) continue;
      if (!any) out += "| argument | schema | required | meaning |\n|---|---|---|---|\n";
      any = true;
      // Name, schema and description go into the cells unescaped, so a parameter row's text must
      // hold no vertical bar or line break: either would split the Markdown row. Name and schema
      // also stand between backticks and must hold none.
      out += "| `" + std::string(p.name) + "` | `" + std::string(p.schema) + "` | " +
             (p.presence == Presence::required ? "yes" : "no") + " | " +
             std::string(p.description) + " |\n";
    }
    // The extra line break leaves an empty line between the table's last row and the next heading;
    // the sentence for a tool without arguments brings its own.
    out += any ? "\n" : "No arguments.\n\n";
  }
  return out;
}

}  // namespace dunlin
