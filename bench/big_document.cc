// The largest document beside the pager: an extended document of 99,999 lines of about 80
// columns (8 MB), generated here, packed with this build's folio-pack, and read by both
// programs from their start to their quit, side by side as in the other cases. Measured:
// the first full screen, a Find of the one word that only the last line holds (from
// sending the keys to the page showing that line, once the output has gone quiet), and
// the peak resident memory after the find, against the size of the text.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "e2e/pty_term.h"
#include "pty_common.h"

namespace folio::bench {

const char* const kBigFiles[3] = {"big-source.txt", "big.txt", "big-reader"};

namespace {

using e2e::Clock;
using e2e::PtyTerm;

constexpr char kBigTitle[] = "A large extended document";
constexpr char kLastWord[] = "zeppelin";  // on the last line only

// The text: numbered lines of words filling 79 bytes, every 500th with a character outside
// code page 437, so that the document can only be an extended one (99,999 such lines are
// 8 MB); the last line ends with kLastWord, which no other line holds.
std::string BigText(int lines) {
  static const char* const kWords[] = {"river",   "stone",  "garden", "window", "paper",  "lantern",
                                       "harbour", "meadow", "copper", "silver", "valley", "thunder",
                                       "orchard", "ladder", "basket", "candle", "forest", "marble",
                                       "pebble",  "saddle", "anchor", "bridge", "cellar", "timber"};
  static const char* const kOthers[] = {"\u0142\u00f3d\u017a", "J\u00f8rgen", "\u2713 done",
                                        "\u03a3\u03bf\u03c6\u03af\u03b1"};
  constexpr int kWordCount = sizeof kWords / sizeof kWords[0];
  uint32_t seed = 2026;
  std::string text;
  text.reserve(static_cast<size_t>(lines) * 81);
  for (int n = 1; n <= lines; ++n) {
    std::string line = std::to_string(n);
    if (n % 500 == 0) line += std::string(" ") + kOthers[(n / 500) % 4];
    const size_t width = n == lines ? 79 - sizeof kLastWord : 79;  // room for the word
    for (;;) {
      seed = seed * 1103515245u + 12345u;
      const char* word = kWords[(seed >> 16) % kWordCount];
      if (line.size() + 1 + std::char_traits<char>::length(word) > width) break;
      line += std::string(" ") + word;
    }
    static const char* const kFillers[] = {"a", "an", "the", "rope", "cable", "mirror"};
    if (const size_t room = width - line.size(); room >= 2 && room <= 7)
      line += std::string(" ") + kFillers[room - 2];
    if (n == lines) line += std::string(" ") + kLastWord;
    text += line + "\n";
  }
  return text;
}

struct BigFigures {
  std::vector<double> startUs, startCpuUs, findUs, findCpuUs, memoryKb;
};

// One program on its own terminal with the big document.
class BigSession : public PtySession {
 public:
  BigSession(const Settings& s, Prog prog, const Doc& doc, int rows, BigFigures* f)
      : PtySession(s, prog, doc, rows), f_(f) {}

  bool Start(std::string* err) {
    Ends e;
    if (!PtySession::Start(&e, err)) return false;
    f_->startUs.push_back(e.startUs);
    f_->startCpuUs.push_back(e.startCpuUs);
    return true;
  }

  // The find keys at once, as typed; done when a text row shows the last line.
  bool Find(std::string* err) {
    const std::string& last = doc_.lines.back();
    const double cpu = CpuUs(t_.pid());
    Clock::time_point sent = Clock::now();
    t_.Send((prog_ == Prog::kFolio ? "f" : "/") + std::string(kLastWord) + "\r");
    auto showsLast = [&] {
      for (int r = page_.FirstRow(); r < page_.FirstRow() + page_.TextRows(); ++r)
        if (TrimRight(t_.Row(r)) == last) return true;
      return false;
    };
    if (!t_.WaitFor(showsLast, e2e::Millis(30000))) return Fail("the find shows no match", err);
    if (!Settle(&t_, Quiet()) || !showsLast()) return Fail("unsettled after the find", err);
    f_->findUs.push_back(Micros(t_.LastOutputTime() - sent).count());
    f_->findCpuUs.push_back(CpuUs(t_.pid()) - cpu);
    return true;
  }

  bool Quit(std::string* err) {
    Ends e;
    if (!PtySession::Quit(&e, err)) return false;
    f_->memoryKb.push_back(e.memoryKb);
    return true;
  }

