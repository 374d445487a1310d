#!/usr/bin/python3
"""Quality figures of a 44.1 kHz 16-bit WAV output made from a generated tone.

    quality.py OUTPUT.wav TONE-HZ INPUT-AMPLITUDE

The tone must be a whole number of hertz: one second of output (44100
samples, from the middle of the file) then holds whole periods, so the tone
lies on one bin of the transform and needs no window. Prints the tone's level
relative to the input's (dB), the SINAD (dB) and the strongest other bin
(dBFS), space-separated.
"""
import sys
import wave

import numpy as np

path, tone, amplitude = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
with wave.open(path) as w:
    assert w.getframerate() == 44100 and w.getsampwidth() == 2
    data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768.0
    data = data[:: w.getnchannels()]

start = (len(data) - 44100) // 2
segment = data[start : start + 44100]
spectrum = np.abs(np.fft.rfft(segment)) * 2.0 / 44100.0   # a full-scale sine reads 1.0
power = spectrum ** 2

signal = power[tone] if tone < len(power) else 0.0
rest = power.sum() - power[0] - signal
others = power.copy()
others[0] = 0.0
if tone < len(others):
    others[tone] = 0.0

level = 10 * np.log10(max(signal, 1e-30)) - 20 * np.log10(amplitude)
sinad = 10 * np.log10(max(signal, 1e-30) / max(rest, 1e-30))
worst = 10 * np.log10(max(others.max(), 1e-30))
print(f"{level:.3f} {sinad:.1f} {worst:.1f}")
