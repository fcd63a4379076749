"""The client's resident memory under single inputs and a burst of callers.

Driven by bench/client_memory.sh, which starts the real client. Each input
is sent alone; the peak of the client's resident set while it is served
(VmHWM, reset before each input) less its idle size is its lift. Then
QZN_MEMORY_CALLERS callers at once call a mix of commands for
QZN_MEMORY_BURST_SECONDS; as they stop the resident set must be within
256 MiB of idle, and within 64 MiB of idle soon after. Then, wide calls
held by a paused database (QZN_MEMORY_DB_PID) and by a slow ffmpeg (held
while the file QZN_MEMORY_FFMPEG_HOLD exists) may lift it 512 MiB at most.
Last, callers of a 71 MiB answer each (16 and 32, over HTTP and over one
page socket) read nothing for SLOW_READ_SECONDS, then read: the peak over
idle meanwhile is bounded by SLOW_READER_LIFT_MIB, and every call answers
(whole or refused); QZN_MEMORY_ONLY=slow measures only those, QZN_MEMORY_ONLY=events only page sockets that
read nothing while wide events are broadcast. Prints one line per measure and exits 1 past a bound.
"""

import base64
import http.client
import json
import os
import random
import signal
import socket
import struct
import sys
import threading
import time
import zlib

MIB = 1 << 20
SLOW = float(os.environ.get("QZN_TEST_SLOW", "1") or "1")
INPUT_LIFT_MIB = 256
BURST_LIFT_MIB = 256
SETTLED_MIB = 64
HELD_LIFT_MIB = 512
# How long the calls are held before their database or program goes on.
HELD_SECONDS = 30
SLOW_READER_LIFT_MIB = 512
# How long the slow readers read nothing before they read their answers.
SLOW_READ_SECONDS = 12


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"no {field} for {pid}")


def rss_mib(pid):
    return status_kib(pid, "VmRSS") / 1024


def reset_peak(pid):
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")


def peak_mib(pid):
    return status_kib(pid, "VmHWM") / 1024


class Client:
    def __init__(self, port, key):
        self.port, self.key = port, key
        self.conn = None

    def call(self, command, body, timeout=600):
        data = body if isinstance(body, bytes) else json.dumps(body).encode()
        for attempt in range(2):
            if self.conn is None:
                self.conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout * SLOW)
            try:
                self.conn.request(
                    "POST",
                    "/invoke/" + command,
                    body=data,
                    headers={
                        "Host": f"127.0.0.1:{self.port}",
                        "X-Qzn-Key": self.key,
                        "Content-Type": "application/json",
                    },
                )
                response = self.conn.getresponse()
                return response.status, response.read()
            except (ConnectionError, http.client.HTTPException):
                self.conn.close()
                self.conn = None
                if attempt == 1:
                    raise
        raise AssertionError("unreachable")


def settle(pid, budget_s):
    """The idle resident set: once three samples a second apart agree within 2 MiB."""
    deadline = time.monotonic() + budget_s * SLOW
    samples = []
    while time.monotonic() < deadline:
        samples.append(rss_mib(pid))
        if len(samples) >= 3 and max(samples[-3:]) - min(samples[-3:]) < 2:
            return min(samples[-3:])
        time.sleep(1)
    return min(samples[-3:])


def png(width, height, seed):
    rnd = random.Random(seed)
    rows = b"".join(b"\x00" + bytes(rnd.getrandbits(8) for _ in range(width * 3)) for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b"")


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def objects_body(target_bytes):
    # {"name":"x","pad":[{"a":0},...]}: eight bytes of text an object.
    count = (target_bytes - 32) // 8
    return b'{"name":"x","pad":[' + b'{"a":0},' * (count - 1) + b'{"a":0}]}'


def bytes_body(size, seed):
    rnd = random.Random(seed)
    values = ",".join(str(rnd.getrandbits(8)) for _ in range(size))
    return ('{"bytes":[' + values + '],"ext":"webm"}').encode()


