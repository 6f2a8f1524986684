// Markdown that would cost the parser or the renderer without bound, packed in a child
// process held to an address space and a CPU time: it must end by itself, refused or not.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <string>

#include "markdown/guard.h"
#include "markdown/markdown.h"

namespace folio {
namespace {

constexpr size_t kInputCap = 4 << 20;  // folio-pack reads at most this much

[[maybe_unused]] std::string Repeat(std::string_view s, size_t bytes) {
  std::string out;
  while (out.size() + s.size() <= bytes) out += s;
  return out;
}

// The child's address space now, from /proc/self/statm (pages).
size_t MappedBytes() {
  unsigned long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Encodes `markdown` in a child that may map `extra` bytes beyond what it holds at the
// start and use `seconds` of CPU; returns how it ended ("ok", "refused", or the signal).
[[maybe_unused]] std::string EncodeHeld(const std::string& markdown, size_t extra, int seconds,
                                        EncodeOptions options = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    rlimit as{MappedBytes() + extra, MappedBytes() + extra};
    rlimit cpu{static_cast<rlim_t>(seconds), static_cast<rlim_t>(seconds)};
    setrlimit(RLIMIT_AS, &as);
    setrlimit(RLIMIT_CPU, &cpu);
    std::set_new_handler([] { _exit(3); });
    MarkdownCounts counts;
    EncodeResult r = EncodeMarkdown(markdown, options, &counts);
    _exit(r.ok() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  switch (WEXITSTATUS(status)) {
    case 0:
      return "ok";
    case 1:
      return "refused";
    case 3:
      return "out of memory";
    default:
      return "exit " + std::to_string(WEXITSTATUS(status));
  }
}

#ifndef __SANITIZE_ADDRESS__  // the sanitizers' runtime reserves far more than the limit
TEST(MarkdownLimits, InputsUpToTheCapEndWithinTenTimesTheirSize) {
  struct Case {
    const char* name;
    std::string markdown;
    const char* ends;
  };
  std::string wide = "|" + Repeat("a|", 120000) + "\n|" + Repeat("-|", 120000) + "\n|" +
                     Repeat("b|", 120000) + "\n";
  const Case kCases[] = {
      {"rules, each a block", Repeat("***\n", kInputCap), "refused"},
      {"a table of 60,000 columns", wide, "refused"},
      {"a row of 60,000 cells under a narrow header",
       "|a|b|\n|-|-|\n|" + Repeat("b|", 120000) + "\n", "refused"},
      {"list items nested on one line", Repeat("- ", kInputCap - 2) + "a\n", "refused"},
      {"quotes nested on one line", Repeat(">", kInputCap - 3) + " a\n", "refused"},
      {"list items, each a block", Repeat("- a\n", kInputCap), "refused"},
      {"a paragraph of words", Repeat("word ", kInputCap), "refused"},
      {"a paragraph of brackets", std::string(kInputCap, '['), "refused"},
      {"a paragraph of links", Repeat("[a](b) ", kInputCap), "refused"},
      {"a paragraph of short lines", Repeat("a\n", kInputCap), "refused"},
      {"paragraphs of brackets, each within the limits",
       Repeat(std::string(7000, '[') + "\n\n", kInputCap), "refused"},
      {"a million entities and 200 references",
       Repeat("&a;", 3000000) + Repeat("&#8364;", 1400) + "\n", "refused"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodeHeld(c.markdown, 10 * c.markdown.size(), 10), c.ends);
  }
}

// A paragraph's lines, bytes and inline markup each make parser nodes: past the limits the
// guard refuses it where it starts, with the figure; code, separate paragraphs and list
// items are not one paragraph, and lines that would start a block elsewhere continue one.
// The whole text's inline nodes are bounded too: headings and table rows count.
TEST(MarkdownLimits, DenseParagraphsAreRefusedWhereTheyStart) {
  struct Case {
    const char* name;
    std::string markdown;
    const char* diagnostics;
  };
  const Case kCases[] = {
      {"lines at the limit", "# T\n\n" + Repeat("a\n", 2 * kMaxParagraphLines), ""},
      {"lines past it", "# T\n\n" + Repeat("a\n", 2 * kMaxParagraphLines + 2),
       "m:3:1: error: a paragraph of 2,001 lines, more than the 2,000 one may have: break it up "
       "with blank lines\n"},
      {"lines of HTML and definitions go on a paragraph",
       "a\n" + Repeat("<b>\n[x]: y\n", 11 * 1001),
       "m:1:1: error: a paragraph of 2,003 lines, more than the 2,000 one may have: break it up "
       "with blank lines\n"},
      {"paragraphs apart", Repeat(Repeat("a\n", 1500) + "\n", 3), ""},
      {"list items", Repeat("- a\n", 3000), ""},
      {"code", "a\n\n" + Repeat("    code\n", 3000) + "\n```\n" + Repeat("[[\n", 9000) + "```\n",
       ""},
      {"bytes in a list item", "- " + std::string(kMaxParagraphBytes + 1, 'x'),
       "m:1:3: error: a paragraph of 65,537 bytes, more than the 65,536 one may have: break it up "
       "with blank lines\n"},
      {"markup characters, the first paragraph named",
       "ok\n\n" + Repeat("[*x", 3 * 4001) + "\n\n" + Repeat("&a;", 3 * 9000),
       "m:3:1: error: a paragraph of 8,002 of the characters [ ] ! * _ ` < & \\ ~, more than the "
       "8,000 one may have: break it up with blank lines\n"},
      {"inline nodes of the whole text, where they pass the most",
       "# [x]\n\n| a |\n|---|\n| b |\n\n" + Repeat(std::string(7000, '[') + "\n\n", 7002 * 150),
       "m:291:1: error: the Markdown's text may make 1,050,312 inline nodes (one for each line, "
       "line end, markup character, table cell, and 'w' or ':' that may start an address), more "
       "than the 1,000,000 the parser is given (passed here)\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<Diagnostic> diags;
    bool ok = GuardMarkdown(c.markdown, &diags);
    std::string text;
    for (const Diagnostic& d : diags) text += FormatDiagnostic("m", d) + "\n";
    EXPECT_EQ(text, c.diagnostics);
    EXPECT_EQ(ok, text.empty());
  }
}

// Inline syntax gives the parser a node for each few bytes, so paragraphs as dense as
// these cost it far more than ten times their size; what folio-pack adds stays linear: a
// million references, in paragraphs within the guard's limits, looked up in one pass for
// the 1600 characters that have no glyph; a paragraph of runs of blanks (code spans of a
// space), which the guard refuses before anything reflows it.
TEST(MarkdownLimits, DenseParagraphsEndWithinTheTime) {
  const std::string kCases[] = {
      Repeat(Repeat("&a; ", 7000) + "\n\n", 4000000) + Repeat("&#8364; ", 1600) + "\n",
      std::string(kInputCap / 2, '`') + "a" + Repeat("` ", kInputCap / 2 - 2) + "\n",
  };
  for (const std::string& markdown : kCases) {
    EXPECT_NE(EncodeHeld(markdown, size_t{2} << 30, 20).substr(0, 6), "signal");
  }
}
#endif

}  // namespace
}  // namespace folio
