// Markdown laid out a part at a time gives what the whole document parsed at once gives:
// the same reader text, summary and diagnostics when every safe place is a cut. Set
// FOLIO_MARKDOWN_FILES to a file that lists Markdown files (one a line) to compare those too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "markdown/chunks.h"
#include "markdown/markdown.h"

namespace folio {
namespace {

// Gives n numbered words with one blank between them: Words(3) is "word1 word2 word3", and n below
// 1 gives an empty string. The numbers make the words differ, so text that is lost, repeated or
// moved shows in the comparison.
std::string Words(int n, const std::string& word = "word") {
  std::string s;
  for (int i = 1; i <= n; ++i) s += (i > 1 ? " " : "") + word + std::to_string(i);
  return s;
}

// What folio-pack writes and says for `markdown` parsed in parts of `partBytes`.
std::string Packed(const std::string& markdown, size_t partBytes) {
  MarkdownCounts counts;
  // Diagnostics, counts, summary and text are joined into one string, so one EXPECT_EQ covers them
  // all, their order included. The part size reaches this call and nothing else here.
  EncodeResult r = EncodeMarkdown(markdown, {}, &counts, partBytes);
  std::ostringstream out;
  for (const Diagnostic& d : r.diagnostics) out << FormatDiagnostic("m", d) << "\n";
  out << "sections " << counts.sections << ", outside links " << counts.outsideLinks << ", html "
      << counts.html << ", picks " << r.summary.picks << ", lines " << r.summary.lines << "\n"
      << r.text;
  return out.str();
}

// The reference is a run with SIZE_MAX as the part size; 1 asks for the smallest parts, 300 for
// parts that can hold several blocks. The reference comes from the same encoder, so this shows
// that the runs agree, not that the rendering is right.
void ExpectSameInParts(const std::string& name, const std::string& markdown) {
  SCOPED_TRACE(name);
  std::string whole = Packed(markdown, SIZE_MAX);
  EXPECT_EQ(Packed(markdown, 1), whole);
  EXPECT_EQ(Packed(markdown, 300), whole);
}

struct Case {
  const char* name;
  std::string markdown;
};

// A new case must split into at least three parts at a target of 1, or the size check in the test
// below fails.
std::vector<Case> Cases() {
  std::string sections;  // more than nine: contents over several pages
  for (int i = 1; i <= 20; ++i) {
    sections += "## Chapter " + std::to_string(i) + "\n\n" + Words(30) +
                " [back](#guide) and [next](#part-" + std::to_string(i + 1) + ").\n\n";
  }
  // Long lists, cut between their items: the whole list's tightness, numbers and widths.
  std::string tight, loose, ordered, nested;
  // Item i has i % 4 + 1 words, so the lengths run 2, 3, 4, 1, and the labels run 1, 2, 0: the
  // notes are first referred to in an order other than that of their definitions, 0, 1, 2.
  for (int i = 1; i <= 12; ++i)
    tight += "- " + Words(i % 4 + 1) + " [^" + std::to_string(i % 3) + "]\n";
  // The one empty line, after item 7, makes the whole list loose by Markdown's rules, so a part
  // that holds only earlier items must still be laid out as loose.
  for (int i = 1; i <= 12; ++i) loose += "* " + Words(i) + (i == 7 ? "\n\n" : "\n");
  // The numbers grow to three digits at 100, so items 95 to 99 need the width of a number that may
  // lie in a later part.
  for (int i = 95; i <= 103; ++i) ordered += " " + std::to_string(i) + ") " + Words(3) + "\n";
  for (int i = 1; i <= 11; ++i) {
    // Items 3, 6 and 9 (i % 3 is 0) also hold a fenced code block with an empty line inside, which
    // is code and does not end the block.
    nested += std::to_string(i) + ". item\n   - inner [link](#lists)\n   - inner\n\n" +
              (i % 3 ? "" : "   ```\n   code\n\n   ```\n");
  }
  return {
      {"long lists: tight with footnotes, loose at one place, numbered past 100 (indented) and 10",
       "# Lists\n\n" + tight + "\n[^0]: zero\n[^1]: one\n[^2]: two\n\n" + loose + "\n" + ordered +
           "\n" + nested + "after the list\n\n- a list that ends the text\n- " + Words(20) + "\n"},
      {"a title, an introduction with heading links (pointers), contents over three pages",
       "# Guide\n\nSee [part 2](#part-2), [part 12](#part-12) and [the top](#).\n\n" + sections},
      {"few sections: the picks, with links to them in the first lines",
       "# Tool\n\nRead [usage](#usage) first, then [the end](#end).\n\n## Usage\n\n" + Words(20) +
           "\n\n## Usage\n\ntwice, [the second](#usage-1)\n\n### Deep\n\n" + Words(10) +
           "\n\n## End\n\n" + Words(5) + "\n"},
      {"chapters: several level-1 headings, no title",
       "# One\n\n" + Words(10) + "\n\n## One a\n\ntext\n\n# Two\n\n" + Words(10) +
           "\n\n## Two a\n\n[to one](#one)\n"},
      {"footnotes referred to across parts, in an order unlike their definitions",
       "# Notes\n\n[^late]: defined before any use, with [^inner] inside\n\nFirst [^b] and "
       "[^late].\n\n## A\n\n" +
           Words(40) +
           " [^a]\n\n[^a]: the note of a\n    with a second paragraph\n\n## B\n\n"
           "again [^b], [^a] and an unknown [^none]\n\n[^b]: b's note, [a link](#a)\n\n"
           "## C\n\n" +
           Words(12) +
           " [^\u00C9t\u00C9]\n\n[^inner]: inner\n\n[^B]: a second b, not used\n\n"
           "[^\u00E9t\u00E9]: summer\n"},
      {"a footnote referred to only from the title and one never referred to",
       "# Title [^t]\n\ntext\n\n## S\n\nmore\n\n[^t]: the title's note\n\n[^unused]: never\n"},
      {"link reference definitions before and after their use, a label twice",
       "# Refs\n\n[early]: https://example.com/early\n\nUse [early], [late][l] and [dup].\n\n"
       "## Later\n\n" +
           Words(20) +
           " [dup] again\n\n[l]: https://example.com/late \"title\"\n\n[dup]: "
           "https://example.com/1\n\n"
           "## Last\n\n[dup]: https://example.com/2\n\n[dup] once more\n"},
      {"HTML anchors and HTML headings, links to them",
       "# Page\n\nJump to [x](#x), [y](#y) or [z](#z).\n\n<a name=\"x\"></a>\n\n## X\n\ntext\n\n"
       "<a id=\"y\"></a>\n\ntext under y\n\n<h2 id=\"z\">Zed</h2>\n\n<div>\nblock "
       "<b>bold</b>\n</div>\n\n"
       "end <br> of <i>it</i>\n"},
      {"badges at the top in paragraphs apart (one from HTML), then a logo",
       "<a href=\"https://site\">\n  <img src=\"l.svg\" alt=\"logo\">\n</a>\n\n\n"
       "# Pkg\n\n[![build](b.svg)](https://ci)\n\n[![npm](n.svg)](https://npm)\n\n![cov](c.svg)\n\n"
       "## Use\n\n![logo](l.png)\n\n![one](1.svg) ![two](2.svg)\n"},
      {"tables, lists, code, quotes and alerts",
       "# Blocks\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n1. one\n2. two\n\n   still two\n\n3. "
       "three\n\n"
       "- [ ] task\n- [x] done\n\n```c\nint main(void) {\n\n  return 0;\n}\n```\n\n"
       "> [!NOTE]\n> noted\n\n> plain quote\n\n    indented code\n\n---\n\n" +
           Words(100) + "\n"},
      {"the same footnote label twice, the second with references of its own",
       "# Twice\n\na[^x]\n\n[^x]: one\n\n[^x]: two [^y] and [^w]\n\n[^y]: why\n\nb[^z] [^w]\n\n"
       "[^z]: zed\n\n[^w]: double-u\n\n[^W]: again [^v] [^w]\n\n[^v]: vee\n"},
      {"lone CR line ends, diagnostics on the footnotes' later lines",
       [] {
         // Markdown takes a lone CR as a line end, so line counts must not rest on LF: this text
         // has none.
         std::string md = "# CR\r\r## A\r\r<b>bold</b> [away](#none)\r\r";
         for (int i = 0; i < 10; ++i) {
           std::string n = std::to_string(i);
           md += "## S" + n + "\r\rtext[^n" + n + "]\r\r[^n" + n + "]: note\r\r    [bad](#b" + n +
                 ")\r\r";
         }
         return md;
       }()},
      {"definitions in list items and footnotes, code after blank lines",
       "# Inside\n\nUses [l], [m], [q] and a note[^n].\n\n- one\n- [l]: https://example.com/l\n\n"
       "  [m]:\n  https://example.com/m 'em'\n\n## Notes\n\n[^n]: see [q]\n\n    [q]: "
       "https://example.com/q\n\nAgain [l] [m] [q][^n]\n\n\n    code after two blank lines\n\n"
       "and [^n] once more\n"},
      {"a paragraph that its HTML leaves empty, then a paragraph",
       "# Page\n\npara\n\n<Image\n  alt=\"x\"\n/>\n\nNow text\n\n<x\n/>\n\n## After\n\nmore\n"},
      {"footnotes that end with code or HTML, one of them in a part of footnotes with others",
       "# Code notes\n\nSee[^n] and[^m] and[^o] and[^p].\n\n[^n]: note\n\n    ```\n    code\n\n\n"
       "## Next\n\n[^m]: m\n\n    <pre>\n    x\n\n\n[^o]: o <b>[x](#nowhere)</b>\n\n    <div>\n\n\n"
       "[^p]: p\n\n        indented\n\n\nend\n"},
      {"front matter with a title, unknown links",
       "---\ntitle: From the front\nauthor: me\n---\n\n# Heading\n\n[gone](#nowhere)\n\n## Two\n\n"
       "text\n"},
  };
}

TEST(MarkdownParts, EveryCutGivesTheWholeDocumentsResult) {
  for (const Case& c : Cases()) {
    // A document the splitter does not cut proves nothing.
    EXPECT_GT(SplitMarkdown(c.markdown, 1).chunks.size(), 2u) << c.name;
    ExpectSameInParts(c.name, c.markdown);
  }
}

TEST(MarkdownParts, FilesListedInTheEnvironment) {
  const char* list = std::getenv("FOLIO_MARKDOWN_FILES");
  // GTEST_SKIP leaves the test, so a null pointer does not reach the ifstream below.
  if (!list) GTEST_SKIP() << "FOLIO_MARKDOWN_FILES names no list";
  std::ifstream names(list);
  int files = 0;
  for (std::string path; std::getline(names, path); ++files) {
    // Binary mode keeps the file's own CR and CRLF line ends, so the comparison covers them.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ExpectSameInParts(path, text.str());
  }
  // A count of 0 means that the list gave no path, so nothing was compared.
  std::printf("%d files compared\n", files);
}

}  // namespace
}  // namespace folio
