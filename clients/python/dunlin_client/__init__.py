"""A client for `dunlin serve`: one long-lived worker, a request per line.

    from dunlin_client import Worker

    with Worker("build/dunlin") as d:
        snap = d.snapshot(ocr=["msgs"])
        if snap.ok and snap.header == "tb_小雨点":
            sent = d.send("tb_小雨点", "好的，马上发货", key="order-42-reply-1")
            print(sent.step, sent.tries)

Standard library only. Every call returns a typed outcome; the raw outcome
dict stays available as `.raw`. A worker that dies is started again and the
call that was under way raises `WorkerDied`; a call that gets no answer in
time raises `RequestTimeout` after the worker was replaced (its late answer
would otherwise be read as the next call's). Every `send` carries a key, so
that it is retried, after those and after `send-unconfirmed`, without ever
delivering twice.
"""

from __future__ import annotations

import json
import os
import select
import subprocess
import time
import uuid
from dataclasses import dataclass, field
from typing import Any, Callable, Dict, List, Optional, Sequence

__all__ = [
    "Worker", "DunlinError", "WorkerDied", "RequestTimeout", "BadAnswer", "Cancelled",
    "Outcome", "Status", "Snapshot", "SendResult", "WaitResult", "VerifyResult",
    "HistoryResult", "JournalResult", "Line", "Conversation", "Message", "InputBox",
]

# Seconds a call may take beyond the waits it asks for itself; send's own
# worst case is pauseMs + about 12 s of fixed waits plus its looks at the
# window, and a retried key may first wait up to 10 s for the workbench to
# settle.
DEFAULT_TIMEOUT = 30.0

# Sends of one key after the first, when the first could not be confirmed.
DEFAULT_SEND_RETRIES = 2

# Snapshots after the first while another process holds the capture lock.
DEFAULT_BUSY_RETRIES = 3

# Outcomes after which a keyed send is sent again with the same key.
_RETRY_STEPS = ("send-unconfirmed", "key-busy")


class DunlinError(Exception):
    """The worker could not give an answer to this call."""


class WorkerDied(DunlinError):
    """The worker ended before it answered. A fresh worker has been started.

    The request may or may not have been carried out. `send` retries by
    itself with the same key; raised from `send` only once its retries are
    spent, and then the key tells: send it again, or look with `verify`."""


class RequestTimeout(DunlinError):
    """No answer within the call's time-out. The worker was stopped and a
    fresh one started; as with `WorkerDied`, the request may have run."""


class Cancelled(DunlinError):
    """`cancel()` stopped a `wait` (the bot is stopping). The worker was
    stopped too (the wait only reads); the next call starts a fresh one."""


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

    def last(self, side: str) -> Optional[Message]:
        """The lowest message of that side ("buyer" or "seller") in view."""
        for m in reversed(self.messages):
            if m.side == side:
                return m
        return None

    @property
    def last_buyer(self) -> Optional[Message]:
        return self.last("buyer")

    @property
    def last_seller(self) -> Optional[Message]:
        return self.last("seller")

    @property
    def buyer_since_seller(self) -> List[Message]:
        """The buyer's messages below the seller's last one (all the buyer's
        in view when the seller wrote none): what is still to be answered."""
        out: List[Message] = []
        for m in reversed(self.messages):
            if m.side == "seller":
                break
            if m.side == "buyer":
                out.append(m)
        return list(reversed(out))


@dataclass
class SendResult(Outcome):
    key: str = ""      # the key it was sent with
    attempts: int = 1  # sends of that key this call made

    @property
    def sent(self) -> bool:
        return self.ok and self.step == "sent"

    @property
    def replayed(self) -> bool:
        """True when the key had been delivered before: nothing was pressed."""
        return self.raw.get("replayed") is True

    @property
    def reason(self) -> str:
        return self.raw.get("reason", "")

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


@dataclass
class VerifyResult(Outcome):
    """The step is the answer: "delivered", "pending", "failed", "absent" or
    "unknown" (then `reason`); a failure's step word otherwise."""

    @property
    def delivered(self) -> bool:
        return self.ok and self.step == "delivered"

    @property
    def reason(self) -> str:
        return self.raw.get("reason", "")

    @property
    def seen(self) -> Optional[Dict[str, Any]]:
        """The message that decided it: its recognised text, box and time."""
        return self.raw.get("seen")


