#!/usr/bin/env python3
"""Writes the seed corpus for appform_fuzz into fuzz/corpus/ (encoding in
key_stream.h). Run again after changing the encoding; the fuzzer adds its
own finds elsewhere."""
import os

ESC, ENTER, KP_ENTER = b"\x01", b"\x02", b"\x03"
UP, DOWN, LEFT, RIGHT = b"\x04", b"\x05", b"\x06", b"\x07"
GREY_DOWN, GREY_RIGHT = b"\x09", b"\x0b"
BACKSPACE, CTRL_M = b"\x0c", b"\x0e"
SETTLE = b"\xe0"


def wait(frames):  # 1 to 64 frames
    return bytes([0x80 + frames - 1])


def repeat(times):  # the previous key this many more times, up to 256
    return b"\xd1" + bytes([times - 1])


def flood(times64):  # the previous key 64 * times64 more times
    return b"\xd2" + bytes([times64 - 1])


def char(c):  # a character with scan code 0
    return b"\xd0" + bytes([c])


def word(w):
    return b"\x7f" + bytes([w & 0xFF, w >> 8])


TO_FORM = b" " + SETTLE
YES = ESC + SETTLE + ENTER + SETTLE
SEEDS = {
    "fill_form": TO_FORM + b"Quill" + ENTER + b"Zoe Arnstrom" + DOWN + RIGHT + RIGHT + RIGHT + DOWN + RIGHT
    + DOWN + b"123" + DOWN + b"7" + BACKSPACE + b"9" + DOWN + b"others" + DOWN + b"refs" + DOWN + RIGHT * 4
    + DOWN + b"Pascal" + DOWN + b"demos" + DOWN + b"5 years" + DOWN + b"Because" + DOWN + b"it is"
    + DOWN + b"the best" + UP * 6 + LEFT + SETTLE + YES,
    "esc_abort_esc_no": TO_FORM + b"x" + ESC + SETTLE + RIGHT + RIGHT + ENTER + SETTLE + DOWN + b"y"
    + ESC + SETTLE + RIGHT + ENTER + SETTLE,
    "yes_twice": TO_FORM + b"first" + YES + TO_FORM + b"second" + DOWN * 14 + YES,
    "flood_one_item": TO_FORM + b"a" + flood(160) + DOWN + b"b" + flood(16) + SETTLE + YES,
    "flood_every_item": TO_FORM + b"".join(bytes([0x41 + k]) + repeat(70) + RIGHT * 7 + DOWN for k in range(15))
    + SETTLE + YES,
    "keys_before_the_form": b"hello" + ESC + ENTER + wait(30) + b"during the fade" + wait(64) + wait(64)
    + b" " + wait(40) + b"sweep" + wait(10) + DOWN + b"flash" + SETTLE + YES,
    "keys_while_scrolling": TO_FORM + ESC + wait(60) + RIGHT + wait(60) + LEFT + RIGHT + RIGHT + wait(60)
    + ENTER + wait(20) + ENTER + wait(50) + DOWN + DOWN + wait(50) + b"zz" + ESC + wait(1) + RIGHT
    + ENTER + SETTLE + KP_ENTER + SETTLE + ESC + wait(64) + wait(64) + wait(64) + wait(8) + ENTER + SETTLE,
    # Every odd word but those with character 27, which would open the prompt.
    "odd_words": TO_FORM + b"".join(char(c) for c in range(0x80, 0x100)) + DOWN
    + b"".join(char(c) for c in range(0, 0x20) if c != 27) + CTRL_M + GREY_DOWN + GREY_RIGHT
    + b"".join(bytes([k]) for k in range(0x00, 0x20) if k not in (0x01, 0x0F))
    + b"".join(bytes([k]) for k in range(0xD3, 0xE0) if k != 0xD8)
    + word(0xFFFF) + word(0x0000) + word(0x011C) + word(0x2D00) + SETTLE + YES,
}

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(here, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
