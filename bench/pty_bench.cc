// The terminal benchmark: the reader and the system pager on the same documents, each on a
// pseudo-terminal read through the emulator, timed and counted from the outside.
//
// For every document and screen size both programs start, show their first full screen,
// take the same navigation keys and quit, side by side: each key goes to one and then the
// other, and which goes first alternates from key to key and from run to run. A key's
// response is the time from sending it until the last byte of the output that completes
// the expected screen, once the output has gone quiet (the screen is compared only then);
// its bytes are everything written in between. The output is read by polling without sleeping
// (unless --wait sleep), so that a response is timed to when its bytes arrive, not to when this
// process has woken up. Medians over all runs and presses are printed as Markdown tables.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "document/block.h"
#include "e2e/pty_term.h"
#include "encode/encoder.h"
#include "output/plain_text.h"
#include "pty_common.h"

namespace folio::bench {
namespace {

using e2e::Clock;
using e2e::PtyTerm;
using e2e::TermKey;

// ---- documents ----

// Writes the indexed document as the reader shows it, in plain text, to `path`, and fills
// the lines and the title flag of `doc` from it.
bool WritePlain(const Document& d, const std::string& path, Doc* doc, std::string* err) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || !WritePlainText(d, fd)) {
    *err = "cannot write " + path;
    if (fd >= 0) close(fd);
    return false;
  }
  close(fd);
  std::string text;
  if (!ReadFile(path, &text)) {
    *err = "cannot read " + path;
    return false;
  }
  doc->plainPath = path;
  doc->lines = SplitLines(text);
  doc->title = d.TextStart > 1;
  doc->bodyLines = d.LastLine;
  return true;
}

// A long plain document near the reader's limits: 6,900 short lines (29,999 characters
// allow no more than four or so a line), four-line stanzas of one word, a blank line after
// each.
constexpr char kLongTitle[] = "A long plain document";

// The long document's text; its title comes by --title.
std::string LongDocument() {
  static const char* const kWords[] = {
      "oak",  "ash",  "elm",  "fir",  "yew",  "reed", "moss", "fern", "sand", "rain",
      "mist", "dew",  "hail", "snow", "wind", "tide", "reef", "cove", "bay",  "isle",
      "hill", "vale", "dale", "moor", "fen",  "lake", "pool", "rill", "ford", "weir",
      "lark", "wren", "owl",  "hawk", "kite", "crow", "swan", "teal", "tern", "gull"};
  constexpr int kWordCount = sizeof kWords / sizeof kWords[0];
  std::string text;
  const size_t titleLine = sizeof kLongTitle + 1;  // the marker, the title and its CR
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % kWordCount);
  };
  int lines = 0;
  for (;;) {
    std::string line;
    if (lines % 5 != 4) line = kWords[next()];
    // The block holds kMaxChars characters, the final CR included; the title line's
    // marker does not count, its CR does.
    if (static_cast<int>(titleLine + text.size() + line.size()) + 1 > kMaxChars || lines == 6900)
      break;
    text += line + "\n";
    ++lines;
  }
  return text;
}

bool PrepareGuide(const Settings& s, const std::string& dir, Doc* doc, std::string* err) {
  doc->name = "guide";
  doc->reader = s.folio;
  Document d;
  LoadDocument(EmbeddedBlock(), &d);
  BuildLineIndex(&d);
  return WritePlain(d, dir + "/guide.txt", doc, err);
}

bool PrepareLong(const Settings& s, const std::string& dir, Doc* doc, std::string* err) {
  doc->name = "long";
  std::string source = LongDocument();
  std::string sourcePath = dir + "/long-source.txt";
  {
    std::ofstream out(sourcePath, std::ios::binary);
    out << source;
    if (!out) {
      *err = "cannot write " + sourcePath;
      return false;
    }
  }
  doc->reader = dir + "/long-reader";
  if (!RunProgram({s.pack, "--title", kLongTitle, "--allow", "none", "--engine", s.folio,
                   sourcePath, "-o", doc->reader},
                  err)) {
    return false;
  }
  // The same encoding as the packer's gives the text the reader carries.
  EncodeOptions options;
  options.title = kLongTitle;
  options.allow = Allow::kNone;
  EncodeResult enc = EncodeDocument(source, options);
  if (!enc.ok()) {
    *err = "the long document does not encode";
    return false;
  }
  DocumentBlock block = MakeBlock(enc.text);
  Document d;
  LoadDocument(block.data(), &d);
  BuildLineIndex(&d);
  return WritePlain(d, dir + "/long.txt", doc, err);
}

// ---- the two programs and their page models ----

constexpr Move kMoves[] = {Move::kDown, Move::kUp,   Move::kPgDn,
                           Move::kPgUp, Move::kHome, Move::kEnd};
