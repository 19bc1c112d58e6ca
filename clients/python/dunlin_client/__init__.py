"""A client for `dunlin serve`: one long-lived worker, a request per line.

    from dunlin_client import Worker

    with Worker("build/dunlin") as d:
        snap = d.snapshot(ocr=["msgs"])
        if snap.ok and snap.header == "tb_小雨点":
            sent = d.send("tb_小雨点", "好的，马上发货")
            print(sent.step, sent.tries)

Standard library only. Every call returns a typed outcome; the raw outcome
dict stays available as `.raw`. A worker that dies is started again and the
call that was under way raises `WorkerDied`; a call that gets no answer in
time raises `RequestTimeout` after the worker was replaced (its late answer
would otherwise be read as the next call's).
"""

from __future__ import annotations

import json
import os
import selectors
import subprocess
import time
from dataclasses import dataclass, field
from typing import Any, Callable, Dict, List, Optional, Sequence

__all__ = [
    "Worker", "DunlinError", "WorkerDied", "RequestTimeout", "BadAnswer",
    "Outcome", "Status", "Snapshot", "SendResult", "WaitResult",
    "Line", "Conversation", "Message", "InputBox",
]

# Seconds a call may take beyond the waits it asks for itself; send's own
# worst case is pauseMs + about 12 s of fixed waits plus its looks at the window.
DEFAULT_TIMEOUT = 30.0


class DunlinError(Exception):
    """The worker could not give an answer to this call."""


class WorkerDied(DunlinError):
    """The worker ended before it answered. A fresh worker has been started.

    The request may or may not have been carried out: for `send`, look at the
    conversation (a snapshot) before sending again."""


class RequestTimeout(DunlinError):
    """No answer within the call's time-out. The worker was stopped and a
    fresh one started; as with `WorkerDied`, the request may have run."""


class BadAnswer(DunlinError):
    """The worker answered something that is not this call's outcome line."""


Box = List[int]


def _box(value: Any) -> Optional[Box]:
    if isinstance(value, list) and len(value) == 4:
        return [int(v) for v in value]
    return None


@dataclass
class Outcome:
    """Any command's outcome: `ok`, `step` (a failure's or a success's step
    word, "" when there is none) and the whole outcome in `raw`."""

    raw: Dict[str, Any]

    @property
    def ok(self) -> bool:
        return self.raw.get("ok") is True

    @property
    def step(self) -> str:
        step = self.raw.get("step")
        return step if isinstance(step, str) else ""

    @property
    def unknown_params(self) -> List[str]:
        """Parameters the command did not know (typos), when it reports them."""
        names = self.raw.get("unknownParams")
        return list(names) if isinstance(names, list) else []

    def get(self, key: str, default: Any = None) -> Any:
        return self.raw.get(key, default)

    def __getitem__(self, key: str) -> Any:
        return self.raw[key]

    def __contains__(self, key: str) -> bool:
        return key in self.raw


@dataclass
class Status(Outcome):
    @property
    def running(self) -> bool:
        return self.raw.get("running") is True

    @property
    def reception(self) -> bool:
        return self.raw.get("reception") is True

    @property
    def account(self) -> str:
        return self.raw.get("account", "")

    @property
    def windows(self) -> List[str]:
        return list(self.raw.get("windows", []))

    @property
    def screen_locked(self) -> bool:
        return self.raw.get("screenLocked") is True


@dataclass
class Line:
    """One recognised text line; its box is in window points."""

    text: str
    conf: float
    box: Box

    @staticmethod
    def of(d: Dict[str, Any]) -> "Line":
        return Line(d.get("text", ""), float(d.get("conf", 0)),
                    [int(d.get(k, 0)) for k in ("x", "y", "w", "h")])


@dataclass
class Message:
    """One message of the history: who wrote it ("buyer", "seller" or
    "workbench"), its text and box, the time stamped above it ("" when none),
    the recognised lines it is made of, and whether it is a picture."""

    side: str
    text: str
    box: Optional[Box]
    time: str = ""
    lines: List[Line] = field(default_factory=list)
    picture: bool = False

    @staticmethod
    def of(d: Dict[str, Any], msgs: Sequence[Line] = ()) -> "Message":
        lines = [msgs[i] for i in d.get("lines", []) if isinstance(i, int) and 0 <= i < len(msgs)]
        return Message(d.get("side", ""), d.get("text", ""), _box(d.get("box")),
                       d.get("time", "") or "", lines, d.get("picture") is True)


@dataclass
class Conversation:
    nick: str
    box: Optional[Box]
    unread: Optional[int] = None  # None unless the snapshot asked for unread counts

    @staticmethod
    def of(d: Dict[str, Any]) -> "Conversation":
        unread = d.get("unread")
        return Conversation(d.get("nick", ""), _box(d.get("box")),
                            unread if isinstance(unread, int) else None)


@dataclass
class InputBox:
    found: bool
    empty: bool
    length: int