def measure_input(pid, client, label, command, body, repeat=1):
    """The highest peak over the resident set before each of `repeat` sends."""
    base = rss_mib(pid)
    lifts = []
    for _ in range(repeat):
        reset_peak(pid)
        status, reply = client.call(command, body)
        lifts.append(peak_mib(pid) - base)
    text = reply[:100].decode(errors="replace")
    each = ", ".join(f"{lift:.0f}" for lift in lifts)
    print(f"[memory] {label}: +{max(lifts):.0f} MiB at peak over {base:.0f} MiB (each: {each}; HTTP {status}: {text})")
    return max(lifts)


def burst(pid, port, key, files, idle, callers, seconds):
    stop = time.monotonic() + seconds
    failures = []
    counts = [0] * callers
    voice = bytes_body(64 << 10, 7)
    wide = json.dumps({"name": "x", "pad": [{"a": i} for i in range(20000)]}).encode()
    mix = [
        ("whisper_read_audio_bytes", {"path": files["audio4"]}),
        ("audio_read_file", {"path": files["audio1"]}),
        ("image_resize_avatar", {"path": files["picture"]}),
        ("image_resize_banner", {"path": files["picture"]}),
        ("voice_dm_save_blob", voice),
        ("greet", wide),
        ("greet", {"name": "burst"}),
        ("whisper_list_models", {}),
        ("whisper_languages", {}),
        ("translation_languages", {}),
        ("highlights_file_size", {"path": files["audio1"]}),
        ("editor_project_list", {}),
        ("stream_capture_status", {}),
        ("system_idle_seconds", {}),
        ("plugin:fs|read_text_file", {"path": files["text"]}),
        ("plugin:fs|exists", {"path": files["text"]}),
    ]

    def caller(n):
        client = Client(port, key)
        rnd = random.Random(n)
        while time.monotonic() < stop:
            command, body = rnd.choice(mix)
            try:
                status, _ = client.call(command, body)
                if status >= 500:
                    failures.append(f"{command}: HTTP {status}")
            except Exception as e:  # the bench reports, never hangs
                failures.append(f"{command}: {e}")
                return
            counts[n] += 1

    threads = [threading.Thread(target=caller, args=(n,)) for n in range(callers)]
    highest = 0.0
    for t in threads:
        t.start()
    while any(t.is_alive() for t in threads):
        highest = max(highest, rss_mib(pid))
        time.sleep(0.5)
    for t in threads:
        t.join()
    stopped = time.monotonic()
    after = rss_mib(pid)
    print(
        f"[memory] burst: {callers} callers, {seconds:.0f} s, {sum(counts)} calls, highest {highest:.0f} MiB "
        f"(+{highest - idle:.0f}), {after:.0f} MiB as they stop"
    )
    # Back near idle: waited for, within a budget.
    deadline = stopped + 60 * SLOW
    now = after
    while now > idle + SETTLED_MIB and time.monotonic() < deadline:
        time.sleep(0.5)
        now = rss_mib(pid)
    took = time.monotonic() - stopped
    print(f"[memory] after the burst: {now:.0f} MiB (+{now - idle:.0f}) {took:.1f} s after they stopped")
    return after - idle, now - idle, failures[:5]


def zeros_body(head, count):
    # An argument of the call followed by an array of `count` zeros: two
    # bytes of text a value, sixteen once built.
    return head + b',"pad":[' + b",".join([b"0"] * count) + b"]}"


def held_calls(pid, port, key, idle, label, command, body, calls, hold, release):
    """Calls that wait (for a paused database, a slow program) at once: the
    peak of the resident set over idle while they wait, and the answers once
    `release()` lets them go on after `hold` seconds. Each call must answer."""
    answers = [None] * calls

    def caller(n):
        client = Client(port, key)
        try:
            answers[n] = client.call(command, body)
        except Exception as e:  # the bench reports, never hangs
            answers[n] = (0, str(e).encode())

    reset_peak(pid)
    threads = [threading.Thread(target=caller, args=(n,)) for n in range(calls)]
    for t in threads:
        t.start()
    time.sleep(hold * SLOW)
    release()
    for t in threads:
        t.join(600 * SLOW)
    lift = peak_mib(pid) - idle
    tally = {}
    failures = []
    for answer in answers:
        if answer is None:
            failures.append(f"{label}: a call did not answer")
            continue
        status, reply = answer
        try:
            parsed = json.loads(reply)
            text = "ok" if parsed.get("ok") else parsed.get("error", "?")
        except ValueError:
            text = reply[:80].decode(errors="replace")
        if status == 0 or status >= 500:
            failures.append(f"{label}: HTTP {status}: {text}")
        tally[text] = tally.get(text, 0) + 1
    seen = "; ".join(f"{n} x {text[:60]}" for text, n in sorted(tally.items()))
    print(f"[memory] {label}: {calls} calls, +{lift:.0f} MiB at peak over idle ({seen})")
    return lift, failures