const char* Name(Move m) {
  static const char* const kNames[] = {"Down", "Up", "PgDn", "PgUp", "Home", "End"};
  return kNames[static_cast<int>(m)];
}
TermKey KeyOf(Move m) {
  static const TermKey kKeys[] = {TermKey::kDown, TermKey::kUp,   TermKey::kPgDn,
                                  TermKey::kPgUp, TermKey::kHome, TermKey::kEnd};
  return kKeys[static_cast<int>(m)];
}

// The bytes with control characters spelled out (ESC as \e).
std::string Escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c < 32 || c == 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// ---- one run ----

struct Sample {
  double us = 0;
  double bytes = 0;
  double cpuUs = 0;  // the program's own time on a CPU
};

struct Figures {
  std::vector<double> startUs, startBytes, exitUs, memoryKb;
  std::map<Move, std::vector<Sample>> keys;
  std::map<Move, std::vector<double>> overhead;  // bytes beyond the new line's text
};

// The keys of one run, the same for both programs: each kind of move `presses` times,
// except that the pages forward stop before either program would reach the last page
// (where the two page differently); then as many back.
std::vector<Move> Script(int presses, const Doc& doc, int rows) {
  int pages = presses;
  for (Prog p : {Prog::kFolio, Prog::kLess}) {
    Page page{p, &doc, rows};
    int step = p == Prog::kFolio ? page.TextRows() - 1 : page.TextRows();
    pages = std::min(pages, std::max(0, (page.EndTop() - 2) / step));
  }
  std::vector<Move> keys;
  for (Move m : {Move::kDown, Move::kUp})
    for (int i = 0; i < presses; ++i) keys.push_back(m);
  for (Move m : {Move::kPgDn, Move::kPgUp})
    for (int i = 0; i < pages; ++i) keys.push_back(m);
  for (int i = 0; i < presses; ++i) {
    keys.push_back(Move::kEnd);
    keys.push_back(Move::kHome);
  }
  return keys;
}

// One program on its own terminal, from its start to its exit, with its figures.
class Session : public PtySession {
 public:
  Session(const Settings& s, Prog prog, const Doc& doc, int rows, Figures* f)
      : PtySession(s, prog, doc, rows), f_(f) {}

  bool Start(std::string* err) {
    Ends e;
    if (!PtySession::Start(&e, err)) return false;
    f_->startUs.push_back(e.startUs);
    f_->startBytes.push_back(e.startBytes);
    return true;
  }

  bool Key(Move m, std::string* err) {
    int before = page_.top;
    page_.Apply(m);
    if (page_.top == before)
      return Fail(std::string("the script moves nowhere on ") + Name(m), err);
    size_t bytes = t_.BytesOut();
    double cpu = CpuUs(t_.pid());
    Clock::time_point sent = Clock::now();
    t_.Press(KeyOf(m));
    // The screen is compared only once the output has gone quiet. A comparison takes this
    // process longer for one program's screen than for the other's (the pager's prompt row
    // is read whole each time), and output that comes while it runs is read, and timed,
    // only after it.
    for (size_t seen = bytes;; seen = t_.BytesOut()) {
      if (!t_.WaitFor([&] { return t_.BytesOut() > seen; }) || !Settle(&t_, Quiet()))
        return Fail(std::string("after ") + Name(m), err);
      if (Shows(t_, page_)) break;
    }
    Sample sample{Micros(t_.LastOutputTime() - sent).count(),
                  static_cast<double>(t_.BytesOut() - bytes), CpuUs(t_.pid()) - cpu};
    f_->keys[m].push_back(sample);
    if (s_.showOutput && f_->keys[m].size() == 1)
      std::printf("%s %s %dx%d %s: %s\n", Name(prog_), doc_.name.c_str(), 80, page_.screenRows,
                  Name(m), Escaped(t_.Output().substr(bytes)).c_str());
    if (m == Move::kDown || m == Move::kUp) {
      const std::string& line =
          m == Move::kDown ? page_.Line(page_.Bottom()) : page_.Line(page_.top);
      f_->overhead[m].push_back(sample.bytes - static_cast<double>(line.size()));
    }
    return true;
  }

  bool Quit(std::string* err) {
    Ends e;
    if (!PtySession::Quit(&e, err)) return false;
    f_->memoryKb.push_back(e.memoryKb);
    f_->exitUs.push_back(e.exitUs);
    return true;
  }

 private:
  Figures* f_;
};

