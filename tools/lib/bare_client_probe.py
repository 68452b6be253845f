#!/usr/bin/env python3
"""Plays a sine from a bare client (pacat) into the test sink while recording
its monitor the way the tests do (parec, 20 ms), and says whether what was heard
has a dropout. Exit 0: clean; 1: the server dropped audio; 2: no sound at all.

Used to tell a sound server that drops a plain client's audio on this machine
(no timing test can pass there) from a fault of ours. It plays into a null sink
of its own next to the test sink, as the tests do."""
import math
import os
import struct
import subprocess
import sys
import tempfile
import time

RATE = 48000
SECONDS = 6
AMPLITUDE = 16384
# Largest step between two samples of this sine, plus rounding.
BOUND = 2 * math.pi * 440 / RATE * AMPLITUDE + 100


def main():
    sink = "vell_bare_client_probe_%d" % os.getpid()
    module = subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=" + sink, "rate=%d" % RATE,
                             "channels=2"], check=True, capture_output=True, text=True).stdout.strip()
    try:
        return probe(sink)
    finally:
        subprocess.run(["pactl", "unload-module", module], check=False)


def probe(sink):
    with tempfile.TemporaryDirectory() as folder:
        tone = os.path.join(folder, "tone.raw")
        heard = os.path.join(folder, "heard.raw")
        frames = (int(AMPLITUDE * math.sin(2 * math.pi * 440 * i / RATE)) for i in range(RATE * SECONDS))
        with open(tone, "wb") as out:
            out.write(b"".join(struct.pack("<hh", v, v) for v in frames))
        fmt = ["--format=s16le", "--rate=%d" % RATE, "--channels=2", "--raw"]
        recorder = subprocess.Popen(["parec", "-d", sink + ".monitor", "--latency-msec=20", *fmt, heard])
        time.sleep(0.5)
        subprocess.run(["pacat", "-d", sink, *fmt, tone], check=True)
        time.sleep(0.5)
        recorder.terminate()
        recorder.wait()
        with open(heard, "rb") as f:
            data = f.read()
    left = [v[0] for v in struct.iter_unpack("<hh", data[: len(data) // 4 * 4])]
    loud = [i for i, v in enumerate(left) if abs(v) > 1000]
    if not loud:
        print("bare client: nothing heard")
        return 2
    start, end = loud[0] + 100, loud[-1] - 100
    step, at = max((abs(left[i + 1] - left[i]), i) for i in range(start, end))
    if step > BOUND:
        print("bare client: a dropout %.3f s into the tone (a step of %d)" % ((at - loud[0]) / RATE, step))
        return 1
    print("bare client: clean")
    return 0


if __name__ == "__main__":
    sys.exit(main())