@dataclass
class Snapshot(Outcome):
    @property
    def account(self) -> str:
        return self.raw.get("account", "")

    @property
    def header(self) -> str:
        return self.raw.get("header", "")

    @property
    def input(self) -> InputBox:
        i = self.raw.get("input", {})
        return InputBox(i.get("found") is True, i.get("empty") is True, int(i.get("len", 0)))

    @property
    def convs(self) -> List[Conversation]:
        return [Conversation.of(c) for c in self.raw.get("convs", [])]

    @property
    def sheet(self) -> Optional[Dict[str, List[str]]]:
        return self.raw.get("sheet")

    @property
    def notice(self) -> Optional[Dict[str, Any]]:
        return self.raw.get("notice")

    @property
    def ocr_error(self) -> str:
        return self.raw.get("ocrError", "")

    def lines(self, region: str = "msgs") -> List[Line]:
        """The recognised lines of a region ("msgs", "list", "side")."""
        return [Line.of(l) for l in self.raw.get(region, [])]

    @property
    def messages(self) -> List[Message]:
        """The message history grouped by bubble, when the snapshot asked for it."""
        msgs = self.lines("msgs")
        return [Message.of(m, msgs) for m in self.raw.get("messages", []) if isinstance(m, dict)]


@dataclass
class SendResult(Outcome):
    @property
    def sent(self) -> bool:
        return self.ok and self.step == "sent"

    @property
    def tries(self) -> int:
        return int(self.raw.get("tries", 0))

    @property
    def header(self) -> str:
        return self.raw.get("header", "")


@dataclass
class WaitResult(Snapshot):
    @property
    def changes(self) -> List[str]:
        """The change words ("messages", "unread", "order", "header", "sheet",
        "notice", "window", "workbench"); empty when the wait timed out."""
        return list(self.raw.get("changes", []))

    @property
    def timed_out(self) -> bool:
        return self.raw.get("timedOut") is True

    @property
    def mark(self) -> Optional[Dict[str, str]]:
        """Pass back as `since=` so nothing between two waits is missed."""
        return self.raw.get("mark")


class _LineReader:
    """Lines from a pipe with a deadline, without blocking past it."""

    def __init__(self, fd: int):
        self.fd = fd
        self.buf = b""
        self.sel = selectors.DefaultSelector()
        self.sel.register(fd, selectors.EVENT_READ)

    def readline(self, deadline: float) -> Optional[bytes]:
        """A line without its line feed; None at end of input; raises
        TimeoutError when the deadline passes first."""
        while b"\n" not in self.buf:
            left = deadline - time.monotonic()
            if left <= 0 or not self.sel.select(left):
                raise TimeoutError
            chunk = os.read(self.fd, 1 << 16)
            if not chunk:
                return None
            self.buf += chunk
        line, _, self.buf = self.buf.partition(b"\n")
        return line

    def close(self) -> None:
        self.sel.close()