def raw_socket(port):
    # The kernel takes a few MiB of an answer that is not read; the rest
    # stays in the client.
    sock = socket.create_connection(("127.0.0.1", port), timeout=600 * SLOW)
    return sock


def read_exactly(sock, count):
    parts = []
    while count > 0:
        part = sock.recv(min(count, 1 << 20))
        if not part:
            raise ConnectionError("closed")
        parts.append(part)
        count -= len(part)
    return b"".join(parts)


def read_until(sock, end):
    data = b""
    while not data.endswith(end):
        part = sock.recv(1)
        if not part:
            raise ConnectionError("closed")
        data += part
    return data


def http_slow_call(port, key, command, body):
    sock = raw_socket(port)
    data = json.dumps(body).encode()
    sock.sendall(
        f"POST /invoke/{command} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nX-Qzn-Key: {key}\r\n"
        f"Content-Type: application/json\r\nContent-Length: {len(data)}\r\n\r\n".encode() + data
    )

    def answers():
        head = read_until(sock, b"\r\n\r\n").decode()
        status = int(head.split()[1])
        length = int(head.lower().split("content-length:")[1].split("\r\n")[0])
        reply = read_exactly(sock, length)
        sock.close()
        return [(status, reply)]

    return sock, answers


def ws_frame(text):
    payload = text.encode()
    mask = os.urandom(4)
    head = bytes([0x81])
    if len(payload) < 126:
        head += bytes([0x80 | len(payload)])
    elif len(payload) < 1 << 16:
        head += bytes([0x80 | 126]) + struct.pack(">H", len(payload))
    else:
        head += bytes([0x80 | 127]) + struct.pack(">Q", len(payload))
    return head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))


def ws_read_message(sock):
    # An answer comes in many frames: gathered, then joined once.
    parts = []
    while True:
        first, second = read_exactly(sock, 2)
        length = second & 0x7F
        if length == 126:
            length = struct.unpack(">H", read_exactly(sock, 2))[0]
        elif length == 127:
            length = struct.unpack(">Q", read_exactly(sock, 8))[0]
        payload = read_exactly(sock, length)
        if first & 0x0F in (0x9, 0xA):  # ping, pong
            continue
        parts.append(payload)
        if first & 0x80:
            return b"".join(parts)


def ws_slow_calls(port, key, command, body, calls):
    """The page's own socket making `calls` calls and reading nothing."""
    sock = raw_socket(port)
    sock.sendall(
        f"GET /events?key={key} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
        f"Connection: Upgrade\r\nSec-WebSocket-Key: {base64.b64encode(os.urandom(16)).decode()}\r\n"
        f"Sec-WebSocket-Version: 13\r\n\r\n".encode()
    )
    read_until(sock, b"\r\n\r\n")
    for n in range(calls):
        sock.sendall(ws_frame(json.dumps({"id": n + 1, "cmd": command, "args": body})))

    def answers():
        out = []
        while len(out) < calls:
            reply = ws_read_message(sock)
            if b'"id"' in reply[:40]:
                out.append((200, reply))
        sock.close()
        return out

    return sock, answers


