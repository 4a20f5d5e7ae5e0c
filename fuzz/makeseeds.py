#!/usr/bin/python3
"""Writes the starting corpus of the byte-stream targets from the simulator's scenarios.

Usage: fuzz/makeseeds.py build/bin/kx740r-sim
The frames come from the simulator, which builds them with the frame builder. The settings
seeds (fuzz/corpus/settings/) are options.xml files as the window writes them and are kept by hand.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SCENARIOS = ["mixed", "insulation", "playback", "voltage", "noisy"]
STREAM_BYTES = 1500  # enough for a few frames of every kind, small enough to mutate quickly
# Leading bytes of a framing input: count, then cut lengths minus one.
CUTS = {"whole": bytes([0]), "20-20-23": bytes([3, 19, 19, 22]), "1-byte": bytes([1, 0])}


def chunks(sim, scenario):
    out = subprocess.run([sim, "--scenario", scenario, "--timeline"], check=True,
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) > 3 and parts[1] == "ms":
            yield parts[2], bytes.fromhex("".join(parts[3:]))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    sim = sys.argv[1]
    for scenario in SCENARIOS:
        stream = b""
        frames = {"live": [], "stored": []}
        for kind, data in chunks(sim, scenario):
            if len(stream) + len(data) <= STREAM_BYTES:
                stream += data
            if kind in frames and data not in frames[kind] and len(frames[kind]) < 2:
                frames[kind].append(data)
        for cut, head in CUTS.items():
            write("framing", f"{scenario}-{cut}", head + stream)
        for kind, found in frames.items():
            for i, frame in enumerate(found):
                write("decoders", f"{scenario}-{kind}-{i}", frame)
                n = min(len(frame), 63)
                report = bytes([n]) + frame[:n]
                write("bridge", f"{scenario}-{kind}-{i}", report + bytes(64 - len(report)))


if __name__ == "__main__":
    main()