class Worker:
    """One `dunlin serve` process, restarted when it dies.

    binary: the dunlin program. desktop: a simulator socket to talk to (sets
    DUNLIN_DESKTOP for the worker); by default the worker finds the desktop as
    `dunlin` always does. timeout: seconds per call beyond the waits the call
    itself asks for. on_restart(reason): called whenever a fresh worker is
    started after the first, with the reason in words.
    """

    def __init__(self, binary: str = "dunlin", desktop: Optional[str] = None,
                 timeout: float = DEFAULT_TIMEOUT,
                 on_restart: Optional[Callable[[str], None]] = None,
                 env: Optional[Dict[str, str]] = None):
        self.binary = binary
        self.timeout = timeout
        self.on_restart = on_restart
        self.env = dict(os.environ if env is None else env)
        if desktop is not None:
            self.env["DUNLIN_DESKTOP"] = desktop
        self.restarts = 0
        self._next_id = 1
        self._proc: Optional[subprocess.Popen] = None
        self._reader: Optional[_LineReader] = None
        self._start()

    # The worker's life.

    def _start(self) -> None:
        try:
            self._proc = subprocess.Popen([self.binary, "serve"], stdin=subprocess.PIPE,
                                          stdout=subprocess.PIPE, env=self.env)
        except OSError as e:
            raise DunlinError("cannot start %s: %s" % (self.binary, e)) from e
        self._reader = _LineReader(self._proc.stdout.fileno())

    def _stop(self, kill: bool = False) -> Optional[int]:
        proc, self._proc = self._proc, None
        if proc is None:
            return None
        if self._reader:
            self._reader.close()
            self._reader = None
        if kill and proc.poll() is None:
            proc.kill()  # stuck in a command: its late answer must never be read
        for stream in (proc.stdin, proc.stdout):
            try:
                stream.close()
            except OSError:
                pass
        try:
            return proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            return proc.wait()

    def _restart(self, reason: str) -> None:
        self._stop(kill=True)
        self.restarts += 1
        if self.on_restart:
            self.on_restart(reason)
        self._start()

    @property
    def pid(self) -> Optional[int]:
        return self._proc.pid if self._proc else None

    def close(self) -> None:
        """Ends the worker: it stops at the end of its input."""
        self._stop()

    def __enter__(self) -> "Worker":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    # Requests.

    def request(self, cmd: str, params: Optional[Dict[str, Any]] = None,
                timeout: Optional[float] = None) -> Dict[str, Any]:
        """Sends one request and returns its outcome as a dict ("id" removed)."""
        if self._proc is None:
            self._start()
        elif self._proc.poll() is not None:
            # Died between calls: this request was never read, so it is safe
            # to give it to a fresh worker.
            self._restart("the worker had ended (exit status %s)" % self._proc.returncode)
        rid = self._next_id
        self._next_id += 1
        line = json.dumps({"cmd": cmd, "id": rid, "params": params or {}},
                          ensure_ascii=False, separators=(",", ":")) + "\n"
        try:
            self._proc.stdin.write(line.encode("utf-8"))
            self._proc.stdin.flush()
        except (BrokenPipeError, OSError):
            self._restart("the worker had ended before the request")
            self._proc.stdin.write(line.encode("utf-8"))
            self._proc.stdin.flush()

        limit = self.timeout if timeout is None else timeout
        try:
            answer = self._reader.readline(time.monotonic() + limit)
        except TimeoutError:
            self._restart("no answer to %r within %.1f s" % (cmd, limit))
            raise RequestTimeout("no answer to %r within %.1f s; the worker was restarted"
                                 % (cmd, limit)) from None
        if answer is None:
            status = self._proc.wait()
            self._restart("the worker ended (exit status %s) during %r" % (status, cmd))
            raise WorkerDied("the worker ended (exit status %s) before answering %r; a fresh "
                             "worker was started" % (status, cmd))
        try:
            outcome = json.loads(answer.decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError):
            outcome = None
        if not isinstance(outcome, dict) or outcome.get("id") != rid:
            self._restart("an answer that was not the outcome of request %d" % rid)
            raise BadAnswer("not the outcome of request %d: %r" % (rid, answer[:200]))
        del outcome["id"]
        return outcome

    # The commands, typed.

    def status(self) -> Status:
        return Status(self.request("status"))

    def snapshot(self, ocr: Sequence[str] = (), crops: Sequence[Sequence[float]] = (),
                 wake_ms: Optional[int] = None, up: Optional[float] = None,
                 timeout: Optional[float] = None, **more: Any) -> Snapshot:
        """more: further parameters, as the command names them (for example
        messages=True or unread=True where the tool has them)."""
        params: Dict[str, Any] = dict(more)
        if ocr:
            params["ocr"] = list(ocr)
        if crops:
            params["crops"] = [list(c) for c in crops]
        if wake_ms is not None:
            params["wakeMs"] = wake_ms
        if up is not None:
            params["up"] = up
        extra = (wake_ms or 0) / 1000.0
        return Snapshot(self.request("snapshot", params, self._limit(timeout, extra)))

    def send(self, nick: str, text: str, pause_ms: Optional[int] = None,
             timeout: Optional[float] = None) -> SendResult:
        params: Dict[str, Any] = {"nick": nick, "text": text}
        if pause_ms is not None:
            params["pauseMs"] = pause_ms
        extra = (1500 if pause_ms is None else max(pause_ms, 0)) / 1000.0
        return SendResult(self.request("send", params, self._limit(timeout, extra)))

    def open(self, nick: str, timeout: Optional[float] = None) -> Outcome:
        return Outcome(self.request("open", {"nick": nick}, timeout))

    def focus(self, timeout: Optional[float] = None) -> Outcome:
        return Outcome(self.request("focus", {}, timeout))

    def reception(self, timeout: Optional[float] = None) -> Outcome:
        return Outcome(self.request("reception", {}, timeout))

    def dismiss(self, kind: Optional[str] = None, button: Optional[str] = None,
                timeout: Optional[float] = None) -> Outcome:
        params: Dict[str, Any] = {}
        if kind is not None:
            params["kind"] = kind
        if button is not None:
            params["button"] = button
        return Outcome(self.request("dismiss", params, timeout))

    def wait(self, timeout_ms: Optional[int] = None, since: Optional[Dict[str, str]] = None,
             timeout: Optional[float] = None, **more: Any) -> WaitResult:
        """Blocks until the reception window changes or timeout_ms passes.
        since: the `mark` of an earlier wait, to count what changed after it."""
        params: Dict[str, Any] = dict(more)
        if timeout_ms is not None:
            params["timeoutMs"] = timeout_ms
        if since is not None:
            params["since"] = since
        extra = (timeout_ms if timeout_ms is not None else 30000) / 1000.0
        return WaitResult(self.request("wait", params, self._limit(timeout, extra)))

    def _limit(self, timeout: Optional[float], extra: float) -> float:
        return timeout if timeout is not None else self.timeout + extra
