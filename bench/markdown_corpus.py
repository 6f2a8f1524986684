#!/usr/bin/env python3
"""Packs real Markdown files with folio-pack and measures what a reader keeps of them.

    bench/markdown_corpus.py BUILD FILE...   (files may be gzipped; nothing is kept)

For each file: whether it packs; the share of its words that the reader shows (its plain
text in a pipe) against pandoc's plain text of the same file, HTML text included (pandoc
is used to measure only); the tokens split across lines (a line that starts with closing
punctuation, or a word or address broken where it may not break); the code lines not
shown whole (a wrapped line's rows joined); and the pairs of links within 23 lines that
share a digit, among screens that hold at most nine links. Prints one line a file and the
totals.
"""
import collections
import gzip
import os
import re
import subprocess
import sys
import tempfile

SCREEN = 23
WORD = re.compile(r"[A-Za-z0-9]+")
CLOSING = ".,;:!?)]}%"
BREAKS = "/?&#-"
CONTINUED = re.compile(r"^\s*\u00bb ")


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    return gzip.decompress(data) if data[:2] == b"\x1f\x8b" else data


def pandoc_text(source):
    html = subprocess.run(["pandoc", "-f", "gfm", "-t", "html"], input=source,
                          capture_output=True, check=True).stdout
    return subprocess.run(["pandoc", "-f", "html", "-t", "plain", "--wrap=none"], input=html,
                          capture_output=True, check=True).stdout.decode("utf-8", "replace")


def word_share(shown, reference):
    have = collections.Counter(WORD.findall(shown))
    want = collections.Counter(WORD.findall(reference))
    kept = sum(min(n, have[w]) for w, n in want.items())
    return kept, sum(want.values())


def split_tokens(lines, reference, source):
    """Pairs of lines of prose that split a token: a line as the source has it (code keeps
    its own line starts) is no split."""
    tokens = set(reference.split())
    code = {" ".join(line.split()) for line in source.decode("utf-8", "replace").splitlines()}
    splits = 0
    for a, b in zip(lines, lines[1:]):
        head = b.lstrip()
        if not head or CONTINUED.match(a) or CONTINUED.match(b) or not a.strip():
            continue
        if " ".join(b.split()) in code or " ".join(a.split()) in code:
            continue
        if head[0] in CLOSING:
            splits += 1
            continue
        last, first = a.split()[-1], head.split()[0]
        if last[-1] in BREAKS or len(a) < 70:
            continue
        if last + first in tokens and last not in tokens:
            splits += 1
    return splits


def code_lines(source):
    """The lines of fenced code blocks, TABs expanded."""
    out, fence = [], None
    for line in source.decode("utf-8", "replace").splitlines():
        m = re.match(r"^\s{0,3}(`{3,}|~{3,})", line)
        if fence is None and m:
            fence = m.group(1)[0] * len(m.group(1))
        elif fence is not None and line.strip().startswith(fence):
            fence = None
        elif fence is not None:
            out.append(line.expandtabs(8).rstrip())
    return out


def cut_code_lines(source, shown_lines):
    joined, rows = [], []
    for line in shown_lines:
        if CONTINUED.match(line) and joined:
            joined[-1] += CONTINUED.sub("", line)
        else:
            joined.append(line)
    text = "\n".join(" ".join(l.split()) for l in joined)
    return sum(1 for line in code_lines(source)
               if len(line) > 76 and " ".join(line.split()) not in text)


def repeated_labels(markup_lines):
    links = []  # (line, digit)
    for n, line in enumerate(markup_lines):
        for m in re.finditer(r"(\d)\{link ", line):
            links.append((n, m.group(1)))
    repeats = 0
    for i, (line, digit) in enumerate(links):
        window = [l for l in links if line <= l[0] < line + SCREEN]
        if len(window) > 9:
            continue
        # The links after this one on its screen (a link is no repeat of itself, nor of
        # one before it on its line).
        repeats += sum(1 for l in links[i + 1:] if l[0] < line + SCREEN and l[1] == digit)
    return repeats


def measure(build, path, work):
    source = read(path)
    reader = os.path.join(work, "reader")
    args = [os.path.join(build, "folio-pack"), "--engine", os.path.join(build, "folio")]
    name = path[:-3] if path.endswith(".gz") else path
    if not name.lower().endswith((".md", ".markdown")):
        args.append("--markdown")
    packed = subprocess.run(args + [path, "-o", reader], capture_output=True)
    if packed.returncode != 0:
        last = packed.stderr.decode("utf-8", "replace").strip().splitlines()
        return {"packs": False, "why": last[-1] if last else "?"}
    shown = subprocess.run([reader], capture_output=True).stdout.decode("utf-8", "replace")
    markup = subprocess.run(args[:1] + ["--extract", reader], capture_output=True)
    markup_lines = markup.stdout.decode("utf-8", "replace").splitlines()[1:]
    lines = shown.splitlines()[1:]
    reference = pandoc_text(source)
    kept, total = word_share(shown, reference)
    return {"packs": True, "kept": kept, "words": total,
            "splits": split_tokens(lines, reference, source),
            "cut": cut_code_lines(source, lines), "repeats": repeated_labels(markup_lines)}


def main():
    build, files = sys.argv[1], sys.argv[2:]
    totals = collections.Counter()
    with tempfile.TemporaryDirectory() as work:
        for path in files:
            r = measure(build, path, work)
            totals["files"] += 1
            if not r["packs"]:
                print(f"{path}: not packed: {r['why']}")
                continue
            totals.update({k: r[k] for k in ("kept", "words", "splits", "cut", "repeats")})
            totals["packs"] += 1
            share = 100.0 * r["kept"] / max(1, r["words"])
            print(f"{path}: {share:.1f} % of {r['words']} words, {r['splits']} split, "
                  f"{r['cut']} code lines cut, {r['repeats']} repeated labels")
    share = 100.0 * totals["kept"] / max(1, totals["words"])
    print(f"\n{totals['packs']} of {totals['files']} pack; words shown {share:.2f} % "
          f"({totals['kept']} of {totals['words']}); split tokens {totals['splits']}, "
          f"code lines cut {totals['cut']}, repeated labels {totals['repeats']}")


if __name__ == "__main__":
    main()
