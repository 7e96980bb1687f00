#!/usr/bin/env python3
"""What the null device's recording holds, for the walk's ear.

walk_sound.py end <wav>: the peak (dBFS) of the last quarter millisecond before the recording falls silent for good; a
sound cut off mid-waveform ends in a step, a faded one near nothing. Prints "-inf" when nothing sounds."""
import math
import struct
import sys
import wave

what, path = sys.argv[1:3]
with wave.open(path) as w:
    channels, width, rate = w.getnchannels(), w.getsampwidth(), w.getframerate()
    frames = w.readframes(w.getnframes())
if width != 2:
    raise SystemExit("only 16-bit recordings")
samples = struct.unpack("<%dh" % (len(frames) // 2), frames[:len(frames) // 2 * 2])
if what == "end":
    last = len(samples) - 1
    while last >= 0 and abs(samples[last]) <= 1:
        last -= 1
    if last < 0:
        print("-inf")
    else:
        span = samples[max(0, last - int(0.00025 * rate) * channels):last + 1]
        peak = max(abs(s) for s in span)
        print("%.1f" % (20 * math.log10(peak / 32768.0)))
else:
    raise SystemExit("unknown: " + what)
