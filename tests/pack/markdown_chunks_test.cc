// Markdown cut into pieces that the parser reads as it reads the whole document: tricky
// sources cut at every safe place, parsed piece by piece and compared with the whole.
#include "markdown/chunks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "pack/markdown_pieces.h"

namespace folio {
namespace {

// Checks SplitMarkdown and ChunkPrefix, which let a document be parsed a piece at a time. A source
// goes to PieceDifferences with a target size; an empty string back means that the pieces gave
// what the whole gave, and their number comes back through a pointer. The number matters as much
// as the comparison, since an uncut source would agree with itself. Two tests also look at the
// split directly: the sizes of the chunks, and the definitions and footnotes that ChunkPrefix puts
// before a chunk so that its references resolve.
struct Case {
  const char* name;
  std::string markdown;
  size_t pieces;  // with a target of one byte: every safe place is a cut
};

TEST(MarkdownChunks, PiecesParseAsTheWhole) {
  // The count is one more than the cuts. In the tight list, cuts fall between a and b and between
  // c and d, but not where the marker changes from - to +, so four items make 3 pieces. Where a
  // fence opens with four marks, three cannot close it and the blank line after them is still
  // code, so the one cut comes after the line of five. Rows with a count of 1 fix sources that
  // must stay uncut, such as a footnote defined inside a quote or a list.
  const Case cases[] = {
      {"paragraphs", "a\n\nb\nc\n\nd\n", 3},
      {"fenced code with blank lines", "a\n\n```\nx\n\n~~~\n\ny\n```\n\nb\n", 3},
      {"a fence closes with as many of its marks or more", "~~~~\n~~~\n\n~~~~~\n\nb\n", 2},
      {"a fence without its end goes on", "a\n\n```\n\nx\n", 2},
      {"an indented fence", "  ```\n\n  ```\n\nb\n", 2},
      {"HTML blocks that end at their end mark",
       "<script>\n\n</script>\n\n<pre>\n\n</pre>\n\n<!--\n\n-->\n\n<?x\n\n?>\n\n<!DOC\n\n>\n\n"
       "<![CDATA[\n\n]]>\n\n<STYLE>\n\n</style>\n\n<textarea>\n\n</textarea>\n\nb\n",
       10},
      {"HTML blocks that end at a blank line", "<div>\nx\n\n<span>\n\nb\n", 3},
      {"a loose list goes on over blank lines, cut between its items",
       "- a\n\n- b\n\n  c\n\nd\n\ne\n", 3},
      {"a tight list", "- a\n- b\n+ c\n+ d\n", 3},
      {"a list loose at one place only", "1. a\n2. b\n\n3. c\n4. d\n", 4},
      {"one loose within an item", "- a\n- b\n\n  c\n- d\n", 3},
      {"and in an item's last block", "- a\n- b\n  - c\n\n- d\n", 3},
      {"blank lines in fenced code leave it tight; no cut where the item closes its fence",
       "- a\n  ```\n\n  ```\n- b\n- ```\n\n- c\n", 3},
      {"an empty item, and one after a blank line", "- a\n-\n- b\n-\n\n- c\n", 5},
      {"ordered from 8 past 10", "8) a\n9) b\n10) c\n11) d\n", 4},
      {"items with nested lists, code, quotes and tables",
       "- a\n  - b\n  - c\n\n        code\n- > q\n  lazy\n- | t |\n  |---|\n  | 1 |\n- [ ] task\n"
       "- e\n",
       5},
      {"lazy lines, a paragraph after the list", "- a\nlazy\n- b\n\n  c\nd\n\ne\n\nf\n", 3},
      {"items indented up to three columns, a footnote put before them",
       "a[^f]\n\n - b [^f]\n  - c\n   - d [^f]\n\n[^f]: note\n", 3},
      {"an item of a quote's list is no cut", "> - c\n> - d\n", 1},
      {"a list that ends a piece", "- a\n- b\n\n# H\n\n- c\n\n  d\n- e\n", 4},
      {"lists, one after the other", "1. a\n\n2) b\n\n- c\n\nd\n", 1},
      {"quotes, nested", "> a\n>\n> > b\n\n> c\n\nd\n", 3},
      {"lazy continuation", "> a\nlazy\n\n- b\nlazy\n\nc\n", 2},
      {"indented code after a list", "- a\n\n      code\n\n    more\n\nb\n\nc\n", 2},
      {"indented code at the top goes on over blank lines", "x\n\n    a\n\n    b\n\nc\n", 1},
      {"a line after a blank one that starts indented is no cut", "a\n\n b\n\nc\n", 2},
      {"nor a blank one (a footnote put before would go on over it)",
       "x[^m]\n\n[^m]: M\n\nb\n\n\n    code [^m]\n\nc\n", 2},
      {"nor one that starts with a byte order mark", "a\n\n\xEF\xBB\xBF b\n\nc\n", 2},
      {"a source that starts with one", "\xEF\xBB\xBF# [T]\n\n```\n\n```\n\n[t]: /t\n", 3},
      {"tables", "| a | b |\n|---|---|\n| 1 | 2 |\n\n| c |\n|---|\nx\n\nd\n", 3},
      {"a label in a table's cell", "[a|b]: /ab\n\n| [a\\|b] |\n|---|\n", 2},
      {"labels beyond ASCII",
       "[\u00c9t\u00e9]: /e\n\n[\u00e9T\u00c9] [^\u00c9]\n\n[^\u00e9]: \u00e9\n", 3},
      {"labels with letters that fold into ASCII",
       "[ss]: /ss\n\n[fi]: /fi\n\n[\u00df] [\ufb01] [\u00e9]\n\n[\u00c9]: /e\n", 4},
      {"setext headings", "A\n===\n\nB\n---\n\nc\n", 3},
      {"references before and after their definitions",
       "[x] and [y][]\n\n[x]: /one\n\n[y]: /two 'T'\n\n[x] [y]\n", 4},
      {"a title that the parser takes from a line it keeps makes one piece",
       "[x]\n\n[x]: /x\n' t[']: y\n\nz [x]\n", 1},
      {"a definition that opens a paragraph", "[z]: /z\ntext [z]\n\n[z]\n", 2},
      {"definitions after a heading and after a list",
       "# H\n[h]: /h\n\n- [l]\n\n[l]: /l\n\n[h] [l]\n", 3},
      {"a definition over several lines, its title too",
       "[m]\n\n[m]:\n/url\n'title\nline'\n\n[m]\n", 3},
      {"a definition in a setext heading", "[s]: /s\nTitle [s]\n===\n\n[s]\n", 2},
      {"a paragraph of definitions, one a title with a line that opens a bracket",
       "[a] [b] [c] [d]\n\n[a]: /a\n[b]: /b\n  'title\n[c]: /c'\n[d]:\n[e]\n\n[a] [b] [c] [d] "
       "[e]\n",
       3},
      {"the first of duplicate labels wins", "[d]\n\n[D]: /first\n\n[d]: /second\n\n[d]\n", 4},
      {"not definitions: in code, in HTML, within a paragraph",
       "```\n[c]: /c\n```\n\n<div>\n[h]: /h\n\np\n[p]: /p\n\n[c] [h] [p]\n", 4},
      {"footnotes referred to across pieces",
       "a[^n] b[^M]\n\nb\n\n[^n]: note\n    more\n\n    again\n\n[^m]: m\n\n[^u]: "
       "unused\n\nc[^n]\n",
       3},
      {"a footnote named with spaces after the caret", "a [^  f]\n\nb\n\n[^f]: x\n", 3},
      {"a footnote's own references, to a definition and to a footnote",
       "a[^n]\n\n[x]: /x\n\n[^n]: see [x] and [^m]\n\n[^m]: m\n", 3},
      {"the first of duplicate footnote labels wins", "[^a]: one\n\nx\n\n[^A]: two\n\ny\n\nx[^a]\n",
       3},
      {"entities", "&amp; &#x26; &copy;\n\n[e]: /&amp;?&#x41; \"&quot;\"\n\n[e]\n", 3},
      {"line ends of CR LF and of CR", "a\r\n\r\nb\r\n\r\n[c]\r\n\r\n[c]: /c\r\nd\r\re\r\rf", 6},
      {"no blank line", "a\nb\nc", 1},
      {"a list to the end", "- a\n\n- b\n\n- c\n", 3},
      {"definitions in quotes",
       "a [q] [r] [s]\n\n> [q]: /q\n>\n> > x\n> > [r]:\n> > /r\n\n[q] [r] [s]\n\n> [s]: /s\n> y "
       "[s]\n",
       4},
      {"a quote with a line without its marks, and a definition, makes one piece",
       "a\n\n> q\n[q]: /q\n\n[q]\n", 1},
      {"and one in a quote's footnote", "a[^f]\n\n> [^f]: x\n>\n> [q]: /q\n\n[q]\n", 1},
      {"definitions in list items",
       "a [l] [m] [n] [o] [p]\n\n- x\n- [l]: /l\n\n  [m]:\n  /m\n1.  [n]: /n\n-\n  [o]: /o\n\n"
       "[l] [m] [n] [o] [p]\n\n10)      code\n     [p]: /p\n\nz\n",
       4},
      {"definitions in containers within a list",
       "a [p] [q]\n\n- > [p]: /p\n  >\n  > - [q]: /q\n\nb\n", 2},
      {"a definition in a list item that goes on lazily makes one piece",
       "a\n\n- [q]:\n/q\n\n[q]\n", 1},
      {"definitions in quotes and list items after tabs",
       "a [q] [r] [s] [t] [u]\n\n>\t[q]: /q\n> \t[r]:\n>\t\t/r\n\n-\t[s]: /s\n\n1.\t\t[t]: /t\n\n"
       ">  \t    [u]: /u\n\n[q] [r] [s] [t] [u]\n",
       4},
      {"and in a footnote", "a[^f] [g]\n\n[^f]: x\n\n\t[g]: /g\n\nz [g]\n", 2},
      {"a footnote in a quote makes one piece", "# Q\n\na [^q]\n\n## B\n\nb\n\n> [^q]: quoted\n",
       1},
      {"and one in a list", "a [^l]\n\nb\n\n- [^l]: listed\n\nc\n", 1},
      {"definitions in a footnote, one that an earlier one of its label outweighs",
       "[d]: /first\n\na[^f] [d] [e]\n\n[^f]: [d]: /second\n    [d] [e]\n\n    [e]: /e\n\nz [d] "
       "[e]\n",
       3},
      {"a definition in a footnote's lazy line makes one piece", "a[^f]\n\n[^f]: [q]:\n/q\n\n[q]\n",
       1},
      {"footnotes that end with HTML or code",
       "a[^n] b[^m] c[^o] d[^p]\n\n[^n]: note\n\n    <pre>\n  x\n</pre>\n\nz\n\n"
       "[^m]: m\n\n    ```\n    code\n\n\nz\n\n[^o]: o\n\n    <div>\n\n\n"
       "[^p]: p\n\n        code\n\n\ne[^n][^m][^o][^p]\n",
       5},
      {"and one in a source that starts with a blank line makes one piece",
       "\na[^n]\n\nb\n\n[^n]: note\n\n    ```\n", 1},
      {"an indented first line with footnotes makes one piece", "    code\n\na[^f]\n\n[^f]: x\n",
       1},
      {"empty", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at 0, which no row expects, so a count that was never written fails the check below;
    // even the empty source makes 1 piece.
    size_t pieces = 0;
    EXPECT_EQ(PieceDifferences(c.markdown, 1, &pieces), "");
    EXPECT_EQ(pieces, c.pieces);
  }
}

// Pieces grow to the target and end at their next safe place, through windows of the
// parser that end within a paragraph, a long list and a long fence.
TEST(MarkdownChunks, PiecesOfAboutTheTarget) {
  // The sizes of these units decide the bounds below: 28 bytes for a paragraph, 8 for a list item,
  // 6 for a line of code with its blank line. The fence stays open until its end is added below.
  std::string md, list = "- item\n\n", fence = "```\n\n", para = "A paragraph of some words.\n\n";
  for (int i = 0; i < 400; ++i) md += para;
  for (int i = 0; i < 2000; ++i) list += "- item\n\n";
  for (int i = 0; i < 2000; ++i) fence += "code\n\n";
  // The right side is built before anything is appended, so the md at its end is still the first
  // 400 paragraphs, and 11,200 bytes of them stand on either side of the list and the fence. The
  // unindented x ends the list.
  md += list + "x\n\n" + para + fence + "```\n\n" + md;
  size_t pieces = 0;
  EXPECT_EQ(PieceDifferences(md, 1000, &pieces), "");
  MarkdownSplit split = SplitMarkdown(md, 1000);
  ASSERT_EQ(split.chunks.size(), pieces);
  // The last chunk is left out because the source may end before it reaches the target. Adding 1
  // to k, not taking 1 from the unsigned size, keeps the bound from wrapping around at zero
  // chunks.
  for (size_t k = 0; k + 1 < split.chunks.size(); ++k) {
    size_t size = split.chunks[k].end - split.chunks[k].begin;
    EXPECT_GE(size, 1000u);
    // A piece stops at the first safe place from 1000 bytes on, so it overshoots by less than a
    // paragraph: 36 of them make 1008 bytes. The piece with the fence is the exception: blank
    // lines in code are no safe places, so it holds the fence whole, over 12,000 bytes.
    EXPECT_TRUE(size < 1000 + para.size() || size >= fence.size()) << k << ": " << size;
  }
  // Each run of 400 paragraphs has room for 11 pieces of 1008 bytes, so the two runs alone give
  // 22.
  EXPECT_GE(pieces, 22u);
}

// What a piece is given: the link reference definitions and the footnotes from other
// pieces whose labels it may refer to, before it.
TEST(MarkdownChunks, WhatAPieceIsGiven) {
  // With a target of one byte this makes five chunks: the definition of one, the paragraph of
  // uses, the paragraph that the definition of two opens, both footnotes with the definition that
  // follows them, and the quote. The indexes given to ChunkPrefix below follow that order.
  const std::string md =
      "[one]: /1\n\nUses [^a], [^B] and [ONE].\n\n[two]: /2 \"T\"\n[two] text\n\n[^a]: A\n\n"
      "[^b]: B [one]\n\n[three\nlines]: /3\n\n> [three\n> lines]\n";
  MarkdownSplit split = SplitMarkdown(md, 1);
  // Each definition is copied with its title and a blank line after it; the text that followed
  // [two] in the same paragraph is left behind.
  EXPECT_EQ(split.definitions, "[one]: /1\n\n[two]: /2 \"T\"\n\n[three\nlines]: /3\n\n");
  ASSERT_EQ(split.footnotes.size(), 2u);
  const MarkdownFootnote& b = split.footnotes[1];
  EXPECT_EQ(md.substr(b.begin, b.end - b.begin), "[^b]: B [one]\n");
  EXPECT_EQ(b.key, "b");
  EXPECT_EQ(b.firstLine, 10);
  ASSERT_EQ(split.chunks.size(), 5u);  // the footnotes go on over blank lines: one piece
  int lines = 0;
  // Labels match without regard to case, so [ONE] and [^B] find their targets. Definitions come
  // before footnotes, and [two] is left out because neither the chunk nor its footnotes name it.
  // Three entries of a line and a blank line each make the 6 lines.
  EXPECT_EQ(ChunkPrefix(md, split, 1, &lines), "[one]: /1\n\n[^a]: A\n\n[^b]: B [one]\n\n");
  EXPECT_EQ(lines, 6);
  // A piece's own definitions are not given again while no other names their labels.
  EXPECT_EQ(ChunkPrefix(md, split, 2, &lines), "");
  // The reference to [one] is inside [^b], which lies in this chunk, so the footnotes themselves
  // are not given again.
  EXPECT_EQ(ChunkPrefix(md, split, 3, &lines), "[one]: /1\n\n");
  // Across a quote's line, a label is no text of the piece: it gets everything.
  EXPECT_EQ(ChunkPrefix(md, split, 4, &lines), split.definitions + "[^a]: A\n\n[^b]: B [one]\n\n");
  // The definitions take 2 + 2 + 3 lines, the last label being broken over two, and the footnotes
  // take 4.
  EXPECT_EQ(lines, 11);
  // A paragraph of definitions is given a definition at a time.
  const std::string defs = "[x]: /x\n[y]: /y\n[z]: /z\n\nonly [Y]\n";
  MarkdownSplit apart = SplitMarkdown(defs, 1);
  EXPECT_EQ(apart.definitions, "[x]: /x\n\n[y]: /y\n\n[z]: /z\n\n");
  ASSERT_EQ(apart.chunks.size(), 2u);
  EXPECT_EQ(ChunkPrefix(defs, apart, 1, &lines), "[y]: /y\n\n");
  MarkdownSplit none = SplitMarkdown("plain text\n", 1);
  EXPECT_EQ(ChunkPrefix("plain text\n", none, 0, &lines), "");
  // The variable was already used by earlier calls, so this also checks that an empty prefix
  // writes 0 and leaves no old count behind.
  EXPECT_EQ(lines, 0);
}

TEST(MarkdownChunks, TheProjectsOwnMarkdown) {
  for (const char* name : {"/README.md", "/bench/RESULTS.md", "/tests/e2e/markdown_readme.md"}) {
    SCOPED_TRACE(name);
    std::ifstream in(std::string(FOLIO_SOURCE_DIR) + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A file that could not be opened leaves the text empty. Stopping here keeps that apart from a
    // difference in parsing, as an empty source would compare equal to itself.
    ASSERT_FALSE(text.str().empty());
    size_t pieces = 0;
    EXPECT_EQ(PieceDifferences(text.str(), 1, &pieces), "");
    EXPECT_GT(pieces, 1u);
  }
}

}  // namespace
}  // namespace folio
