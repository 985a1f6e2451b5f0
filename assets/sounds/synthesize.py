#!/usr/bin/python3
"""Synthesises the four interface sounds into WAV files beside this script.

    /usr/bin/python3 assets/sounds/synthesize.py

Standard library only, and deterministic: running it again writes the same
bytes, so the committed WAV files can always be checked against the script.

Every sound is 44.1 kHz, 16-bit, mono, shorter than 300 ms and peaks at
PEAK of full scale: the sounds accompany clicks, so they must stay quieter
than whatever else the desktop is playing. Each note has a short raised-cosine
attack and the whole sound fades to silence at its end, so nothing starts or
stops with an audible click.
"""

import math
import os
import struct
import wave

RATE = 44100
PEAK = 0.3  # of full scale, about -10.5 dBFS
ATTACK = 0.004  # seconds; shorter than this the onset clicks
FADE_OUT = 0.012  # seconds of final fade to exact silence


def silence(seconds):
    return [0.0] * int(round(seconds * RATE))


def note(frequency, seconds, decay, partials=((1.0, 1.0),), glide_to=None):
    """One struck note: a sum of sine partials (multiple, weight) under an
    exponential decay with time constant `decay` seconds. With `glide_to`
    the pitch moves exponentially to that frequency over the note, which
    reads as falling or rising rather than as two notes."""
    count = int(round(seconds * RATE))
    attack = int(ATTACK * RATE)
    samples = []
    phase = 0.0
    for i in range(count):
        t = i / RATE
        if glide_to is None:
            f = frequency
        else:
            f = frequency * (glide_to / frequency) ** (i / count)
        phase += 2.0 * math.pi * f / RATE
        value = sum(weight * math.sin(multiple * phase) for multiple, weight in partials)
        envelope = math.exp(-t / decay)
        if i < attack:
            envelope *= 0.5 - 0.5 * math.cos(math.pi * i / attack)
        samples.append(value * envelope)
    return samples


def mix(*layers):
    """Adds (offset seconds, samples) layers into one track."""
    length = max(int(round(offset * RATE)) + len(samples) for offset, samples in layers)
    track = [0.0] * length
    for offset, samples in layers:
        start = int(round(offset * RATE))
        for i, value in enumerate(samples):
            track[start + i] += value
    return track


def finish(track):
    """Fades the end to exact silence and scales the loudest sample to PEAK."""
    fade = int(FADE_OUT * RATE)
    for i in range(fade):
        track[len(track) - fade + i] *= 0.5 + 0.5 * math.cos(math.pi * (i + 1) / fade)
    loudest = max(abs(value) for value in track)
    return [value * PEAK / loudest for value in track]


# A soft bell timbre: the fundamental with a faint octave and twelfth.
BELL = ((1.0, 1.0), (2.0, 0.18), (3.0, 0.05))


def tap():
    # A short, rounded blip: high enough to sound like a click, pure enough
    # not to sound like a tick.
    return finish(note(1320.0, 0.07, 0.018, ((1.0, 1.0), (2.0, 0.1))))


def create():
    # A rising fourth, E5 then A5, the second note ringing a little longer.
    return finish(mix(
        (0.0, note(659.25, 0.16, 0.06, BELL)),
        (0.085, note(880.0, 0.19, 0.07, BELL)),
    ))


def complete():
    # A bright rising fifth, C6 then G6, quicker than the chime of creation.
    return finish(mix(
        (0.0, note(1046.5, 0.12, 0.045, BELL)),
        (0.065, note(1567.98, 0.175, 0.06, BELL)),
    ))


def delete():
    # A soft tone sliding down an octave; no overtones, so it stays gentle.
    return finish(note(587.33, 0.22, 0.09, ((1.0, 1.0), (2.0, 0.06)), glide_to=293.66))


SOUNDS = {"tap": tap, "create": create, "complete": complete, "delete": delete}


def write_wav(path, track):
    frames = b"".join(struct.pack("<h", int(round(value * 32767))) for value in track)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, make in SOUNDS.items():
        track = make()
        if len(track) >= 0.3 * RATE:
            raise SystemExit(f"{name}: {len(track) / RATE * 1000:.0f} ms is too long")
        write_wav(os.path.join(here, name + ".wav"), track)


if __name__ == "__main__":
    main()
