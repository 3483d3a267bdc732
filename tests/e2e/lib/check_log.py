#!/usr/bin/env python3
"""Checks an engine Log.txt: its line format, then that given lines appear in the given order.

Format: the file is UTF-8, every line ends in CR LF, and every line is "<ms>:<tabs><text>".
Expectations are matched against the <text> of each line (tabs removed), each on a later line
than the one before:
  =TEXT    the text is exactly TEXT
  ~REGEX   the text matches REGEX (re.search)
Lines in between are not examined.

Usage: check_log.py <Log.txt> <expectation>...
Prints what is wrong and exits 1 on the first mismatch.
"""

import re
import sys

LINE = re.compile(r"(\d+):(\t*)(.*)", re.DOTALL)


def read_lines(path):
    with open(path, "rb") as f:
        data = f.read()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        raise ValueError(f"not UTF-8: {e}")
    if not text:
        raise ValueError("the log is empty")
    if not text.endswith("\r\n"):
        raise ValueError("the last line does not end in CR LF")
    lines = text[:-2].split("\r\n")
    result = []
    for number, line in enumerate(lines, 1):
        if "\n" in line or "\r" in line:
            raise ValueError(f"line {number} has a bare CR or LF: {line!r}")
        m = LINE.fullmatch(line)
        if not m:
            raise ValueError(f"line {number} lacks the '<ms>:' time stamp: {line!r}")
        result.append(m.group(3))
    return result


def matches(expectation, text):
    kind, body = expectation[0], expectation[1:]
    if kind == "=":
        return text == body
    if kind == "~":
        return re.search(body, text) is not None
    raise ValueError(f"expectation must start with '=' or '~': {expectation!r}")


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    path, expectations = sys.argv[1], sys.argv[2:]
    try:
        texts = read_lines(path)
    except (OSError, ValueError) as e:
        print(f"{path}: {e}", file=sys.stderr)
        return 1
    position = 0
    for expectation in expectations:
        while position < len(texts) and not matches(expectation, texts[position]):
            position += 1
        if position == len(texts):
            print(f"{path}: no line {expectation!r} after the previous expectation", file=sys.stderr)
            return 1
        position += 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