 private:
  BigFigures* f_;
};

// Both programs: each starts, then each finds, then each quits, the first of them
// alternating from run to run.
bool RunBigPair(const Settings& s, const Doc& doc, int rows, int run, BigFigures f[2],
                std::string* err) {
  BigSession folio(s, Prog::kFolio, doc, rows, &f[0]);
  BigSession less(s, Prog::kLess, doc, rows, &f[1]);
  BigSession* order[2] = {&folio, &less};
  if (run % 2) std::swap(order[0], order[1]);
  for (BigSession* p : order)
    if (!p->Start(err)) return false;
  for (BigSession* p : order)
    if (!p->Find(err)) return false;
  for (BigSession* p : order)
    if (!p->Quit(err)) return false;
  return true;
}

std::string Range(const std::vector<double>& v, double scale) {
  auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  return lo == v.end() ? "" : Fixed(*lo / scale, 1) + " to " + Fixed(*hi / scale, 1);
}

void ReportBig(const Doc& doc, int rows, const BigFigures& f, const BigFigures& l, int runs) {
  struct stat st {};
  stat(doc.plainPath.c_str(), &st);
  const double textKb = static_cast<double>(st.st_size) / 1024;
  std::printf("\n### big, 80x%d (%d lines, a text of %.0f kB; %d runs each)\n\n", rows,
              static_cast<int>(doc.lines.size()), textKb, runs);
  std::printf("| measure (median) | folio | less | folio/less | target |\n");
  std::printf("|---|---:|---:|---:|---|\n");
  const double fs = Median(f.startUs) / 1000, ls = Median(l.startUs) / 1000;
  Row("first full screen, ms", fs, ls, 2,
      AtMost(fs, 1.5 * ls) + " (<= 1.5 times less's); folio " + Range(f.startUs, 1000));
  Row("first full screen, CPU ms", Median(f.startCpuUs) / 1000, Median(l.startCpuUs) / 1000, 2, "");
  const double ff = Median(f.findUs) / 1000, lf = Median(l.findUs) / 1000;
  Row("Find on the last line, ms", ff, lf, 2,
      AtMost(ff, lf) + " (<= less's); folio " + Range(f.findUs, 1000) + ", less " +
          Range(l.findUs, 1000));
  Row("Find on the last line, CPU ms", Median(f.findCpuUs) / 1000, Median(l.findCpuUs) / 1000, 2,
      "");
  const double fm = Median(f.memoryKb), lm = Median(l.memoryKb);
  Row("peak memory (VmHWM), kB", fm, lm, 0,
      AtMost(fm, textKb + 4096) + " (<= the text + 4096 kB): " + Fixed(fm - textKb, 0) +
          " kB beyond the text");
  std::fflush(stdout);
}

}  // namespace

bool PrepareBig(const Settings& s, const std::string& dir, Doc* doc, std::string* err) {
  doc->name = "big";
  const int lines = s.bigLines;
  const std::string source = dir + "/" + kBigFiles[0];
  doc->reader = dir + "/" + kBigFiles[2];
  doc->plainPath = dir + "/" + kBigFiles[1];
  // The pager reads the text the reader writes into a file: the same lines, title first.
  std::string text;
  if (!WriteFile(source, BigText(lines), err) ||
      !RunProgram({s.pack, "--title", kBigTitle, "--engine", s.folio, source, "-o", doc->reader},
                  err) ||
      !RunProgram({doc->reader}, err, doc->plainPath) || !ReadFile(doc->plainPath, &text))
    return false;
  doc->lines = SplitLines(text);
  doc->title = true;
  doc->bodyLines = static_cast<int>(doc->lines.size()) - 1;
  if (doc->bodyLines != lines || doc->lines.back().find(kLastWord) == std::string::npos) {
    *err = "the big reader's text has " + std::to_string(doc->bodyLines) + " lines, not " +
           std::to_string(lines) + " ending with the word";
    return false;
  }
  return true;
}

bool RunBig(const Settings& s, const Doc& doc) {
  for (int rows : {25, 50}) {
    if (!Listed(s.sizes, std::to_string(rows))) continue;
    BigFigures f[2];
    std::string err;
    for (int run = 0; run < s.runs; ++run) {
      if (!RunBigPair(s, doc, rows, run, f, &err)) {
        std::fprintf(stderr, "folio_pty_bench: %s\n", err.c_str());
        std::printf("\n### big, 80x%d: no figures, a run failed (see above)\n", rows);
        return false;
      }
    }
    ReportBig(doc, rows, f[0], f[1], s.runs);
  }
  return true;
}

}  // namespace folio::bench