@dataclass
class HistoryResult(Outcome):
    """The step: "start" (back to the conversation's start), "limit", or
    "partial" (then `partial_why` says why it stopped early); a failure's
    step word otherwise."""

    @property
    def messages(self) -> List[Message]:
        """Oldest first; a box only for those in view again afterwards."""
        return [Message.of(m) for m in self.raw.get("messages", [])]

    @property
    def restored(self) -> bool:
        """Whether the view was put back where it was."""
        return self.raw.get("restored") is True

    @property
    def partial_why(self) -> List[str]:
        return list(self.raw.get("partialWhy", []))


@dataclass
class JournalResult(Outcome):
    @property
    def sends(self) -> List[Dict[str, Any]]:
        """Keyed sends, newest first: key, nick, text, state, presses,
        createdMs, updatedMs, steps and the last outcome."""
        return list(self.raw.get("sends", []))

    def state(self, key: str) -> str:
        """The state of that key among `sends` ("" when it is not there)."""
        for e in self.sends:
            if e.get("key") == key:
                return e.get("state", "")
        return ""


class _LineReader:
    """Lines from a pipe with a deadline, without blocking past it."""

    def __init__(self, fd: int, cancel_fd: int):
        self.fd = fd
        self.cancel_fd = cancel_fd
        self.buf = b""

    def readline(self, deadline: float, cancellable: bool = False) -> Optional[bytes]:
        """A line without its line feed; None at end of input; raises
        TimeoutError when the deadline passes first, InterruptedError when
        `cancellable` and the cancel pipe has something to read."""
        fds = [self.fd, self.cancel_fd] if cancellable else [self.fd]
        while b"\n" not in self.buf:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError
            ready, _, _ = select.select(fds, [], [], left)
            if self.cancel_fd in ready:
                raise InterruptedError
            if not ready:
                raise TimeoutError
            chunk = os.read(self.fd, 1 << 16)
            if not chunk:
                return None
            self.buf += chunk
        line, _, self.buf = self.buf.partition(b"\n")
        return line

    def close(self) -> None:
        pass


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
        self.cancelled = False
        self._next_id = 1
        self._proc: Optional[subprocess.Popen] = None
        self._reader: Optional[_LineReader] = None
        self._cancel_r, self._cancel_w = os.pipe()
        os.set_blocking(self._cancel_w, False)
        self._start()

    # The worker's life.

    def _start(self) -> None:
        try:
            self._proc = subprocess.Popen([self.binary, "serve"], stdin=subprocess.PIPE,
                                          stdout=subprocess.PIPE, env=self.env)
        except OSError as e:
            raise DunlinError("cannot start %s: %s" % (self.binary, e)) from e
        self._reader = _LineReader(self._proc.stdout.fileno(), self._cancel_r)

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
        for fd in (self._cancel_r, self._cancel_w):
            try:
                os.close(fd)
            except OSError:
                pass
        self._cancel_r = self._cancel_w = -1

    def cancel(self) -> None:
        """Stops the `wait` under way and makes every later one raise
        `Cancelled` at once: for a bot that is stopping. Safe from another
        thread and from a signal handler. Other calls are never cut short (a
        send under way ends as it would)."""
        self.cancelled = True
        try:
            os.write(self._cancel_w, b"x")
        except OSError:
            pass

    def __enter__(self) -> "Worker":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    # Requests.

    def request(self, cmd: str, params: Optional[Dict[str, Any]] = None,
                timeout: Optional[float] = None, cancellable: bool = False) -> Dict[str, Any]:
        """Sends one request and returns its outcome as a dict ("id" removed).
        cancellable: `cancel()` may stop it (a request that only reads)."""
        if cancellable and self.cancelled:
            raise Cancelled("cancelled before %r" % cmd)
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
            answer = self._reader.readline(time.monotonic() + limit, cancellable)
        except InterruptedError:
            self._stop(kill=True)  # its late answer must never be read
            raise Cancelled("%r cancelled; the worker was stopped" % cmd) from None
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
                 timeout: Optional[float] = None, busy_retries: int = DEFAULT_BUSY_RETRIES,
                 **more: Any) -> Snapshot:
        """more: further parameters, as the command names them (for example
        messages=True or unread=True where the tool has them). While another
        process holds the capture lock ("ocrError":"capture-busy"), takes the
        snapshot again up to busy_retries times, 0.2 s, 0.4 s, ... apart."""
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
        for attempt in range(max(busy_retries, 0) + 1):
            snap = Snapshot(self.request("snapshot", params, self._limit(timeout, extra)))
            if snap.ocr_error != "capture-busy" or attempt == busy_retries:
                return snap
            time.sleep(0.2 * (attempt + 1))
        return snap

    def send(self, nick: str, text: str, pause_ms: Optional[int] = None,
             timeout: Optional[float] = None, key: Optional[str] = None,
             retries: int = DEFAULT_SEND_RETRIES) -> SendResult:
        """Sends one reply with a key: yours (name each intended reply once,
        for example after the message it answers) or, when none is given, a
        fresh one of the client's. After RequestTimeout, WorkerDied,
        send-unconfirmed or key-busy it sends again with the same key, up to
        `retries` more times: dunlin answers from its journal, looks for the
        reply in the conversation, and never delivers one key twice. The
        exception is raised again once the retries are spent."""
        key = key or "py-" + uuid.uuid4().hex
        params: Dict[str, Any] = {"nick": nick, "text": text, "key": key}
        if pause_ms is not None:
            params["pauseMs"] = pause_ms
        # A retried key may first wait 10 s for the workbench to settle.
        extra = (1500 if pause_ms is None else max(pause_ms, 0)) / 1000.0 + 10.0
        attempt = 0
        while True:
            attempt += 1
            try:
                raw = self.request("send", params, self._limit(timeout, extra))
            except (RequestTimeout, WorkerDied):
                if attempt > retries:
                    raise
                continue
            result = SendResult(raw, key=key, attempts=attempt)
            if result.step not in _RETRY_STEPS or attempt > retries:
                return result

    def verify(self, nick: Optional[str] = None, text: Optional[str] = None,
               key: Optional[str] = None, open: bool = False,
               timeout: Optional[float] = None) -> VerifyResult:
        """Whether the reply (nick and text, or a key's) is among the seller's
        messages the conversation shows. open=True opens it first when another
        conversation is open; otherwise nothing is opened."""
        params: Dict[str, Any] = {}
        for name, value in (("nick", nick), ("text", text), ("key", key)):
            if value is not None:
                params[name] = value
        if open:
            params["open"] = True
        return VerifyResult(self.request("verify", params, timeout))

    def history(self, nick: Optional[str] = None, limit: Optional[int] = None,
                timeout_ms: Optional[int] = None,
                timeout: Optional[float] = None) -> HistoryResult:
        """The open conversation's last `limit` messages (default 50, at most
        500), oldest first, read by scrolling the history up and putting it
        back; nick: open that conversation first."""
        params: Dict[str, Any] = {}
        if nick is not None:
            params["nick"] = nick
        if limit is not None:
            params["limit"] = limit
        if timeout_ms is not None:
            params["timeoutMs"] = timeout_ms
        # Its own time plus putting the view back, and an open first.
        extra = (timeout_ms if timeout_ms is not None else 60000) / 1000.0 + 10.0
        if nick is not None:
            extra += 30.0
        # Not cancellable: a worker stopped mid-read would leave the view
        # scrolled up.
        return HistoryResult(self.request("history", params, self._limit(timeout, extra)))

    def journal(self, key: Optional[str] = None, count: Optional[int] = None,
                from_ms: Optional[int] = None, timeout: Optional[float] = None) -> JournalResult:
        """The keyed sends of this user, newest first (count: at most so
        many; from_ms: updated at or after, milliseconds since the epoch)."""
        params: Dict[str, Any] = {}
        if key is not None:
            params["key"] = key
        if count is not None:
            params["count"] = count
        if from_ms is not None:
            params["from"] = from_ms
        return JournalResult(self.request("journal", params, timeout))

    def mark(self, timeout: Optional[float] = None) -> Optional[Dict[str, str]]:
        """The window's mark now (a wait that does not wait): pass it as
        `since=` to a later wait, so that nothing that changes after this
        instant is missed."""
        return self.wait(timeout_ms=0, timeout=timeout).mark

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
        return WaitResult(self.request("wait", params, self._limit(timeout, extra),
                                       cancellable=True))

    def _limit(self, timeout: Optional[float], extra: float) -> float:
        return timeout if timeout is not None else self.timeout + extra