// One run of both programs, side by side: each starts in turn, then they take the script's
// keys alternately (each key goes to one and then the other, which of them first changing
// from key to key and from run to run), then each quits in turn. Timings that drift over
// seconds (other work on the machine) then fall on both alike.
bool RunPair(const Settings& s, const Doc& doc, int rows, int run, Figures figures[2],
             std::string* err) {
  Session folio(s, Prog::kFolio, doc, rows, &figures[0]);
  Session less(s, Prog::kLess, doc, rows, &figures[1]);
  Session* order[2] = {&folio, &less};
  if (run % 2) std::swap(order[0], order[1]);
  for (Session* p : order)
    if (!p->Start(err)) return false;
  int i = run;
  for (Move m : Script(s.presses, doc, rows)) {
    Session* first = order[i % 2];
    Session* second = order[(i + 1) % 2];
    ++i;
    if (!first->Key(m, err) || !second->Key(m, err)) return false;
  }
  for (Session* p : order)
    if (!p->Quit(err)) return false;
  return true;
}

// ---- report ----

std::vector<double> Field(const std::vector<Sample>& v, double Sample::*field) {
  std::vector<double> out;
  for (const Sample& s : v) out.push_back(s.*field);
  return out;
}

// The response target. The two programs take each key one right after the other, so a
// pair of presses shares the machine's load of the moment; a median over less's counts as
// missed only when folio was the later one in clearly more of the pairs than chance gives
// (a sign test, about two standard deviations), else as a tie.
std::string Response(double folio, double less, int later, int pairs) {
  if (folio <= less) return "ok";
  return later > pairs / 2.0 + std::sqrt(static_cast<double>(pairs)) ? "MISSED" : "tie";
}

void Report(const Doc& doc, int rows, const Figures& f, const Figures& l, int runs) {
  std::printf("\n### %s, 80x%d (%d lines; %d runs each)\n\n", doc.name.c_str(), rows,
              static_cast<int>(doc.lines.size()), runs);
  std::printf("| measure (median) | folio | less | folio/less | target |\n");
  std::printf("|---|---:|---:|---:|---|\n");
  double fs = Median(f.startUs) / 1000, ls = Median(l.startUs) / 1000;
  Row("first full screen, ms", fs, ls, 2, AtMost(fs, ls));
  Row("first full screen, bytes", Median(f.startBytes), Median(l.startBytes), 0, "");
  double fe = Median(f.exitUs) / 1000, le = Median(l.exitUs) / 1000;
  Row("Esc (q) to exit, ms", fe, le, 2, fe <= 30 ? "ok (<= 30 ms)" : "MISSED (> 30 ms)");
  double fm = Median(f.memoryKb), lm = Median(l.memoryKb);
  Row("peak memory (VmHWM), kB", fm, lm, 0, AtMost(fm, lm));

  // Per key: bytes, response and the program's CPU time, each folio | less | ratio; and of
  // the presses in pairs, how many folio answered later.
  std::printf(
      "\n| key (median) | bytes folio | less | ratio | response ms folio | less | ratio "
      "| folio later | CPU ms folio | less | target bytes, response |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
  for (Move m : kMoves) {
    auto fk = f.keys.find(m), lk = l.keys.find(m);
    if (fk == f.keys.end() || lk == l.keys.end()) continue;
    double fb = Median(Field(fk->second, &Sample::bytes));
    double lb = Median(Field(lk->second, &Sample::bytes));
    double fu = Median(Field(fk->second, &Sample::us)) / 1000;
    double lu = Median(Field(lk->second, &Sample::us)) / 1000;
    double fc = Median(Field(fk->second, &Sample::cpuUs)) / 1000;
    double lc = Median(Field(lk->second, &Sample::cpuUs)) / 1000;
    int later = 0, pairs = static_cast<int>(std::min(fk->second.size(), lk->second.size()));
    for (int i = 0; i < pairs; ++i) later += fk->second[i].us > lk->second[i].us;
    std::string target = AtMost(fb, lb) + ", " + Response(fu, lu, later, pairs);
    if (f.overhead.count(m)) {
      target += "; " + Fixed(Median(f.overhead.at(m)), 0) + " bytes beyond the line's text";
    }
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %d of %d | %s | %s | %s |\n", Name(m),
                Fixed(fb, 0).c_str(), Fixed(lb, 0).c_str(), Ratio(fb, lb).c_str(),
                Fixed(fu, 3).c_str(), Fixed(lu, 3).c_str(), Ratio(fu, lu).c_str(), later, pairs,
                Fixed(fc, 3).c_str(), Fixed(lc, 3).c_str(), target.c_str());
  }
  std::fflush(stdout);
}

std::string Machine() {
  std::string model = "unknown CPU";
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) {
      size_t colon = line.find(':');
      if (colon != std::string::npos) model = line.substr(colon + 2);
      break;
    }
  }
  return model + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " CPUs online";
}

