#!/usr/bin/env python3
"""folio-pack's peak memory and time on large inputs, as `make bench` runs it.

Writes an 8 MB plain-text document and an 8 MB markup document (styles, anchors and links
to them) into a temporary directory, packs each with folio-pack, and prints the peak
resident memory of the packer as a multiple of the input, and its time. A one-line input
gives the process's fixed baseline. Both documents are made up here, word by word, with a
few characters beyond code page 437 and some TABs and long lines, so that every pass of
the encoder has work: they are extended documents of close to 99,999 lines. GNU time
(/usr/bin/time, Debian's `time`) takes the measurements.

    bench/pack_memory.py --pack build/folio-pack [--bytes 8000000] [--runs 3] [--keep DIR]
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile

WORDS = ("the reader packs every line of text into one file and shows it page by page "
         "with links menus and find caf\u00e9 na\u00efve \u2713 \u2192 \u00e9t\u00e9 "
         "\u00fcber \u201cquoted\u201d \u2014 dash").split()


def words_line(rng, columns):
    """Words up to `columns` columns (every word here is one column a character)."""
    out, width = [], 0
    while True:
        w = rng.choice(WORDS)
        if width + len(w) + (1 if out else 0) > columns:
            return " ".join(out)
        width += len(w) + (1 if out else 0)
        out.append(w)


def plain_document(size, rng):
    lines, total = [], 0
    while total < size:
        k = rng.random()
        if k < 0.02:
            line = "\t" + words_line(rng, 70)  # a TAB to expand
        elif k < 0.04:
            line = words_line(rng, 150)  # a line to wrap
        elif k < 0.10:
            line = ""
        else:
            line = words_line(rng, 80)
        lines.append(line)
        total += len(line.encode()) + 1
    return "\n".join(lines) + "\n"


def markup_document(size, rng):
    lines, total, anchors = ["fLarge markup"], 0, 0
    while total < size:
        k = rng.random()
        if k < 0.02:
            anchors += 1
            line = "{#chapter%d}{b}Chapter %d{/b} %s" % (anchors, anchors, words_line(rng, 60))
        elif k < 0.10 and anchors:
            line = "See {u}{link chapter%d}chapter %d{/u} or {link %d}line %d, {i}%s{/i}" % (
                rng.randint(1, anchors), anchors, len(lines), len(lines), words_line(rng, 30))
        elif k < 0.15:
            line = ""
        else:
            w = words_line(rng, 72).split(" ", 2)
            line = " ".join(["{b}%s{/b}" % w[0]] + w[1:]) if len(w) > 1 else w[0]
        lines.append(line)
        total += len(line.encode()) + 1
    return "\n".join(lines) + "\n"


def measure(command, report, must_succeed=False):
    """Whether one run of `command` succeeded, its peak resident memory (KB) and wall time (s).

    GNU time reads them: a child forked from this process would count this process's own
    memory (the documents) in its peak. With `must_succeed` a failed run ends the script."""
    proc = subprocess.run(["/usr/bin/time", "-f", "%M %e", "-o", report] + command,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                          errors="replace")
    if must_succeed and proc.returncode != 0:
        sys.exit("%s: %s failed (%d): %s" % (os.path.basename(sys.argv[0]), " ".join(command),
                                             proc.returncode, proc.stderr))
    with open(report) as f:
        kb, seconds = f.read().split()[-2:]
    return proc.returncode == 0, int(kb), float(seconds)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--pack", required=True, help="the folio-pack to measure")
    ap.add_argument("--bytes", type=int, default=8_000_000, help="size of each input")
    ap.add_argument("--runs", type=int, default=3, help="runs of each; the median is shown")
    ap.add_argument("--keep", help="write the inputs and readers here, and keep them")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="folio-pack-memory.") as tmp:
        where = args.keep or tmp
        os.makedirs(where, exist_ok=True)
        rng = random.Random(22)
        cases = [("baseline", "one line\n", []),
                 ("plain text", plain_document(args.bytes, rng), []),
                 ("markup", markup_document(args.bytes, rng), ["--markup"])]
        print("folio-pack peak memory (max RSS) and time, median of %d runs" % args.runs)
        print("%-11s %11s %11s %9s %15s %8s" % ("input", "bytes", "peak KB", "x input",
                                                "x, less base", "seconds"))
        base = 0
        for i, (name, text, options) in enumerate(cases):
            source = os.path.join(where, "input%d.txt" % i)
            with open(source, "w", encoding="utf-8") as f:
                f.write(text)
            size = os.path.getsize(source)
            reader = os.path.join(where, "reader%d" % i)
            report = os.path.join(where, "time%d.txt" % i)
            runs = sorted(measure([args.pack] + options + [source, "-o", reader], report, True)
                          for _ in range(args.runs))
            _, kb, _ = runs[len(runs) // 2]
            base = base or kb
            times = "%.2f" % sorted(s for _, _, s in runs)[len(runs) // 2]
            ratio = "" if i == 0 else "%.1f" % (kb * 1024 / size)
            net = "" if i == 0 else "%.1f" % ((kb - base) * 1024 / size)
            print("%-11s %11d %11d %9s %15s %8s" % (name, size, kb, ratio, net, times))
        print("x input: peak resident memory over the input's size; less base: without the "
              "baseline run's %d KB, the process's fixed part" % base)


if __name__ == "__main__":
    main()
