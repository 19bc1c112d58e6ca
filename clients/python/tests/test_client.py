"""The Python client against real processes: dunlin serve and dunlin-sim.

DUNLIN_BIN and DUNLIN_SIM_BIN name the programs (the build sets them).
"""

import fcntl
import json
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))

from dunlin_client import (BadAnswer, Cancelled, DunlinError, RequestTimeout,  # noqa: E402
                           Worker, WorkerDied)

DUNLIN = os.environ.get("DUNLIN_BIN", "build/dunlin")
SIM = os.environ.get("DUNLIN_SIM_BIN", "build/dunlin-sim")


def setUpModule():
    # A serve worker holds the user's capture lock for its life; the other
    # process tests of the suite take turns through this file.
    global serial
    serial = open("/tmp/dunlin-tests-%d.serial" % os.getuid(), "a")
    fcntl.flock(serial, fcntl.LOCK_EX)


def tearDownModule():
    serial.close()


class Simulator:
    """dunlin-sim on a private socket, for the life of a test."""

    def __init__(self, scene=None):
        self.dir = tempfile.TemporaryDirectory()
        self.socket = os.path.join(self.dir.name, "desktop.sock")
        args = [SIM, "--socket", self.socket]
        if scene is not None:
            path = os.path.join(self.dir.name, "scene.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(scene, f, ensure_ascii=False)
            args += ["--scene", path]
        r, w = os.pipe()
        self.proc = subprocess.Popen(args + ["--ready-fd", str(w)], pass_fds=[w],
                                     stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as ready:
            if ready.readline().strip() != self.socket:
                raise RuntimeError("dunlin-sim did not start")

    def ctl(self, request):
        out = subprocess.run([SIM, "ctl", "--socket", self.socket, json.dumps(request)],
                             capture_output=True, text=True, timeout=30, check=True).stdout
        return json.loads(out)

    def sent(self):
        return [(e.get("nick"), e.get("text")) for e in self.ctl({"op": "events"})["events"]
                if e.get("type") == "sent"]

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.dir.cleanup()


def fake_worker(script):
    """A stand-in for dunlin whose serve mode is the given shell script."""
    f = tempfile.NamedTemporaryFile("w", suffix=".sh", delete=False)
    f.write("#!/bin/sh\n" + script)
    f.close()
    os.chmod(f.name, 0o755)
    return f.name


class AgainstTheSimulator(unittest.TestCase):
    def setUp(self):
        self.sim = Simulator()
        self.addCleanup(self.sim.close)
        self.restarts = []
        # The journal of keyed sends in the test's own folder.
        self.env = dict(os.environ, DUNLIN_JOURNAL=os.path.join(self.sim.dir.name, "j.sqlite"))
        self.d = Worker(DUNLIN, desktop=self.sim.socket, on_restart=self.restarts.append,
                        env=self.env)
        self.addCleanup(self.d.close)

    def test_typed_outcomes_of_reading(self):
        st = self.d.status()
        self.assertTrue(st.ok and st.running and st.reception)
        self.assertEqual(st.account, "小鹿旗舰店:客服01")
        snap = self.d.snapshot()
        self.assertTrue(snap.ok)
        self.assertEqual(snap.header, "tb_小雨点")
        self.assertTrue(snap.input.found and snap.input.empty)
        nicks = [c.nick for c in snap.convs]
        self.assertIn("快乐的橙子", nicks)
        self.assertTrue(all(c.box and len(c.box) == 4 for c in snap.convs))

    def test_open_and_send_deliver_once_to_the_named_conversation(self):
        opened = self.d.open("快乐的橙子")
        self.assertTrue(opened.ok, opened.raw)
        sent = self.d.send("快乐的橙子", "亲，今天就发货哦", pause_ms=0)
        self.assertTrue(sent.sent, sent.raw)
        self.assertEqual(sent.tries, 1)
        self.assertEqual(self.sim.sent(), [("快乐的橙子", "亲，今天就发货哦")])

    def test_a_failure_is_an_outcome_not_an_exception(self):
        wrong = self.d.send("nobody", "x", pause_ms=0)
        self.assertFalse(wrong.ok)
        self.assertFalse(wrong.sent)
        self.assertEqual(wrong.step, "wrong-conversation")
        self.assertEqual(wrong.header, "tb_小雨点")
        self.assertEqual(self.sim.sent(), [])

    def test_a_request_past_its_time_out_restarts_the_worker(self):
        first = self.d.pid
        started = time.monotonic()
        with self.assertRaises(RequestTimeout):
            self.d.send("tb_小雨点", "好的", pause_ms=10000, timeout=0.5, retries=0)
        self.assertLess(time.monotonic() - started, 5)  # not the 10 s the send waits
        self.assertEqual(self.d.restarts, 1)
        self.assertNotEqual(self.d.pid, first)
        self.assertTrue(self.d.status().running)  # the fresh worker answers, in order

    def test_a_worker_killed_between_calls_is_replaced_and_says_so(self):
        os.kill(self.d.pid, signal.SIGKILL)
        time.sleep(0.2)
        self.assertTrue(self.d.status().running)
        self.assertEqual(self.d.restarts, 1)
        self.assertEqual(len(self.restarts), 1)
        self.assertIn("ended", self.restarts[0])

    def test_every_send_has_a_key_and_a_key_delivers_once(self):
        first = self.d.send("tb_小雨点", "好的", pause_ms=0)
        self.assertTrue(first.sent, first.raw)
        self.assertTrue(first.key.startswith("py-"))
        again = self.d.send("tb_小雨点", "好的", pause_ms=0, key=first.key)
        self.assertTrue(again.sent and again.replayed, again.raw)
        other = self.d.send("tb_小雨点", "好的", pause_ms=0)
        self.assertTrue(other.sent and not other.replayed, other.raw)
        self.assertEqual(self.sim.sent(), [("tb_小雨点", "好的")] * 2)
        journal = self.d.journal()
        self.assertEqual(journal.state(first.key), "confirmed")
        self.assertEqual(len(journal.sends), 2)

    def test_a_worker_killed_mid_send_is_retried_with_the_same_key(self):
        # Killed during the pause (the text in the box), then after Return.
        for kill_after, pause_ms in ((0.6, 1500), (0.9, 100)):
            with self.subTest(kill_after=kill_after):
                before = len(self.sim.sent())
                pid = self.d.pid
                threading.Timer(kill_after, os.kill, (pid, signal.SIGKILL)).start()
                sent = self.d.send("tb_小雨点", "收到，马上处理 %s" % pause_ms, pause_ms=pause_ms)
                self.assertTrue(sent.sent, sent.raw)
                # The retry after the kill; a slowed machine may meet the
                # key still busy with the killed send and go once more.
                self.assertGreaterEqual(sent.attempts, 2)
                time.sleep(1)
                self.assertEqual(len(self.sim.sent()), before + 1)

    def test_verify_and_the_last_messages_of_each_side(self):
        self.assertTrue(self.d.send("tb_小雨点", "亲，今天就发货哦", pause_ms=0).sent)
        v = self.d.verify("tb_小雨点", "亲，今天就发货哦")
        self.assertTrue(v.delivered, v.raw)
        self.assertEqual(self.d.verify("tb_小雨点", "从来没说过的话").step, "absent")
        self.assertEqual(self.d.verify("快乐的橙子", "亲").reason, "not-shown")
        snap = self.d.snapshot(ocr=["msgs"], messages=True)
        self.assertEqual(snap.last_seller.side, "seller")
        self.assertIn("发货", snap.last_seller.text)
        self.assertEqual(snap.buyer_since_seller, [])
        self.assertEqual(snap.last_buyer.side, "buyer")

    def test_a_busy_capture_is_taken_again(self):
        self.d.close()
        lock = open("/tmp/dunlin-capture-%d.lock" % os.getuid(), "a")
        self.addCleanup(lock.close)
        fcntl.flock(lock, fcntl.LOCK_EX)
        d = Worker(DUNLIN, desktop=self.sim.socket, env=self.env)
        self.addCleanup(d.close)
        self.assertEqual(d.snapshot(ocr=["msgs"], busy_retries=0).ocr_error, "capture-busy")
        threading.Timer(0.3, fcntl.flock, (lock, fcntl.LOCK_UN)).start()
        snap = d.snapshot(ocr=["msgs"])
        self.assertEqual(snap.ocr_error, "", snap.raw)

    def test_mark_and_a_cancelled_wait(self):
        mark = self.d.mark()
        self.assertIsInstance(mark, dict)
        waited = self.d.wait(timeout_ms=0, since=mark)
        self.assertTrue(waited.timed_out, waited.raw)
        threading.Timer(0.5, self.d.cancel).start()
        started = time.monotonic()
        with self.assertRaises(Cancelled):
            self.d.wait(timeout_ms=20000)
        self.assertLess(time.monotonic() - started, 5)
        with self.assertRaises(Cancelled):
            self.d.wait(timeout_ms=20000)  # the bot is stopping: at once
        self.assertTrue(self.d.status().running)  # other calls go on, to a fresh worker


class AgainstALongConversation(unittest.TestCase):
    def test_history_reads_back_to_the_start_and_puts_the_view_back(self):
        scene_file = os.path.join(os.path.dirname(__file__), "..", "..", "..", "sim", "scenes",
                                  "long-conversation.json")
        with open(scene_file, encoding="utf-8") as f:
            sim = Simulator(json.load(f))
        self.addCleanup(sim.close)
        d = Worker(DUNLIN, desktop=sim.socket)
        self.addCleanup(d.close)
        h = d.history(limit=500)
        self.assertEqual(h.step, "start", h.raw)
        self.assertEqual(len(h.messages), 200)
        self.assertTrue(h.restored)
        self.assertEqual(h.partial_why, [])
        self.assertEqual((h.messages[0].side, h.messages[0].time), ("buyer", "09:00"))
        self.assertIn("第1条", h.messages[0].text)
        self.assertIsNone(h.messages[0].box)  # scrolled out of view again
        self.assertIsNotNone(h.messages[-1].box)
        views = sim.ctl({"op": "state"})["views"]["1"]
        self.assertEqual([v["value"] for v in views if v["open"]], [1])
        self.assertEqual(d.history(limit=0).step, "bad-params")


class AgainstBrokenWorkers(unittest.TestCase):
    def worker(self, script):
        path = fake_worker(script)
        self.addCleanup(os.unlink, path)
        d = Worker(path, timeout=5)
        self.addCleanup(d.close)
        return d

    def test_a_worker_that_dies_during_a_request(self):
        d = self.worker("read line; exit 3\n")
        with self.assertRaisesRegex(WorkerDied, "exit status 3"):
            d.status()
        self.assertEqual(d.restarts, 1)

    def test_an_answer_with_another_id(self):
        d = self.worker('read line; echo \'{"id":99,"ok":true}\'; sleep 5\n')
        with self.assertRaises(BadAnswer):
            d.status()

    def test_an_answer_that_is_not_json(self):
        d = self.worker("read line; echo 'not json'; sleep 5\n")
        with self.assertRaises(BadAnswer):
            d.status()

    def test_a_program_that_does_not_exist(self):
        with self.assertRaisesRegex(DunlinError, "cannot start"):
            Worker("/nonexistent/dunlin")


if __name__ == "__main__":
    unittest.main()
