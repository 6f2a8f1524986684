// Markdown rendered into the reader's markup: one table of small inputs for each kind of
// element, the contents page and its picks, and the diagnostics on lines of the Markdown.
#include "markdown/markdown.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "document/cp437.h"

namespace folio {
namespace {

// One row of a table-driven test: the Markdown is rendered with default options and the body must
// match byte for byte. There is no field for the title or the diagnostics, so tests of those call
// RenderMarkdown themselves.
struct Case {
  const char* name;
  std::string markdown;
  std::string body;  // the rendering after the title line
};

std::string Diagnostics(const std::vector<Diagnostic>& diags) {
  std::string s;
  for (const Diagnostic& d : diags) s += FormatDiagnostic("m", d) + "\n";
  return s;
}

// Warnings raised by a case go unnoticed here, since the body alone is compared. A mismatch does
// not stop the later cases.
void ExpectBodies(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkdownRendering r = RenderMarkdown(c.markdown, {});
    EXPECT_EQ(r.body, c.body);
  }
}

// Takes a string, not a char, because a box-drawing character such as "─" is three bytes in UTF-8,
// which std::string(n, c) cannot repeat.
std::string Repeat(const char* s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The lengths matter to the wrapping tests: Words(12) is 74 columns (nine words of 5, three of 6,
// 11 blanks), and word13 would make it 81, so a line of 80 breaks after word12.
std::string Words(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += (i > 1 ? " word" : "word") + std::to_string(i);
  return s;
}

TEST(Markdown, Headings) {
  // The title heading takes no number, so the first heading left in the body is h1. An underline
  // is as long as the visible text: nine glyphs for "Small one", five for "a {b}", whose doubled
  // braces count once. At level 6 the text stands six columns in, which leaves 74, just the width
  // of Words(12).
  ExpectBodies({
      {"the first level-1 heading is the title, not repeated",
       "# Title\n\ntext\n\n### Small *one*\n", "text\n\n{#h1}{b}Small {i}one{/i}{/b}\n·········\n"},
      {"braces in a heading are doubled", "### a {b}\n", "{#h1}{b}a {{b}}{/b}\n·····\n"},
      {"levels 4 to 6 follow a square, two columns further in at each level",
       "#### Four\n\n##### Five\n\n###### " + Words(14) + "\n",
       "■ {#h1}{b}Four{/b}\n\n  ■ {#h2}{b}Five{/b}\n\n    ■ {#h3}{b}word1 word2 word3 word4 word5 "
       "word6 word7 word8 word9 word10 word11 word12{/b}\n      {b}word13 word14{/b}\n"},
  });
  MarkdownRendering r = RenderMarkdown("# Guide &amp; *notes*\n", {});
  EXPECT_EQ(r.title, "Guide & notes");
  // A logo as the title, or an image in a section heading, gives its alt text there.
  EXPECT_EQ(RenderMarkdown("# ![Zstandard](logo.png)\n", {}).title, "Zstandard");
  // Beside text of its own, an image in the title is left out; its alt text serves when the
  // heading has nothing else.
  EXPECT_EQ(RenderMarkdown("# Name ![build](b.svg)\n", {}).title, "Name");
  EXPECT_NE(RenderMarkdown("# T\n\n## Build ![status](b.svg)\n", {}).body.find("]  Build status\n"),
            std::string::npos);
  // With a title of its own the heading stays in the body; levels 1 and 2 are underlined.
  EXPECT_EQ(RenderMarkdown("# Guide\n", {.title = "Other"}).body, "{#h1}{b}Guide{/b}\n═════\n");
}

// Two rules for emphasis show in these bodies: a span is closed before a line end and opened again
// after it, and the end of an inner span closes the outer one too, which is then opened again:
// {/i}{/b}{b}.
TEST(Markdown, Paragraphs) {
  std::string longLine = Words(16);  // 16 words of 5 or 6 letters: wraps once
  ExpectBodies({
      {"soft breaks reflow to 80 columns", longLine + "\n",
       "word1 word2 word3 word4 word5 word6 word7 word8 word9 word10 word11 word12\n"
       "word13 word14 word15 word16\n"},
      {"a hard break is kept", "one  \ntwo\\\nthree\n", "one\ntwo\nthree\n"},
      {"emphasis across a wrap is closed and opened again on each line", "*" + longLine + "*\n",
       "{i}word1 word2 word3 word4 word5 word6 word7 word8 word9 word10 word11 "
       "word12{/i}\n{i}word13 word14 word15 word16{/i}\n"},
      {"nested emphasis stays highlighted after the inner one ends", "**bold *both* bold**\n",
       "{b}bold {i}both{/i}{/b}{b} bold{/b}\n"},
      {"strikethrough keeps its tildes", "~~gone~~ now\n", "~~gone~~ now\n"},
      {"a brace before a question mark is text", "pic{?k {{?\n", "pic{{?k {{{{?\n"},
      {"code spans plainly, with backquotes where they touch a word",
       "`a {x}`, `b`s and x`c` `d`\n", "a {{x}}, `b`s and x`c` d\n"},
      {"a word wider than the line is cut only when it has no place to break",
       std::string(85, 'x') + "\n", std::string(80, 'x') + "\n" + std::string(5, 'x') + "\n"},
      {"an address wider than the line breaks after its last / ? & # or - that fits",
       "see <https://example.org/" + std::string(40, 'p') + "/a-" + std::string(30, 'q') +
           "/using-internal-errors.md>.\n",
       "see\nhttps://example.org/" + std::string(40, 'p') + "/a-\n" + std::string(30, 'q') +
           "/using-internal-errors.md.\n"},
      {"closing punctuation never starts a line", std::string(78, 'a') + " b : c\n",
       std::string(78, 'a') + "\nb : c\n"},
      {"typography without a glyph takes its stand-in's width", std::string(76, 'a') + " \u00a9x\n",
       std::string(76, 'a') + "\n(c)x\n"},
      {"blocks are separated by one empty line", "a\n\n\n\nb\n", "a\n\nb\n"},
  });
}

TEST(Markdown, Lists) {
  // A bullet's text starts two columns in, which leaves 78: word1 to word12 take 74, and word13
  // would make 81. Numbers are right-aligned to the widest of their list, so 9 gets a blank before
  // it beside 10. A task's box takes the place of the bullet.
  ExpectBodies({
      {"bullets with a hanging indent", "- " + Words(15) + "\n- b\n",
       "• word1 word2 word3 word4 word5 word6 word7 word8 word9 word10 word11 word12\n"
       "  word13 word14 word15\n• b\n"},
      {"ordered numbers aligned to the widest", "9. a\n10. b\n", " 9. a\n10. b\n"},
      {"a nested ordered list numbers apart from its parent", "1. a\n   1. x\n   2. y\n2. b\n",
       "1. a\n   1. x\n   2. y\n2. b\n"},
      {"a start number and the paren delimiter", "3) a\n4) b\n", "3) a\n4) b\n"},
      {"nested lists two columns further in", "- a\n  - b\n    - c\n- d\n",
       "• a\n  • b\n    • c\n• d\n"},
      {"task items", "- [ ] open\n- [x] done\n", "[ ] open\n[x] done\n"},
      {"a loose list keeps its empty lines", "- a\n\n- b\n", "• a\n\n• b\n"},
      {"a second paragraph in an item under the text", "1. a\n\n   more\n", "1. a\n\n   more\n"},
  });
}

TEST(Markdown, CodeBlocks) {
  // These are 163 characters: 76 fill the first row after its indent of 4, the ten digits and 66
  // d's fill the second, and ten d's with the e are left for the third. The digits and the final e
  // show a character lost or doubled at a cut.
  std::string wide = std::string(76, 'c') + "0123456789" + std::string(76, 'd') + "e";
  // Tab stops count from the start of the code, not from the screen's edge: after "a" the tab adds
  // seven blanks to reach column 8, and the indent of 4 comes on top. In the list item the indent
  // grows to 6, so 74 of the 80 c's fit and 6 go on.
  ExpectBodies({
      {"verbatim with an indent of 4, never reflowed", "```\nint  x;\n\n  y {}\n```\n",
       "    int  x;\n\n      y {{}}\n"},
      {"a TAB moves to the next multiple of 8", "\tx\n\ta\tb\n", "    x\n    a       b\n"},
      {"a line too wide is wrapped, every character kept, each continuation marked",
       "```\n" + wide + "\n```\n",
       "    " + std::string(76, 'c') + "\n  » 0123456789" + std::string(66, 'd') + "\n  » " +
           std::string(10, 'd') + "e\n"},
      {"inside a list the rows keep the item's indent",
       "- x\n\n  ```\n  " + std::string(80, 'c') + "\n  ```\n",
       "• x\n\n      " + std::string(74, 'c') + "\n    » cccccc\n"},
  });
  // Wrapping a code line loses nothing, so it brings no diagnostic, not even a warning.
  EXPECT_EQ(Diagnostics(RenderMarkdown("```\n" + wide + "\n```\n", {}).diagnostics), "");
}

TEST(Markdown, QuotesAndRules) {
  // An empty line in a quote carries the bar with no blank after it. Such a line also comes from
  // the layout, between two blocks: "> a" followed directly by "> > b" gets one.
  ExpectBodies({
      {"a bar before each line, empty lines too", "> a\n>\n> b\n", "│ a\n│\n│ b\n"},
      {"nested quotes", "> a\n> > b\n", "│ a\n│\n│ │ b\n"},
      {"a list in a quote", "> - a\n", "│ • a\n"},
      {"a thematic break across the screen", "a\n\n---\n",
       "a\n\n" +
           [] {
             std::string rule;
             for (int i = 0; i < 80; ++i) rule += "─";
             return rule;
           }() +
           "\n"},
  });
}

TEST(Markdown, Tables) {
  // A drawn column is its widest cell plus a blank at either side: "xxx" gives five dashes. The
  // second box takes all 80 columns: three bars, 3 for the first column and 74 for the second, so
  // 72 of text; word1 to word11 fill 67, and word12 would make 74. The third has 75 t's that
  // cannot break or fit a column, so its rows become records; "text: " and the t's would make 81,
  // so the value goes on its own line.
  ExpectBodies({
      {"a table that fits is drawn, columns aligned as the delimiter row says",
       "| a | bb | c |\n|:--|:-:|--:|\n| xxx | y | z |\n",
       "┌─────┬────┬───┐\n"
       "│ {b}a{/b}   │ {b}bb{/b} │ {b}c{/b} │\n"
       "├─────┼────┼───┤\n"
       "│ xxx │ y  │ z │\n"
       "└─────┴────┴───┘\n"},
      {"cells too wide wrap inside the box, the widest column narrowed, rules between rows",
       "| a | b |\n|--|--|\n| x | " + Words(14) + " |\n| y<br>z | w |\n",
       "┌───┬" + Repeat("─", 74) + "┐\n│ {b}a{/b} │ {b}b{/b}" + Repeat(" ", 72) + "│\n├───┼" +
           Repeat("─", 74) +
           "┤\n│ x │ word1 word2 word3 word4 word5 word6 word7 word8 word9 word10 " +
           "word11      │\n│   │ word12 word13 word14" + Repeat(" ", 53) + "│\n├───┼" +
           Repeat("─", 74) + "┤\n│ y │ w" + Repeat(" ", 72) + "│\n│ z │" + Repeat(" ", 74) +
           "│\n└───┴" + Repeat("─", 74) + "┘\n"},
      {"a table too wide becomes a block of header: value lines for each row",
       "| name | text |\n|--|--|\n| one | " + std::string(75, 't') + " |\n| two | b |\n",
       "{b}name: {/b}one\n{b}text:{/b}\n  " + std::string(75, 't') +
           "\n\n{b}name: {/b}two\n{b}text: {/b}b\n"},
  });
}

TEST(Markdown, Links) {
  // The digit stands directly before {link ...}, which names the target: h and a number for a
  // heading, 1 for the first line. Digits run from 1 to 9 without 0, so the tenth link is 1 again.
  // The second "Café" has the slug "café-1", to which "caf%C3%A9-1" decodes, hence h3. Braces in
  // an address are doubled as in text, or they would be read as markup.
  ExpectBodies({
      {"a heading link shows a digit label before its marker",
       "See [the end](#the-end).\n\n### The End\n",
       "See the end [1{link h1}].\n\n{#h1}{b}The End{/b}\n·······\n"},
      {"labels run 1..9 and start again",
       "[a](#x) [b](#x) [c](#x) [d](#x) [e](#x) [f](#x) [g](#x) [h](#x) [i](#x) [j](#x)\n\n"
       "### x\n",
       "a [1{link h1}] b [2{link h1}] c [3{link h1}] d [4{link h1}] e [5{link h1}] f "
       "[6{link h1}] g [7{link h1}] h [8{link h1}] i [9{link h1}] j [1{link h1}]\n\n"
       "{#h1}{b}x{/b}\n·\n"},
      {"GitHub slugs: punctuation dropped, repeats numbered, fragments decoded",
       "[a](#what-is-it) [b](#café) [c](#caf%C3%A9-1)\n\n#### What *is* it?\n\n#### Café\n\n"
       "#### Café\n",
       "a [1{link h1}] b [2{link h2}] c [3{link h3}]\n\n■ {#h1}{b}What {i}is{/i}{/b}{b} "
       "it?{/b}\n\n■ {#h2}{b}Café{/b}\n\n■ {#h3}{b}Café{/b}\n"},
      {"a link to the title, or to '#', goes to the first line", "# Top\n\n[up](#top) [top](#)\n",
       "up [1{link 1}] top [2{link 1}]\n"},
      {"an outside link shows its address", "[site](https://x.org/a_{b})\n",
       "site <https://x.org/a_{{b}}>\n"},
      {"an autolink shows the address once", "<https://x.org> www.y.org a@b.org\n",
       "https://x.org www.y.org a@b.org\n"},
      {"images show their alt text", "See ![a *logo*](l.png) ![](e.png)\n",
       "See [image: a {i}logo{/i}] [image]\n"},
      {"a linked image", "[![badge](b.svg)](https://ci)\n", "[image: badge] <https://ci>\n"},
  });
  // The link starts after the four characters "and ", hence column 5. Its text stays but gets no
  // label, so no digit leads nowhere.
  MarkdownRendering r = RenderMarkdown("text\n\nand [gone](#nowhere)\n", {});
  EXPECT_EQ(r.body, "text\n\nand gone\n");
  EXPECT_EQ(Diagnostics(r.diagnostics),
            "m:3:5: warning: link to '#nowhere', but no heading has that name: shown as text\n");
}

TEST(Markdown, Footnotes) {
  // Past line 99 a reference's number is its label's digit; from the tenth note on, a
  // label follows the number.
  const std::string kHead =
      "{b}Contents{/b}: press the digit of a section, or Alt and the digit from anywhere.\n\n"
      "  [1{link h1}]  Notes\n\n" +
      Repeat("line\n\n", 50);
  // Numbers follow the first reference, not the definitions: a is 1 although b is defined first.
  // Label digits run on through the text: the references take 1 and 2, so the links back get 3 and
  // 4. The mark {#r1} stands at the first reference alone, as the one target of the link back. A
  // note's text hangs five columns in and its code four more, which makes nine.
  ExpectBodies({
      {"numbered as first referenced: a label to the note, the note's label back to the first",
       "# T\n\n" + Repeat("line\n\n", 50) +
           "See[^a] and[^b], again[^a].\n\n[^b]: Bee.\n[^a]: One\n\n    two.\n",
       kHead + "See{#r1}[^1{link n1}] and{#r2}[^2{link n2}], again[^1{link n1}].\n\n"
               "{#h1}{b}Notes{/b}\n─────\n\n{#n1}[^1] One\n\n     two. back [3{link r1}]\n\n"
               "{#n2}[^2] Bee. back [4{link r2}]\n"},
      {"a note that ends in code has its link back on a line of its own",
       "# T\n\n" + Repeat("line\n\n", 50) + "x[^1]\n\n[^1]: Code:\n\n        int x;\n",
       kHead + "x{#r1}[^1{link n1}]\n\n{#h1}{b}Notes{/b}\n─────\n\n{#n1}[^1] Code:\n\n"
               "         int x;\n     back [2{link r1}]\n"},
      {"a reference to no note is text, a note never referenced is dropped",
       "x[^none]\n\n[^lone]: Lone.\n", "x[^none]\n"},
      // In the lines that hold the picks, a reference points to the notes' entry, and a
      // link back to the text before the first entry points to the top.
      {"references and links back in the picks' lines are pointers",
       "# T\n\nSee[^a].\n\n[^a]: One.\n",
       "{b}Contents{/b}: press the digit of a section, or Alt and the digit from anywhere.\n\n"
       "  [1{link h1}]  Notes\n\nSee{#r1}[^1 in Alt-1].\n\n{#h1}{b}Notes{/b}\n─────\n\n"
       "{#n1}[^1] One. back [Home]\n"},
  });
  std::string ten = "# T\n\n" + Repeat("line\n\n", 50);
  for (int i = 1; i <= 10; ++i) ten += "x[^" + std::to_string(i) + "]\n\n";
  for (int i = 1; i <= 10; ++i) ten += "[^" + std::to_string(i) + "]: n\n\n";
  std::string body = RenderMarkdown(ten, {}).body;
  // "10" is not a single digit to press, so note 10 keeps its number and gets a label after it,
  // which starts again at 1.
  EXPECT_NE(body.find("x{#r9}[^9{link n9}]\n\nx{#r10}[^10] [1{link n10}]\n"), std::string::npos)
      << body;
}

TEST(Markdown, AlertsAreQuotesHeadedByTheirWord) {
  // The word is shown in one spelling whatever its case in the source. With an unknown word the
  // marker is plain text, and the soft break after it reflows into a blank; the two blanks after
  // "a" under CAUTION make a hard break, which is kept.
  ExpectBodies({
      {"note", "> [!NOTE]\n> Read.\n", "│ {b}Note{/b}\n│ Read.\n"},
      {"tip, in any case", "> [!Tip]\n> a\n", "│ {b}Tip{/b}\n│ a\n"},
      {"important", "> [!IMPORTANT]\n> a\n", "│ {b}Important{/b}\n│ a\n"},
      {"warning, with nothing under it", "> [!WARNING]\n", "│ {b}Warning{/b}\n"},
      {"caution, its lines after the word", "> [!CAUTION]\n> a  \n> b\n",
       "│ {b}Caution{/b}\n│ a\n│ b\n"},
      {"not alone on the first line: a quote", "> [!NOTE] same line\n", "│ [!NOTE] same line\n"},
      {"an unknown word: a quote", "> [!OTHER]\n> a\n", "│ [!OTHER] a\n"},
  });
}

TEST(Markdown, HtmlKeepsItsText) {
  // Anchors are numbered a1, a2 in the order they stand, apart from the headings, and their marks
  // take no width: the table's column is still three wide for "one". An anchor alone before a
  // heading joins the heading's line, after the heading's own mark. An inner list does not disturb
  // the count of the ordered list around it: 3, then 4. Cells of a table without th have no names,
  // so their values stand bare.
  ExpectBodies({
      {"a heading, its id an anchor that heading links reach",
       "[sub](#sub)\n\n<h3 id=\"sub\">Sub &amp; <em>more</em></h3>\n",
       "sub [1{link a1}]\n\n{#h1}{#a1}{b}Sub & {i}more{/i}{/b}\n··········\n"},
      {"a paragraph, blanks collapsed, a link and emphasis from their tags",
       "<p align=\"center\">\n  A <b>tag</b>line &#x2014; <a "
       "href=\"https://x.org\">site</a>\n</p>\n",
       "A {b}tag{/b}line - site <https://x.org>\n"},
      {"details: the summary a paragraph, the details' text kept",
       "<details>\n<summary>Click <kbd>here</kbd></summary>\n\nHidden.\n\n</details>\n",
       "Click here\n\nHidden.\n"},
      {"br breaks the line, in a paragraph and in a block",
       "One<br>two<br/>three\n\n<p>a<br>b</p>\n", "One\ntwo\nthree\n\na\nb\n"},
      {"img as an image, kbd as its text",
       "Press <kbd>Ctrl</kbd>+<kbd>C</kbd> <img src=\"x.png\" alt=\"pic\">\n",
       "Press Ctrl+C [image: pic]\n"},
      {"<a name> and <a id> anchors, a lone one given to the heading after it",
       "[a](#top) [b](#Mark)\n\n<a name=\"top\"></a>\ntext\n\n<a id=\"Mark\"></a>\n\n### Marked\n",
       "a [1{link a1}] b [2{link a2}]\n\n{#a1}text\n\n{#h1}{#a2}{b}Marked{/b}\n······\n"},
      {"list items, and pre as code",
       "<ul>\n  <li>one</li>\n  <li>two</li>\n</ul>\n<pre>\n  x &lt; y\n</pre>\n",
       "• one\n\n• two\n\n      x < y\n"},
      {"ordered items numbered from their start, a list inside one bulleted",
       "<ol start=\"3\"><li>c<ul><li>in</li></ul></li><li>d</li></ol><ol><li>a</li></ol>\n",
       "3. c\n\n• in\n\n4. d\n\n1. a\n"},
      {"an anchor in a table cell, reached at its row",
       "[a](#x) [b](#y)\n\n| k |\n|---|\n| <a name=\"x\"></a>one |\n| <a id=\"y\">two</a> |\n",
       "a [1{link a1}] b [2{link a2}]\n\n┌─────┐\n│ {b}k{/b}   │\n├─────┤\n│ {#a1}one │\n"
       "│ {#a2}two │\n└─────┘\n"},
      {"a table as records: a row a paragraph, each cell after the name its th gives",
       "<table>\n<tr><th>Key</th><th>Use</th></tr>\n<tr><td><kbd>F1</kbd></td><td>help</td></tr>"
       "\n<tr><td>Esc</td><td>quit</td></tr>\n</table>\n\n<table><tr><td>a</td><td>b</td></tr>"
       "</table>\n",
       "{b}Key: {/b}F1\n{b}Use: {/b}help\n\n{b}Key: {/b}Esc\n{b}Use: {/b}quit\n\na\nb\n"},
      {"script, style and comments go without a trace",
       "<script>var a = \"<p>no</p>\";</script>\n\na <style>b *c*</style> d <!-- e -->\n", "a d\n"},
  });
  // The tags go with one warning that counts them.
  MarkdownRendering r = RenderMarkdown("a\n\n<div>\nblock\n</div>\n\nx <b>y</b> &lt;z&gt;\n", {});
  EXPECT_EQ(r.body, "a\n\nblock\n\nx {b}y{/b} <z>\n");
  // Opening and closing tags count apart: <div>, </div>, <b> and </b> make four. The <z> comes
  // from entities, so it is text.
  EXPECT_EQ(r.counts.html, 4);
  EXPECT_EQ(Diagnostics(r.diagnostics),
            "m:3:1: warning: HTML tags are not shown (their text is): 4 tags dropped, the first "
            "here\n");
  // The parser gives the lines above a table's header no place: the table's is theirs.
  EXPECT_EQ(Diagnostics(RenderMarkdown("a\n\nb <tr> c\nx | y\n--|--\n1 | 2\n", {}).diagnostics),
            "m:3:3: warning: HTML tags are not shown (their text is): 1 tag dropped, the first "
            "here\n");
  EXPECT_EQ(Diagnostics(RenderMarkdown("\n/\r<y>\n||\n|-", {}).diagnostics),
            "m:3:1: warning: HTML tags are not shown (their text is): 1 tag dropped, the first "
            "here\n");
  // A heading that comes first is the title: its logo's alt text when it has no other text.
  EXPECT_EQ(RenderMarkdown("<h1 align=\"center\">\n  <br>\n  <img src=\"l.svg\" alt=\"Chalk\">\n"
                           "</h1>\n\ntext\n",
                           {})
                .title,
            "Chalk");
  EXPECT_EQ(RenderMarkdown("<h1>Name <img src=\"b.svg\" alt=\"build\"></h1>\n", {}).title, "Name");
}

TEST(Markdown, BadgesAtTheTopAreOneLine) {
  // Badges in neighbouring paragraphs are gathered into one line, linked or not, and a name that
  // comes twice (npm) is given once. A lone image stays an image, and so do images with words
  // between them. In the last case "## S" is the second heading, so the place for badges has
  // passed.
  ExpectBodies({
      {"a run of linked images, over paragraphs, HTML ones too",
       "# Name\n\n[![build](b.svg)](https://ci) [![coverage](c.svg)](https://cov)\n"
       "[![npm](n.svg)](https://npm)\n\n<p><a href=\"x\"><img alt=\"npm\" src=\"n\"></a>"
       "<img alt=\"chat\" src=\"c\"></p>\n\nText.\n",
       "[badges: build, coverage, npm, chat]\n\nText.\n"},
      {"a logo or a screenshot alone stays an image, so do images in text",
       "[![logo](l.svg)](https://x)\n\ntext\n\n![shot](s.png)\n\n![a](a.png) and ![b](b.png)\n",
       "[image: logo] <https://x>\n\ntext\n\n[image: shot]\n\n[image: a] and [image: b]\n"},
      {"past the second heading they are images", "# T\n\n## S\n\n![a](a) ![b](b)\n",
       "{b}Contents{/b}: press the digit of a section, or Alt and the digit from anywhere.\n\n"
       "  [1{link h1}]  S\n\n{#h1}{b}S{/b}\n─\n\n[image: a] [image: b]\n"},
  });
}

TEST(Markdown, FrontMatter) {
  struct FrontCase {
    const char* name;
    std::string markdown;
    MarkdownOptions options;
    std::string title, body, diagnostics;
  };
  // Of the two fields, title is kept and layout dropped, which makes the warning's "1 line"; the
  // fences do not count. When the options bring a title, both are dropped and the count is 2. The
  // quotes are not part of the title.
  const std::string kFront = "---\ntitle: \"Site Page\"\nlayout: post\n---\n";
  const FrontCase kCases[] = {
      {"its title is the title, the first heading stays, the rest goes with a warning",
       kFront + "# Heading\n\ntext\n",
       {},
       "Site Page",
       "{#h1}{b}Heading{/b}\n═══════\n\ntext\n",
       "m:1:1: warning: the YAML front matter is not shown: 1 line dropped, its title kept\n"},
      {"a first heading that says the same is the title and leaves the text",
       kFront + "# Site Page\n\ntext\n",
       {},
       "Site Page",
       "text\n",
       "m:1:1: warning: the YAML front matter is not shown: 1 line dropped, its title kept\n"},
      {"--title wins: the front matter's title is dropped too",
       kFront + "text\n",
       {.title = "Mine"},
       "Mine",
       "text\n",
       "m:1:1: warning: the YAML front matter is not shown: 2 lines dropped\n"},
      {"a title alone goes without a word, lines after it keep their numbers",
       "---\ntitle: Plain\n...\n\n[x](#nowhere)\n",
       {},
       "Plain",
       "x\n",
       "m:5:1: warning: link to '#nowhere', but no heading has that name: shown as text\n"},
      {"never closed: Markdown, a rule and text",
       "---\ntitle: T\n---x\n",
       {},
       "",
       "────────────────────────────────────────────────────────────────────────────────\n\n"
       "title: T ---x\n",
       ""},
  };
  for (const FrontCase& c : kCases) {
    SCOPED_TRACE(c.name);
    MarkdownRendering r = RenderMarkdown(c.markdown, c.options);
    EXPECT_EQ(r.title, c.title);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(Diagnostics(r.diagnostics), c.diagnostics);
  }
}

TEST(Markdown, ContentsPageHoldsThePicks) {
  const std::string kHead =
      "{b}Contents{/b}: press the digit of a section, or Alt and the digit from anywhere.\n\n";
  // The digit counts entries and h counts headings: "Two" is entry 2 but h3, since "Sub" took h2
  // without an entry. In an introduction below the contents, links become names of keys: [Alt-2]
  // for an entry itself, [in Alt-1] for a place within its section, [Home] for the top.
  ExpectBodies({
      {"the introduction, then the contents of the level-2 headings",
       "# T\n\nIntro.\n\n## One\n\n### Sub\n\n## Two\n",
       "Intro.\n\n" + kHead +
           "  [1{link h1}]  One\n  [2{link h3}]  Two\n\n{#h1}{b}One{/b}\n───\n\n"
           "{#h2}{b}Sub{/b}\n···\n\n{#h3}{b}Two{/b}\n───\n"},
      {"several level-1 headings are chapters, their level-2 headings below them",
       "# A\n\n## a\n\n# B\n\n# C\n",
       kHead + "  [1{link h1}]  A\n    [2{link h2}]  a\n  [3{link h3}]  B\n  [4{link h4}]  C\n\n"
               "{#h1}{b}A{/b}\n═\n\n{#h2}{b}a{/b}\n─\n\n{#h3}{b}B{/b}\n═\n\n{#h4}{b}C{/b}\n═\n"},
      {"an introduction with heading links comes after the contents; in the picks' lines a "
       "link to an entry shows the entry's Alt key, so that no link but the entries is a pick",
       "# T\n\nsee [two](#two)\n\n## One\n\n## Two\n",
       kHead + "  [1{link h1}]  One\n  [2{link h2}]  Two\n\nsee two [Alt-2]\n\n"
               "{#h1}{b}One{/b}\n───\n\n{#h2}{b}Two{/b}\n───\n"},
      {"there, a link into a section shows that section's key, one to the title the top",
       "# T\n\nsee [sub](#sub), [anchor](#here), [top](#t)\n\n## One\n\n### Sub\n\n## Two\n\n"
       "<a name=\"here\"></a>\nText.\n",
       kHead + "  [1{link h1}]  One\n  [2{link h3}]  Two\n\n"
               "see sub [in Alt-1], anchor [in Alt-2], top [Home]\n\n{#h1}{b}One{/b}\n───\n\n"
               "{#h2}{b}Sub{/b}\n···\n\n{#h3}{b}Two{/b}\n───\n\n{#a1}Text.\n"},
  });
  // Two level-1 headings are both chapters, so neither is the title; one alone is.
  EXPECT_EQ(RenderMarkdown("# A\n\n# B\n", {}).title, "");
  EXPECT_EQ(RenderMarkdown("# A\n\n## B\n", {}).title, "A");

  // Past nine sections, the ninth pick leads to a second page, before the ninth section.
  std::string ten = "# T\n\n";
  // Nine digits cannot hold ten sections: the first page lists eight and gives 9 to the next page,
  // whose mark is c2. There the digits start again at 1, for S9.
  for (int i = 1; i <= 10; ++i) ten += "## S" + std::to_string(i) + "\n\n";
  MarkdownRendering many = RenderMarkdown(ten, {});
  EXPECT_NE(many.body.find("  [8{link h8}]  S8\n  [9{link c2}]  More sections: 9 to 10\n"),
            std::string::npos)
      << many.body;
  EXPECT_NE(many.body.find("{#c2}{b}Contents, continued{/b}: sections 9 to 10; press the digit "
                           "of a section.\n\n  [1{link h9}]  S9\n  [2{link h10}]  S10\n\n"
                           "{#h9}{b}S9{/b}"),
            std::string::npos)
      << many.body;
  MarkdownCounts counts;
  // Eight sections and the entry for more sections make nine picks; the entries of the second page
  // add none.
  EXPECT_EQ(EncodeMarkdown(ten, {}, &counts).summary.picks, 9);

  // An introduction that would push the contents past line 99 comes after them.
  std::string intro;
  // The 97 paragraphs take 194 lines with their empty lines. They hold no heading link, so it is
  // their length that moves them below the contents.
  for (int i = 0; i < 97; ++i) intro += "line\n\n";
  MarkdownRendering r = RenderMarkdown("# T\n\n" + intro + "## One\n", {});
  EXPECT_EQ(r.body.substr(0, kHead.size()), kHead);
  EXPECT_EQ(r.counts.sections, 1);
}

// Over a long page with a link every fourth line (past the lines that hold the picks), no
// two links within a screen's 23 lines share a digit, so that each digit follows the link
// it labels.
TEST(Markdown, LabelsDifferWithinAScreen) {
  std::string markdown = "# T\n\n## A\n\n" + Repeat("text\n\n", 50);
  // A turn adds four lines, and the third has the link, so the links stand four lines apart.
  for (int i = 0; i < 80; ++i) markdown += "text " + std::to_string(i) + "\n\nmore [x](#x)\n\n";
  markdown += "### x\n";
  MarkdownRendering r = RenderMarkdown(markdown, {});
  std::vector<std::pair<int, char>> labels;  // line, digit
  int line = 0;
  // Walks the body line by line. Lines count from 0, which is enough because only differences are
  // compared; text after the last line end would be left out.
  for (size_t at = 0, end; (end = r.body.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string text = r.body.substr(at, end - at);
    for (size_t p = text.find("{link "); p != std::string::npos; p = text.find("{link ", p + 1))
      labels.emplace_back(line, text[p - 1]);
    ++line;
  }
  // These are the 80 links and the contents entry of section A; "### x" has no entry. It is an
  // ASSERT because the loops below would pass on an empty list without checking anything.
  ASSERT_EQ(labels.size(), 81u);
  for (size_t i = 0; i < labels.size(); ++i) {
    // The labels are in line order, so the inner loop can stop at the first one 23 or more lines
    // away. With links four lines apart, five more lie within reach (4 to 20 lines on), so nine
    // digits are enough.
    for (size_t j = i + 1; j < labels.size() && labels[j].first - labels[i].first < 23; ++j) {
      EXPECT_NE(labels[i].second, labels[j].second)
          << "lines " << labels[i].first << " and " << labels[j].first;
    }
  }
}

TEST(Markdown, EncodedReaderText) {
  MarkdownCounts counts;
  EncodeResult r = EncodeMarkdown(
      "# Guide\n\nIntro with [a link](https://x.org).\n\n## Keys\n\n**Esc** ends.\n\n"
      "## End\n\nBack to [keys](#keys).\n",
      {}, &counts);
  // Stands before the check of ok() so that a failure prints the diagnostics first.
  EXPECT_EQ(Diagnostics(r.diagnostics), "");
  ASSERT_TRUE(r.ok());
  // The title line allows a file; the contents' labels carry the headings' line numbers.
  EXPECT_EQ(r.text.substr(0, 7), "fGuide\r");
  EXPECT_NE(r.text.find("  [1\x0f"
                        "8]  Keys\r"),
            std::string::npos);
  EXPECT_NE(r.text.find("\x06"
                        "Esc\x05 ends."),
            std::string::npos);
  EXPECT_EQ(r.summary.picks, 2);  // the entries only: Alt-3 to Alt-9 do nothing
  EXPECT_EQ(counts.sections, 2);
  EXPECT_EQ(counts.outsideLinks, 1);
  // Links in the picks' lines to a subsection, an anchor, a note or the top are no picks.
  EXPECT_EQ(EncodeMarkdown("# G\n\n[a](#a) [b](#b) [c][^1] [d](#)\n\n## K\n\n### A\n\n"
                           "<a id=\"b\"></a>\n\n## E\n\n[^1]: n\n",
                           {}, &counts)
                .summary.picks,
            3);

  // A rendering past a classic block's characters is an extended document, with the
  // characters' page that the reader's file carries after the engine.
  EncodeResult large =
      EncodeMarkdown("# Big\n\n" + Repeat("words and more words\n\n", 2000), {}, &counts);
  ASSERT_TRUE(large.ok()) << Diagnostics(large.diagnostics);
  EXPECT_TRUE(large.summary.extended);
  EXPECT_NE(large.page, nullptr);
  // 2000 paragraphs of 20 characters with two line ends each come to about 44,000 bytes.
  EXPECT_GT(large.text.size(), 40000u);

  // --title and --allow make the title line; the first heading then stays in the text.
  EncodeResult titled =
      EncodeMarkdown("# Guide\n", {.title = "Other", .allow = Allow::kNone}, &counts);
  // Bytes 0x06 and 0x05 turn bold on and off, and 0xCD is "═" in code page 437, one for each
  // letter of "Guide". The title line starts with "#" for kNone, where the default above gave "f".
  EXPECT_EQ(titled.text, "#Other\r\x06Guide\x05\r\xcd\xcd\xcd\xcd\xcd\r");
  EXPECT_EQ(titled.allow, Allow::kNone);
}

TEST(Markdown, EncodeErrorsNameTheMarkdownLine) {
  struct ErrorCase {
    const char* name;
    std::string markdown;
    std::string diagnostics;
  };
  // A position is that of the entity in the source: "second &euro; and &#8364;" has them at
  // columns 8 and 19. A character without a glyph is reported at both places, a glyph that is a
  // markup code once. Within a code span Markdown does not decode "&#5;", so it brings no error,
  // while "&#6;" after it, at column 8, does.
  const ErrorCase kCases[] = {
      {"invalid UTF-8 with its line and column", "# T\n\nab\xC3(\n",
       "m:3:3: error: invalid UTF-8 (byte 0xC3); convert the file to UTF-8: Markdown is read as "
       "UTF-8\n"},
      {"a character the reader cannot show", "ok\n\nx \xE2\x82\xAC\n",
       "m:3:3: error: '\xE2\x82\xAC' (U+20AC) has no code page 437 form\n"},
      {"a glyph whose byte is a markup code, reported once", "a \xE2\x99\xA5 b \xE2\x99\xA5\n",
       "m:1:3: error: '\xE2\x99\xA5' (U+2665) is byte 3, the underline-on code: a reader would "
       "take it as markup, so it cannot be shown (further ones not reported)\n"},
      {"characters from entities, named where the entities are",
       "# T\n\nfirst\nsecond &euro; and &#8364;\n",
       "m:4:8: error: '\xE2\x82\xAC' (U+20AC) has no code page 437 form\n"
       "m:4:19: error: '\xE2\x82\xAC' (U+20AC) has no code page 437 form\n"},
      {"the same glyph as an entity", "ok\n\na &hearts; b\n",
       "m:3:3: error: '\xE2\x99\xA5' (U+2665) is byte 3, the underline-on code: a reader would "
       "take it as markup, so it cannot be shown (further ones not reported)\n"},
      {"a markup code as a control character",
       "a\x06"
       "b\n",
       "m:1:2: error: control character U+0006 has no meaning in Markdown\n"},
      {"markup codes as character references, refused where they stand, in text, headings "
       "(reported once for the contents entry too), addresses and cells",
       "# T\n\nline &#3;on\nsecond &#x0F;2 pick\n\n## Sec&#X11;3\n\n[a](https://x/&#16;)\n\n"
       "| a |\n|--|\n| &#4; |\n\n`&#5;` &#6;\n",
       "m:3:6: error: control character U+0003 has no meaning in Markdown\n"
       "m:4:8: error: control character U+000F has no meaning in Markdown\n"
       "m:6:7: error: control character U+0011 has no meaning in Markdown\n"
       "m:8:15: error: control character U+0010 has no meaning in Markdown\n"
       "m:12:3: error: control character U+0004 has no meaning in Markdown\n"
       "m:14:8: error: control character U+0006 has no meaning in Markdown\n"},
      {"markup codes as character references in HTML, text and attributes alike",
       "ok\n\n<p>a &#3; b <img src=\"x\" alt=\"&#x0F;2\"></p>\n",
       "m:3:1: warning: HTML tags are not shown (their text is): 3 tags dropped, the first "
       "here\n"
       "m:3:6: error: control character U+0003 has no meaning in Markdown\n"
       "m:3:31: error: control character U+000F has no meaning in Markdown\n"},
      {"nesting and table rows past what the parser is given",
       "ok\n\n" + std::string(33, '>') + " deep\n\n|a|b|\n|-|-|\n|" +
           [] {
             // The 501 cells, like the 33 quote marks above, are one past the limit (500 and 32),
             // so a limit that is off by one shows.
             std::string row;
             for (int i = 0; i < 501; ++i) row += "c|";
             return row;
           }() +
           "\n",
       "m:3:33: error: quotes and list items nested more than 32 deep on one line: the screen "
       "shows 20 levels\n"
       "m:7:1: error: a table row of 501 cells: at most 500 are read\n"},
      {"too many lines, at the Markdown line that passes the limit",
       [] {
         std::string s;
         for (int i = 0; i < 3600; ++i) s += "- a\n\n";
         return s;
       }(),
       "m:6999:3: error: the document has 7199 lines after the title line; at most 6998 fit, so "
       "it is 201 over (the first line past the limit starts here)\n"},
      {"more lines than a reader holds once the contents pages are in, one error for them: "
       "no links to lines past the limit, whose numbers would have six digits",
       Repeat("## S\n\nx[^1]\n\n", 19000) + "[^1]: n\n",
       "m:61541:1: error: the rendering has 123508 lines after the title line; at most 99999 fit, "
       "so it is 23509 over (the first line past the limit comes from here)\n"},
      {"a rendering cut at the lines of a reader: one error, none for the links past the cut",
       Repeat("## S\n\nx[^1]\n\n", 21000) + "[^1]: n\n",
       "m:80001:1: error: the rendering is past 99999 lines here, the most a reader holds: the "
       "rest is not laid out\n"},
  };
  for (const ErrorCase& c : kCases) {
    SCOPED_TRACE(c.name);
    MarkdownCounts counts;
    EncodeResult r = EncodeMarkdown(c.markdown, {.classic = true}, &counts);
    EXPECT_FALSE(r.ok());
    // The whole text is compared, so a further error that merely follows from the first fails the
    // case.
    EXPECT_EQ(Diagnostics(r.diagnostics), c.diagnostics);
  }
}

// The project's own README is the first Markdown a user packs: it must come through whole,
// with no code line cut, no HTML dropped and no dead heading link; only the typography it
// shows on purpose is written plainly.
TEST(Markdown, TheProjectReadmePacksWithNothingLost) {
  std::ifstream in(FOLIO_SOURCE_DIR "/README.md", std::ios::binary);
  // Stops here when the file cannot be opened; the text would be empty and the later checks would
  // fail for a misleading reason.
  ASSERT_TRUE(in);
  std::stringstream readme;
  readme << in.rdbuf();
  MarkdownCounts counts;
  EncodeResult r = EncodeMarkdown(readme.str(), {}, &counts);
  ASSERT_TRUE(r.ok()) << Diagnostics(r.diagnostics);
  // The words " written as " mark the one kind of diagnostic let through. An edit of the README
  // that brings in an HTML tag or a link to a missing heading fails here.
  for (const Diagnostic& d : r.diagnostics) {
    EXPECT_NE(d.message.find(" written as "), std::string::npos)
        << FormatDiagnostic("README.md", d);
  }
  EXPECT_GE(counts.sections, 5);
}

// The ending is accepted in upper case too and needs a name before its dot: ".md" alone is
// refused, and so is "md" without a dot.
TEST(Markdown, MarkdownNames) {
  EXPECT_TRUE(IsMarkdownName("README.md"));
  EXPECT_TRUE(IsMarkdownName("docs/Guide.MARKDOWN"));
  EXPECT_FALSE(IsMarkdownName("notes.txt"));
  EXPECT_FALSE(IsMarkdownName(".md"));
  EXPECT_FALSE(IsMarkdownName("md"));
}

}  // namespace
}  // namespace folio