def slow_readers(pid, port, key, idle, label, over_socket, command, body, calls):
    """Callers that read nothing for SLOW_READ_SECONDS, then read their
    answers: the peak of the resident set over idle meanwhile, and what they
    were answered (each call answers, whole or refused)."""
    reset_peak(pid)
    if over_socket:
        readers = [ws_slow_calls(port, key, command, body, calls)]
    else:
        readers = [http_slow_call(port, key, command, body) for _ in range(calls)]
    time.sleep(SLOW_READ_SECONDS * SLOW)
    # Then all read at once, each as fast as it can.
    results = [None] * len(readers)

    def read(n):
        try:
            results[n] = readers[n][1]()
        except Exception as e:  # the bench reports, never hangs
            results[n] = e

    threads = [threading.Thread(target=read, args=(n,)) for n in range(len(readers))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    tally = {}
    failures = []
    for got in results:
        if isinstance(got, Exception):
            failures.append(f"{label}: {got}")
            continue
        for status, reply in got:
            try:
                parsed = json.loads(reply)
                text = f"ok, {len(reply) / MIB:.1f} MiB" if parsed.get("ok") else parsed.get("error", "?")
            except ValueError:
                text = reply[:80].decode(errors="replace")
            if status >= 500:
                failures.append(f"{label}: HTTP {status}: {text}")
            tally[text] = tally.get(text, 0) + 1
    lift = peak_mib(pid) - idle
    answered = sum(tally.values())
    if answered != calls:
        failures.append(f"{label}: {answered} of {calls} calls answered")
    seen = "; ".join(f"{n} x {text[:60]}" for text, n in sorted(tally.items()))
    print(f"[memory] {label}: +{lift:.0f} MiB at peak over idle ({seen})")
    return lift, failures


def silent_sockets(pid, port, key, idle, sockets, events, event_mib):
    """`sockets` page sockets that read nothing while `events` events of
    `event_mib` MiB are broadcast (plugin:event|emit): the peak of the
    resident set over idle, and how many of the sockets the client closed."""
    reset_peak(pid)
    pages = []
    for _ in range(sockets):
        sock = raw_socket(port)
        sock.sendall(
            f"GET /events?key={key} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
            f"Connection: Upgrade\r\nSec-WebSocket-Key: {base64.b64encode(os.urandom(16)).decode()}\r\n"
            f"Sec-WebSocket-Version: 13\r\n\r\n".encode()
        )
        read_until(sock, b"\r\n\r\n")
        pages.append(sock)
    client = Client(port, key)
    payload = {"event": "bench:wide", "payload": {"data": "e" * (event_mib * MIB)}}
    failures = []
    for _ in range(events):
        status, reply = client.call("plugin:event|emit", payload)
        if status != 200 or not json.loads(reply).get("ok"):
            failures.append(f"silent sockets: emit answered {status} {reply[:80]!r}")
            break
    settle(pid, 10)
    lift = peak_mib(pid) - idle
    # A closed socket reads what the kernel took of it, then its end.
    closed = 0
    for sock in pages:
        sock.settimeout(5 * SLOW)
        try:
            while sock.recv(1 << 20):
                pass
            closed += 1
        except (socket.timeout, ConnectionError):
            pass
        sock.close()
    client.conn.close()
    label = f"{sockets} page sockets reading nothing, {events} events of {event_mib} MiB"
    print(f"[memory] {label}: +{lift:.0f} MiB at peak over idle ({closed} of {sockets} closed by the client)")
    return label, lift, failures


def main():
    port, key, pid, data = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), sys.argv[4]
    callers = int(os.environ.get("QZN_MEMORY_CALLERS", "36"))
    seconds = float(os.environ.get("QZN_MEMORY_BURST_SECONDS", "60"))
    os.makedirs(data, exist_ok=True)
    rnd = random.Random(1)
    files = {
        "audio20": write_file(os.path.join(data, "long.wav"), rnd.randbytes(20 * MIB)),
        "audio4": write_file(os.path.join(data, "clip.wav"), rnd.randbytes(4 * MIB)),
        "audio1": write_file(os.path.join(data, "short.wav"), rnd.randbytes(MIB)),
        "picture": write_file(os.path.join(data, "picture.png"), png(1600, 1200, 3)),
        "text": write_file(os.path.join(data, "notes.txt"), b"notes\n" * 100000),
    }
    client = Client(port, key)
    client.call("greet", {"name": "warm"})
    idle = settle(pid, 30)
    print(f"[memory] idle: {idle:.0f} MiB")
    faults = []
    only = os.environ.get("QZN_MEMORY_ONLY")
    if only == "events":
        for sockets in (4, 8):
            settled = settle(pid, 60)
            label, lift, failures = silent_sockets(pid, port, key, settled, sockets, 100, 1)
            if lift > SLOW_READER_LIFT_MIB:
                faults.append(f"{label}: +{lift:.0f} MiB, bound {SLOW_READER_LIFT_MIB}")
            faults += failures
        for fault in faults:
            print(f"[memory] FAIL {fault}")
        sys.exit(1 if faults else 0)
    if only != "slow":
        voice4 = bytes_body(4 * MIB, 5)
        # The same text to a command that reads only its name: what the parse
        # alone takes.
        greet4 = voice4.replace(b'{"bytes"', b'{"name":"x","bytes"', 1)
        # The inputs that once lifted the client by gigabytes, and a screen's
        # bytes as a JSON array of numbers (4 MiB of a voice memo), each bounded.
        inputs = [
            ("8 bodies of 59 MiB, 7 M small objects", "greet", objects_body(59 * MIB), 8),
            ("whisper_read_audio_bytes, 20 MiB file", "whisper_read_audio_bytes", {"path": files["audio20"]}, 1),
            ("greet, 4 MiB as byte values", "greet", greet4, 1),
            ("voice_dm_save_blob, 4 MiB as byte values", "voice_dm_save_blob", voice4, 1),
        ]
        for label, command, body, repeat in inputs:
            settle(pid, 30)
            lift = measure_input(pid, client, label, command, body, repeat)
            if lift > INPUT_LIFT_MIB:
                faults.append(f"{label}: +{lift:.0f} MiB, bound {INPUT_LIFT_MIB}")
        client.conn.close()
        rested = settle(pid, 30)
        print(f"[memory] at rest after the inputs: {rested:.0f} MiB (+{rested - idle:.0f})")
        stopping, settled, failures = burst(pid, port, key, files, idle, callers, seconds)
        if stopping > BURST_LIFT_MIB:
            faults.append(f"burst: +{stopping:.0f} MiB as the callers stop, bound {BURST_LIFT_MIB}")
        if settled > SETTLED_MIB:
            faults.append(f"after the burst: +{settled:.0f} MiB, bound {SETTLED_MIB}")
        faults += failures
        # Calls that wait, each with 8,000,000 zeros beside its arguments (15 MiB
        # of text, 128 MiB of values, accepted alone): behind a paused database
        # and behind a slow program. However many wait, the client stays within
        # HELD_LIFT_MIB of idle, and every call answers once they go on.
        settled = settle(pid, 60)
        db_pid = int(os.environ.get("QZN_MEMORY_DB_PID", "0") or "0")
        hold_file = os.environ.get("QZN_MEMORY_FFMPEG_HOLD", "")
        held = []
        if db_pid:
            os.kill(db_pid, signal.SIGSTOP)
            held.append(
                ("24 calls behind a paused database", "auth_forgot_password_question",
                 zeros_body(b'{"email":"nobody@example.com"', 8_000_000), 24,
                 lambda: os.kill(db_pid, signal.SIGCONT)))
        if hold_file:
            open(hold_file, "w").close()
            held.append(
                ("20 calls behind a slow ffmpeg", "stream_check_ffmpeg", zeros_body(b'{"name":"x"', 8_000_000), 20,
                 lambda: os.remove(hold_file)))
        for label, command, body, calls, release in held:
            lift, failures = held_calls(pid, port, key, settled, label, command, body, calls, HELD_SECONDS, release)
            if lift > HELD_LIFT_MIB:
                faults.append(f"{label}: +{lift:.0f} MiB, bound {HELD_LIFT_MIB}")
            faults += failures
            settled = settle(pid, 60)
    # Callers of a 71 MiB answer each (a 20 MiB file as byte values) that
    # read nothing for a while, over HTTP and over the page's socket: what
    # their answers hold while they wait stays within the bridge's room.
    # Measured last: the answers' wide blocks change how the heap serves
    # the inputs after them.
    for over_socket in (False, True):
        for calls in (16, 32):
            settled = settle(pid, 60)
            over = "the socket" if over_socket else "HTTP"
            label = f"{calls} slow readers of whisper_read_audio_bytes, 20 MiB file, over {over}"
            lift, failures = slow_readers(pid, port, key, settled, label, over_socket, "whisper_read_audio_bytes",
                                          {"path": files["audio20"]}, calls)
            if lift > SLOW_READER_LIFT_MIB:
                faults.append(f"{label}: +{lift:.0f} MiB, bound {SLOW_READER_LIFT_MIB}")
            faults += failures
    for fault in faults:
        print(f"[memory] FAIL {fault}")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
