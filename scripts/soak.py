#!/usr/bin/env python3
"""A long `dunlin serve` session against a running `dunlin-sim`.

Sends a deterministic mix of requests (status, snapshot without recognition,
unknown words, bad parameters, malformed lines, deeply nested ones, blank
lines), checks every answer against what its request must give, in order (so
no line is lost, doubled or reordered), and samples the resident memory of
the worker and of the simulator as it goes. Exit status 1 when an answer is
wrong or missing, the worker dies, or its memory grows past --max-growth-kb.

    scripts/soak.py [--requests 200000] [--every 20000] [--seed 1]
                    [--dunlin build/dunlin] [--sim build/dunlin-sim]
"""
import argparse
import collections
import fcntl
import json
import os
import random
import subprocess
import sys
import tempfile
import threading
import time

BAD_REQUEST = b'{"ok":false,"step":"bad-request"}'
FIRST_NICK = "tb_小雨点"


def rss_kb(pid):
    """VmRSS of a process in kB, or -1 when it has gone."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for row in f:
                if row.startswith("VmRSS:"):
                    return int(row.split()[1])
    except OSError:
        pass
    return -1


def outcome(line, want_id):
    """The parsed outcome of an answered request, or an error text."""
    try:
        out = json.loads(line)
    except ValueError:
        return None, "not JSON"
    if not isinstance(out, dict):
        return None, "not an object"
    if out.get("id") != want_id:
        return None, "id %r where %r was due" % (out.get("id"), want_id)
    return out, None


def check_status(want_id):
    def check(line):
        out, err = outcome(line, want_id)
        if err:
            return err
        if out.get("ok") is not True or out.get("running") is not True:
            return "status without a running workbench"
        return None
    return check


def check_snapshot(want_id):
    def check(line):
        out, err = outcome(line, want_id)
        if err:
            return err
        if out.get("ok") is not True or out.get("header") != FIRST_NICK:
            return "snapshot did not read the window"
        if len(out.get("convs", [])) != 12 or "ocrMs" in out:
            return "snapshot read the wrong things"
        return None
    return check


def check_exact(expected):
    def check(line):
        return None if line == expected else "expected %s" % expected.decode()
    return check


def requests(rng, n):
    """(line bytes, answer check or None, kind) for n answered requests, with
    blank lines among them that must get no answer."""
    deep = b'{"cmd":"status","id":' + b"[" * 20000 + b"]" * 20000 + b"}"
    malformed = [
        b"not json {",
        b"\xff\xfe\x00 binary garbage",
        b"[1]",
        b"{}",
        b'"just a string"',
        b'{"cmd":5,"id":1}',
        b'{"id":1,"params":{}}',
        b'{"cmd":"status","id":1',
        b'{"cmd":"status"}{"cmd":"status"}',
    ]
    kinds = [("status", 30), ("snapshot", 10), ("unknown", 10), ("bad-params", 5),
             ("malformed", 25), ("deep-refused", 2), ("nested", 8), ("escaped-id", 10)]
    names = [k for k, _ in kinds]
    weights = [w for _, w in kinds]
    for i in range(n):
        if rng.random() < 0.05:
            yield rng.choice([b"\n", b"   \t \n", "\u3000\u00a0 \t\r\n".encode()]), None, "blank"
        kind = rng.choices(names, weights)[0]
        end = b"\r\n" if rng.random() < 0.1 else b"\n"
        if kind == "status":
            yield b'{"cmd":"status","id":%d}' % i + end, check_status(i), kind
        elif kind == "snapshot":
            params = b',"params":{"crops":[[0,0,10,10]]}' if i % 2 else b""
            yield b'{"cmd":"snapshot","id":%d%s}' % (i, params) + end, check_snapshot(i), kind
        elif kind == "unknown":
            yield (b'{"cmd":"Status","id":"s/%d"}' % i + end,
                   check_exact(b'{"id":"s\\/%d","ok":false,"step":"unknown-command"}' % i), kind)
        elif kind == "bad-params":
            yield (b'{"params":[1],"cmd":"send","id":%d}' % i + end,
                   check_exact(b'{"id":%d,"ok":false,"step":"bad-params"}' % i), kind)
        elif kind == "malformed":
            yield rng.choice(malformed) + end, check_exact(BAD_REQUEST), kind
        elif kind == "deep-refused":
            yield deep + end, check_exact(BAD_REQUEST), kind
        elif kind == "nested":
            depth = rng.randrange(100, 500)
            nest = b'{"a":' * depth + b"[1]" + b"}" * depth
            yield b'{"cmd":"status","id":%d,"params":%s}' % (i, nest) + end, check_status(i), kind
        else:
            text = '\u5c0f\u96e8 "q" \\ / \n\t \u2028 %d' % i
            ident = json.dumps(text, ensure_ascii=False).encode()
            yield (b'{"cmd":"nope","id":%s}' % ident + end,
                   check_exact(b'{"id":%s,"ok":false,"step":"unknown-command"}' %
                               ident.replace(b"/", b"\\/")), kind)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--requests", type=int, default=200000)
    parser.add_argument("--every", type=int, default=20000, help="requests per memory sample")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--dunlin", default="build/dunlin")
    parser.add_argument("--sim", default="build/dunlin-sim")
    parser.add_argument("--stall-seconds", type=int, default=120,
                        help="longest wait for one answer before the worker counts as hung")
    parser.add_argument("--max-growth-kb", type=int, default=4096,
                        help="allowed growth of the worker's memory after the first sample")
    args = parser.parse_args()

    # The worker holds its user's capture lock for its whole life; the test
    # suite's process tests take turns through this file, so that one run
    # meanwhile waits instead of seeing its captures busy.
    turn = open("/tmp/dunlin-tests-%d.serial" % os.getuid(), "a")
    fcntl.flock(turn, fcntl.LOCK_EX)

    tmp = tempfile.mkdtemp(prefix="dunlin-soak-")
    sock = os.path.join(tmp, "desktop.sock")
    ready_r, ready_w = os.pipe()
    sim = subprocess.Popen([args.sim, "--socket", sock, "--ready-fd", str(ready_w)],
                           pass_fds=[ready_w], stderr=subprocess.DEVNULL)
    os.close(ready_w)
    with os.fdopen(ready_r) as ready:
        if ready.readline().strip() != sock:
            sys.exit("soak: dunlin-sim did not start")
    env = dict(os.environ, DUNLIN_DESKTOP=sock)
    worker = subprocess.Popen([args.dunlin, "serve"], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, env=env)

    due = collections.deque()
    due_ready = threading.Condition()
    written = [0]
    mix = collections.Counter()

    def write():
        # Input stays open until every answer is in, so that the last memory
        # sample is taken from a live worker.
        try:
            for line, check, kind in requests(random.Random(args.seed), args.requests):
                mix[kind] += 1
                if check:
                    with due_ready:
                        due.append(check)
                        due_ready.notify()
                worker.stdin.write(line)
                written[0] += 1
            worker.stdin.flush()
        except BrokenPipeError:
            pass

    last_answer = [time.monotonic()]
    stalled = []

    def watch():
        while worker.poll() is None:
            if time.monotonic() - last_answer[0] > args.stall_seconds:
                stalled.append(True)
                worker.kill()
                return
            time.sleep(1)

    writer = threading.Thread(target=write, daemon=True)
    start = time.monotonic()
    writer.start()
    threading.Thread(target=watch, daemon=True).start()

    errors = []
    answered = 0
    print("%10s %10s %14s %14s" % ("requests", "seconds", "dunlin VmRSS", "sim VmRSS"))
    samples = []
    while answered < args.requests:
        line = worker.stdout.readline()
        last_answer[0] = time.monotonic()
        if not line:
            break
        with due_ready:
            while not due and writer.is_alive():
                due_ready.wait(1)
            check = due.popleft() if due else None
        if check is None:
            errors.append("answer %d has no request: %s"
                          % (answered, line[:200].decode(errors="replace")))
            break
        why = check(line.rstrip(b"\n"))
        if why:
            errors.append("answer %d: %s; got %s"
                          % (answered, why, line[:300].decode(errors="replace")))
            if len(errors) >= 10:
                break
        answered += 1
        if answered % args.every == 0:
            kb = rss_kb(worker.pid)
            samples.append(kb)
            print("%10d %10.1f %11d kB %11d kB" % (answered, time.monotonic() - start, kb,
                                                   rss_kb(sim.pid)), flush=True)
    if stalled:
        errors.append("no answer for %d s" % args.stall_seconds)
    if errors:
        worker.kill()
    try:
        worker.stdin.close()
    except BrokenPipeError:
        pass
    extra = worker.stdout.read()
    if extra and not errors:
        errors.append("answers beyond the requests: %s" % extra[:200].decode(errors="replace"))
    try:
        status = worker.wait(timeout=60)
    except subprocess.TimeoutExpired:
        worker.kill()
        status = worker.wait()
        errors.append("the worker did not end at the end of its input")
    elapsed = time.monotonic() - start
    sim.terminate()
    sim.wait(timeout=30)
    os.rmdir(tmp) if os.path.isdir(tmp) and not os.listdir(tmp) else None

    with due_ready:
        missing = len(due)
    if missing:
        errors.append("%d requests got no answer" % missing)
    if status != 0:
        errors.append("the worker ended with status %d" % status)
    print("%d requests answered in %.1f s (%.0f per second), %d lines written"
          % (answered, elapsed, answered / elapsed if elapsed else 0, written[0]))
    print("mix: " + ", ".join("%s %d" % kv for kv in sorted(mix.items(), key=lambda kv: -kv[1])))
    if len(samples) >= 2:
        growth = samples[-1] - samples[0]
        verdict = "flat" if growth <= args.max_growth_kb else "GROWING"
        print("worker memory from the first sample to the last: %+d kB (%s; allowed %d kB)"
              % (growth, verdict, args.max_growth_kb))
        if verdict != "flat":
            errors.append("the worker's memory grew by %d kB" % growth)
    for e in errors:
        print("soak: " + e, file=sys.stderr)
    sys.exit(1 if errors else 0)


if __name__ == "__main__":
    main()