// The key script's runs on `doc` at each screen size, and their tables; the runs that failed.
int RunKeys(const Settings& s, const Doc& doc) {
  int failures = 0;
  std::string err;
  for (int rows : {25, 50}) {
    if (!Listed(s.sizes, std::to_string(rows))) continue;
    Figures figures[2];
    int failed = failures;
    for (int run = 0; run < s.runs; ++run) {
      if (!RunPair(s, doc, rows, run, figures, &err)) {
        std::fprintf(stderr, "folio_pty_bench: %s\n", err.c_str());
        ++failures;
      }
    }
    // A table with a failed run would compare figures that were never measured.
    if (failures == failed) {
      Report(doc, rows, figures[0], figures[1], s.runs);
    } else {
      std::printf("\n### %s, 80x%d: no figures, a run failed (see above)\n", doc.name.c_str(),
                  rows);
    }
  }
  return failures;
}

int Usage() {
  std::fprintf(stderr,
               "usage: folio_pty_bench [--folio PATH] [--pack PATH] [--less PATH] [--runs N]\n"
               "                       [--presses N] [--quiet-ms N] [--show-output 0|1]\n"
               "                       [--docs guide,long,big] [--rows 25,50] [--wait busy|sleep]\n"
               "                       [--big-lines N]\n");
  return 2;
}

// The settings the command line gives; false on one it does not.
bool ParseArgs(int argc, char** argv, Settings* settings) {
  Settings& s = *settings;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return false;
    std::string v = argv[++i];
    if (a == "--folio") {
      s.folio = v;
    } else if (a == "--pack") {
      s.pack = v;
    } else if (a == "--less") {
      s.less = v;
    } else if (a == "--runs") {
      s.runs = std::max(1, std::atoi(v.c_str()));
    } else if (a == "--presses") {
      s.presses = std::max(1, std::atoi(v.c_str()));
    } else if (a == "--big-lines") {
      s.bigLines = std::clamp(std::atoi(v.c_str()), 1, 99999);
    } else if (a == "--docs") {
      s.docs = v;
    } else if (a == "--rows") {
      s.sizes = v;
    } else if (a == "--show-output") {
      s.showOutput = v == "1";
    } else if (a == "--wait" && (v == "busy" || v == "sleep")) {
      s.busyWait = v == "busy";
    } else if (a == "--quiet-ms") {
      s.quietMs = std::max(1, std::atoi(v.c_str()));
    } else {
      return false;
    }
  }
  return true;
}

int Main(int argc, char** argv) {
  Settings s;
  if (!ParseArgs(argc, argv, &s)) return Usage();
  if (access(s.less.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "folio_pty_bench: %s is not there (apt-get install less)\n",
                 s.less.c_str());
    return 1;
  }

  char dirTemplate[] = "/tmp/folio-pty-bench-XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) {
    std::perror("folio_pty_bench: mkdtemp");
    return 1;
  }
  std::string dir = dirTemplate;
  std::string err;
  Doc guide, longDoc, big;
  bool ready = (!Listed(s.docs, "guide") || PrepareGuide(s, dir, &guide, &err)) &&
               (!Listed(s.docs, "long") || PrepareLong(s, dir, &longDoc, &err));

  int failures = 0;
  if (ready) {
    std::printf("## Terminal benchmark: folio and less, TERM=xterm-256color\n\n");
    std::printf(
        "Machine: %s. Each key pressed %d times a run; output quiet after %d ms; output read "
        "%s.\n",
        Machine().c_str(), s.presses, s.quietMs,
        s.busyWait ? "by polling without sleeping (--wait busy)"
                   : "after sleeping until it comes (--wait sleep)");
    for (const Doc* doc : {&guide, &longDoc})
      if (Listed(s.docs, doc->name)) failures += RunKeys(s, *doc);
    if (Listed(s.docs, "big")) {
      // The other tables stand without this one.
      if (!PrepareBig(s, dir, &big, &err)) {
        std::fprintf(stderr, "folio_pty_bench: the big document: %s\n", err.c_str());
        std::printf("\n### big: no figures, the document could not be made (see above)\n");
        ++failures;
      } else if (!RunBig(s, big)) {
        ++failures;
      }
    }
  } else {
    std::fprintf(stderr, "folio_pty_bench: %s\n", err.c_str());
    failures = 1;
  }
  for (const char* f : {"guide.txt", "long-source.txt", "long.txt", "long-reader"})
    unlink((dir + "/" + f).c_str());
  for (const char* f : kBigFiles) unlink((dir + "/" + f).c_str());
  rmdir(dir.c_str());
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace folio::bench

int main(int argc, char** argv) { return folio::bench::Main(argc, argv); }
