#!/usr/bin/env python3
"""folio-pack's peak memory and time on large Markdown inputs, as `make bench` runs it.

Packs, in a temporary directory: a one-line file (the process's fixed baseline); the dense
single paragraphs that cost the parser most, each as large as the input cap (words,
brackets, links, short lines, a million entities and 200 numeric references), which the
guard refuses; paragraphs of brackets or short lines, each within the guard's limits, as
many as its bound on inline nodes lets through, and prose up to the cap; link reference
definitions up to the cap, and footnotes each referred to beside its definition (what every
part of the document is given, and parts of footnotes of their own); long lists, loose
(items of two lines apart) and tight (one line each, with a link), of 1.2 MB and 4 MiB, one
top-level block that the parts cut between its items; and realistic
Markdown of 2, 4 and 8 MB, the first 50 .md files of /usr/share/doc concatenated and
repeated with blank lines between the copies (read here, never kept), and 4 MB of it with
one block between its halves that the splitter reads with care: a link reference
definition in a list item, one in a footnote, a footnote in a quote, a footnote that
ends in code, a definition in a quote that goes on lazily, 15,000 definitions. Prints whether each
packed, its peak resident memory as a multiple of the input, and its time. GNU time
(/usr/bin/time, Debian's `time`) takes the measurements.

    bench/markdown_memory.py --pack build/folio-pack [--cap 16777216] [--runs 3] [--keep DIR]
                             [--only NAME]
"""

import argparse
import os
import sys
import tempfile

from pack_memory import measure  # the same GNU time measure as the plain inputs


NOTE = b"lorem ipsum dolor sit amet " * 11  # a footnote of four lines
LOOSE_ITEM = (b"- a loose item of a long list, with words enough to fill most of a line of the\n"
              b"  screen, and a second line of it that goes on as far as the first one did\n\n")
TIGHT_ITEM = b"- item with a few words and a [link](https://example.com/x)\n"


def repeat(unit, size):
    return unit * (size // len(unit))


def realistic(size):
    """The first 50 .md files under /usr/share/doc, repeated up to `size` bytes."""
    paths = []
    for root, _, files in sorted(os.walk("/usr/share/doc")):
        paths += [os.path.join(root, f) for f in sorted(files) if f.endswith(".md")]
    text = b""
    for path in paths[:50]:
        with open(path, "rb") as f:
            text += f.read()
    if not text:
        return None
    copy = text + b"\n\n"
    return copy * -(-size // len(copy))


def within_limits(dense, count, cap):
    """`count` copies of the paragraph `dense`, then plain prose up to `cap` bytes: the most
    inline nodes the guard lets through."""
    head = dense * count
    prose = b"lorem ipsum dolor sit amet " * 2400 + b"\n\n"
    return head + prose * ((cap - len(head)) // len(prose))


def cases(cap):
    entities = repeat(b"&a;", 3_000_000) + repeat(b"&#8364;", 1400) + b"\n"
    return [("baseline", b"one line\n"),
            ("words", repeat(b"word ", cap)),
            ("brackets", repeat(b"[", cap)),
            ("links", repeat(b"[a](b) ", cap)),
            ("short lines", repeat(b"a\n", cap)),
            ("entities", entities),
            ("brackets, within limits", within_limits(b"[" * 7990 + b"\n\n", 124, cap)),
            ("lines, within limits", within_limits(b"a\n" * 1990 + b"\n", 249, cap)),
            ("definitions", b"".join(b"[label%d]: https://example.com/%d\n\n" % (i, i)
                                     for i in range(cap // 40))[:cap]),
            ("footnotes", b"".join(b"text [^n%d] here\n\n[^n%d]: %s\n\n" % (i, i, NOTE)
                                   for i in range(12000))),
            ("loose list 1.2 MB", repeat(LOOSE_ITEM, 1_200_000)),
            ("loose list 4 MiB", repeat(LOOSE_ITEM, 4 << 20)),
            ("tight list 1.2 MB", repeat(TIGHT_ITEM, 1_200_000)),
            ("tight list 4 MiB", repeat(TIGHT_ITEM, 4 << 20)),
            ("real 2 MB", realistic(2_000_000)),
            ("real 4 MB", realistic(4_000_000)),
            ("real 8 MB", realistic(8_000_000)),
            ("real 4 MB, list def", within(b"- [item]: https://example.com/item\n\n")),
            ("real 4 MB, footnote def", within(b"[^a]: see [it]\n\n    [it]: /it\n\n")),
            ("real 4 MB, quoted note", within(b"a[^q]\n\n> [^q]: quoted\n\n")),
            ("real 4 MB, note in code", within(b"a[^c]\n\n[^c]: c\n\n    ```\n    code\n\n")),
            ("real 4 MB, lazy quote", within(b"> [lazy]:\n/url\n\n")),
            ("real 4 MB, 460 KB defs", within(b"".join(b"[ref%d]: https://example.com/%d\n" % (i, i)
                                                     for i in range(15000)) + b"\n"))]


def within(block):
    """Realistic Markdown of 4 MB with `block` between its halves."""
    half = realistic(2_000_000)
    return half and half + block + half



def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--pack", required=True, help="the folio-pack to measure")
    ap.add_argument("--cap", type=int, default=16 << 20, help="the size of the dense inputs")
    ap.add_argument("--runs", type=int, default=3, help="runs of each; the median is shown")
    ap.add_argument("--keep", help="write the inputs and readers here, and keep them")
    ap.add_argument("--only", help="measure only the inputs whose names hold this")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="folio-markdown-memory.") as tmp:
        where = args.keep or tmp
        os.makedirs(where, exist_ok=True)
        print("folio-pack on Markdown: peak memory (max RSS) and time, median of %d runs"
              % args.runs)
        print("%-24s %10s %8s %10s %8s %13s %8s" % ("input", "bytes", "result", "peak KB",
                                                    "x input", "x, less base", "seconds"))
        base = 0
        for i, (name, text) in enumerate(cases(args.cap)):
            if args.only and i > 0 and args.only not in name:
                continue
            if text is None:
                print("%-24s (no .md files under /usr/share/doc)" % name)
                continue
            source = os.path.join(where, "input%d.md" % i)
            with open(source, "wb") as f:
                f.write(text)
            reader = os.path.join(where, "reader%d" % i)
            report = os.path.join(where, "time%d.txt" % i)
            runs = sorted((measure([args.pack, source, "-o", reader], report)
                           for _ in range(args.runs)), key=lambda r: r[1])
            ok, kb, _ = runs[len(runs) // 2]
            seconds = sorted(r[2] for r in runs)[len(runs) // 2]
            base = base or kb
            ratio = "" if i == 0 else "%.1f" % (kb * 1024 / len(text))
            net = "" if i == 0 else "%.1f" % ((kb - base) * 1024 / len(text))
            print("%-24s %10d %8s %10d %8s %13s %8.2f" % (name, len(text),
                                                          "packed" if ok else "refused", kb,
                                                          ratio, net, seconds))
            os.remove(source)
        print("x input: peak resident memory over the input's size; less base: without the "
              "baseline run's %d KB, the process's fixed part" % base)


if __name__ == "__main__":
    sys.exit(main())
