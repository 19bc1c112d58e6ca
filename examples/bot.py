#!/usr/bin/env python3
"""A small customer-service bot driving `dunlin serve`.

For every conversation in the reception window's list it opens the
conversation, reads the last buyer message from the recognised text of the
message area, sends a reply that quotes it, and confirms with a fresh
snapshot. Standard library only.

    examples/bot.py [--dunlin build/dunlin] [--max N]
"""
import argparse
import json
import subprocess
import sys


class Dunlin:
    """One `dunlin serve` worker: a request per line, an outcome per line."""

    def __init__(self, binary):
        self.proc = subprocess.Popen([binary, "serve"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True, encoding="utf-8")
        self.next_id = 1

    def call(self, cmd, **params):
        request = {"cmd": cmd, "id": self.next_id, "params": params}
        self.next_id += 1
        self.proc.stdin.write(json.dumps(request, ensure_ascii=False) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError("dunlin serve ended")
        outcome = json.loads(line)
        if outcome.get("id") != request["id"]:
            raise RuntimeError("answer out of order: %r" % outcome)
        return outcome

    def close(self):
        self.proc.stdin.close()
        return self.proc.wait(timeout=30)


def buyer_lines(snapshot):
    """Recognised message lines on the buyer's (left) side, top to bottom."""
    box = snapshot.get("msgBox")
    lines = snapshot.get("msgs", [])
    if not box:
        return []
    middle = box[0] + box[2] / 2
    left = [l for l in lines if l["x"] + l["w"] / 2 < middle and l["x"] < box[0] + box[2] * 0.3]
    return sorted(left, key=lambda l: l["y"])


def last_buyer_message(snapshot):
    """The text of the buyer's last bubble: its lines, joined, without timestamps."""
    lines = [l for l in buyer_lines(snapshot) if not looks_like_time(l["text"])]
    if not lines:
        return ""
    # Lines closer than a line height apart belong to the same bubble.
    bubble = [lines[-1]]
    for l in reversed(lines[:-1]):
        if bubble[0]["y"] - (l["y"] + l["h"]) > 14:
            break
        bubble.insert(0, l)
    return "".join(l["text"].strip() for l in bubble)


def looks_like_time(text):
    t = text.replace(" ", "")
    return len(t) <= 8 and sum(c.isdigit() for c in t) >= 3 and ":" in t.replace("：", ":")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--dunlin", default="build/dunlin")
    ap.add_argument("--max", type=int, default=0, help="answer at most N conversations")
    ap.add_argument("--pause-ms", type=int, default=300)
    args = ap.parse_args()

    d = Dunlin(args.dunlin)
    status = d.call("status")
    print("status:", "running" if status.get("running") else "not running",
          "| account:", status.get("account", ""), "| windows:", status.get("windows", []))
    if not status.get("reception"):
        opened = d.call("reception")
        print("reception window:", opened.get("step"))

    first = d.call("snapshot", ocr=["msgs", "list"])
    if not first.get("ok"):
        print("snapshot failed:", first.get("step"))
        return 1
    nicks = [c["nick"] for c in first.get("convs", [])]
    if args.max:
        nicks = nicks[: args.max]
    print("conversations:", len(nicks), "| open:", first.get("header"), "| ocr ms:",
          first.get("ocrMs"), "| ocr error: " + first["ocrError"] if first.get("ocrError") else "")
    if first.get("notice"):
        print("dismiss notice:", d.call("dismiss", kind="notice").get("step"))

    answered = 0
    for nick in nicks:
        opened = d.call("open", nick=nick)
        if not opened.get("ok"):
            print("  %-16s open failed: %s" % (nick, opened.get("step")))
            continue
        snap = d.call("snapshot", ocr=["msgs"])
        if snap.get("ocrError"):
            print("  %-16s could not read the messages: %s" % (nick, snap["ocrError"]))
            continue
        asked = last_buyer_message(snap)
        if not asked:
            print("  %-16s no buyer message to answer" % nick)
            continue
        reply = "您好，关于「%s」，我们马上为您处理。" % asked[:40]
        sent = d.call("send", nick=nick, text=reply, pauseMs=args.pause_ms)
        confirm = d.call("snapshot")
        ok = sent.get("ok") and confirm.get("header") == nick and confirm["input"].get("empty")
        print("  %-16s asked: %s\n  %-16s sent:  %s (%s, tries %s)%s" % (
            nick, asked, "", reply, sent.get("step"), sent.get("tries"),
            "" if ok else "  <- not confirmed"))
        answered += bool(ok)
    print("answered %d of %d conversations" % (answered, len(nicks)))
    d.close()
    return 0 if answered == len(nicks) else 2


if __name__ == "__main__":
    sys.exit(main())
