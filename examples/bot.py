#!/usr/bin/env python3
"""A small customer-service bot over `dunlin serve`, through the Python client.

It answers every conversation whose last message is the buyer's, those with
unread messages first, and leaves alone the ones the seller answered last. It
reads who wrote each message from the snapshot's `messages`, sends each reply
with a key derived from the buyer's messages it answers (so that a retry, or
a restarted bot, never answers the same question twice), confirms each reply
with `verify`, then waits for the window to change with `wait` instead of
polling recognition, and answers again what needs it. Ctrl-C stops it at once,
also in the middle of a wait.

    examples/bot.py [--dunlin build/dunlin] [--max N] [--pause-ms MS] [--wait-ms MS]
"""
import argparse
import hashlib
import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                "clients", "python"))

from dunlin_client import Cancelled, DunlinError, Worker  # noqa: E402


def last_message(snap):
    """The last message of the history that a buyer or the seller wrote."""
    for m in reversed(snap.messages):
        if m.side in ("buyer", "seller"):
            return m
    return None


def reply_key(nick, snap):
    """One key per question: the conversation, the seller's last words and the
    buyer's messages since, with their time stamps. The same question read
    again, by this bot or by one started after it, gives the same key."""
    seller = snap.last_seller
    parts = [nick, seller.text if seller else ""]
    parts += ["%s|%s" % (m.time, "[picture]" if m.picture else m.text)
              for m in snap.buyer_since_seller]
    return "bot-" + hashlib.sha256("\n".join(parts).encode("utf-8")).hexdigest()[:32]


def reply_to(message):
    if message.picture or not message.text:
        return "您好，收到您发的图片，我们马上为您查看。"
    return "您好，关于「%s」，我们马上为您处理。" % message.text[:40]


class Bot:
    def __init__(self, d, pause_ms, limit):
        self.d = d
        self.pause_ms = pause_ms
        self.limit = limit
        self.answered = []     # nicks answered and confirmed
        self.unconfirmed = []  # nicks whose reply could not be confirmed

    def history(self):
        return self.d.snapshot(ocr=["msgs"], messages=True)

    def answer(self, nick):
        """Opens the conversation and answers it when the buyer spoke last."""
        opened = self.d.open(nick)
        if not opened.ok:
            print("  %-14s open failed: %s" % (nick, opened.step))
            return
        snap = self.history()
        if snap.ocr_error:
            print("  %-14s could not read the messages: %s" % (nick, snap.ocr_error))
            return
        last = last_message(snap)
        if last is None or last.side != "buyer":
            print("  %-14s already answered" % nick)
            return
        reply = reply_to(last)
        # The client retries an unconfirmed send with the same key by itself.
        sent = self.d.send(nick, reply, pause_ms=self.pause_ms, key=reply_key(nick, snap))
        print("  %-14s asked: %s\n  %-14s sent:  %s (%s, tries %s%s)" % (
            nick, last.text or "[picture]", "", reply, sent.step, sent.tries,
            ", replayed" if sent.replayed else ""))
        seen = self.d.verify(key=sent.key)
        if sent.sent and seen.step not in ("absent", "failed"):
            self.answered.append(nick)
        else:
            print("  %-14s the reply is not confirmed (%s, verify: %s)" % (
                nick, sent.step, seen.step))
            self.unconfirmed.append(nick)

    def full(self):
        return self.limit and len(self.answered) + len(self.unconfirmed) >= self.limit

    def round(self, changes=None):
        """One pass: the first looks at every conversation, unread ones first;
        a later one, after a wait, at those with unread messages and, when the
        history changed, the open one."""
        snap = self.d.snapshot(unread=True)
        if not snap.ok:
            print("snapshot failed:", snap.step)
            return False
        if snap.notice:
            print("dismiss notice:", self.d.dismiss(kind="notice").step)
        convs = sorted(snap.convs, key=lambda c: -(c.unread or 0))  # stable among equals
        if changes is not None:
            convs = [c for c in convs if (c.unread or 0) > 0
                     or ("messages" in changes and c.nick == snap.header)]
        for c in convs:
            if self.full():
                break
            if c.nick not in self.unconfirmed:
                self.answer(c.nick)
        return True


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--dunlin", default="build/dunlin")
    ap.add_argument("--max", type=int, default=0, help="answer at most N conversations")
    ap.add_argument("--pause-ms", type=int, default=300)
    ap.add_argument("--wait-ms", type=int, default=3000,
                    help="after a round, wait this long for a change before stopping")
    args = ap.parse_args()

    with Worker(args.dunlin, on_restart=lambda why: print("worker restarted:", why)) as d:
        status = d.status()
        print("status:", "running" if status.running else "not running",
              "| account:", status.account, "| windows:", status.windows)
        if not status.reception:
            print("reception window:", d.reception().step)

        bot = Bot(d, args.pause_ms, args.max)
        signal.signal(signal.SIGINT, lambda *_: d.cancel())
        try:
            changes = None
            while bot.round(changes) and not bot.full():
                woke = d.wait(timeout_ms=args.wait_ms)
                changes = woke.changes
                if not changes:
                    break
                print("changed:", ", ".join(changes))
                if "window" in changes or "workbench" in changes:
                    break
        except Cancelled:
            print("stopped by the user")
        except DunlinError as e:
            print("stopped:", e)
            return 1
    print("answered %d conversations%s" % (
        len(bot.answered), ", %d not confirmed" % len(bot.unconfirmed)
        if bot.unconfirmed else ""))
    return 2 if bot.unconfirmed else 0


if __name__ == "__main__":
    sys.exit(main())
