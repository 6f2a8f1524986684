// The terminal benchmark: the reader and the system pager on the same documents, each on a
// pseudo-terminal read through the emulator, timed and counted from the outside.
//
// For every document and screen size both programs start, show their first full screen,
// take the same navigation keys and quit, side by side: each key goes to one and then the
// other, and which goes first alternates from key to key and from run to run. A key's
// response is the time from sending it until the last byte of the output that completes
// the expected screen, once the output has gone quiet; its bytes are everything written in
// between. The output is read by polling without sleeping (unless --wait sleep), so that
// a response is timed to when its bytes arrive, not to when this process has woken up.
// Medians over all runs and presses are printed as Markdown tables.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "document/block.h"
#include "encode/encoder.h"
#include "e2e/pty_term.h"
#include "output/plain_text.h"

namespace folio::bench {
namespace {

using e2e::Clock;
using e2e::PtyTerm;
using e2e::TermKey;
using Micros = std::chrono::duration<double, std::micro>;

struct Settings {
  std::string folio = FOLIO_BENCH_READER;  // this build's programs
  std::string pack = FOLIO_BENCH_PACK;
  std::string less = "/usr/bin/less";
  int runs = 5;
  int presses = 5;  // presses of each key per run
  int quietMs = 40;
  bool showOutput = false;  // print the bytes of the first press of every key kind
  // Whether the benchmark waits for output without sleeping. A reader that sleeps adds its
  // own wake-up (tens of microseconds on an idle CPU) to every response, except where a
  // program writes a screen in several pieces and the first one wakes it early.
  bool busyWait = true;
  std::string docs = "guide,long";
  std::string sizes = "25,50";
};

bool Listed(const std::string& list, const std::string& item) {
  return ("," + list + ",").find("," + item + ",") != std::string::npos;
}

// ---- documents ----

struct Doc {
  std::string name;
  std::string reader;              // the folio executable that carries it
  std::string plainPath;           // the same text as a plain file, for the pager
  std::vector<std::string> lines;  // that text, one entry per line
  bool title = false;              // the first line is the reader's title line
  int bodyLines = 0;               // lines after the title line (the reader's LastLine)
};

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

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

// Runs a program to its end; true when it exits with 0.
bool RunProgram(const std::vector<std::string>& argv, std::string* err) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    *err = argv[0] + " failed";
    return false;
  }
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

enum class Prog { kFolio, kLess };
const char* Name(Prog p) { return p == Prog::kFolio ? "folio" : "less"; }

enum class Move { kDown, kUp, kPgDn, kPgUp, kHome, kEnd };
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

// Which lines a program shows: `top` is the number of the line on its first text row.
struct Page {
  Prog prog;
  const Doc* doc;
  int screenRows;
  int top = 1;

  // folio: the title on row 1, the text area on rows 2..R-1, the command line on row R;
  // its lines are those after the title line. The pager: text on rows 1..R-1, its prompt
  // on row R, every line of the file counted.
  int FirstRow() const { return prog == Prog::kFolio ? 2 : 1; }
  int TextRows() const { return prog == Prog::kFolio ? screenRows - 2 : screenRows - 1; }
  int LastLine() const {
    return prog == Prog::kFolio ? doc->bodyLines : static_cast<int>(doc->lines.size());
  }
  const std::string& Line(int n) const {
    static const std::string kBlank;
    size_t i = static_cast<size_t>(n - 1 + (prog == Prog::kFolio && doc->title ? 1 : 0));
    return n >= 1 && i < doc->lines.size() ? doc->lines[i] : kBlank;
  }
  int Bottom() const { return top + TextRows() - 1; }
  int EndTop() const { return std::max(1, LastLine() - TextRows() + 1); }

  // The page after a key. Both page by their text height, folio keeping one line in view.
  void Apply(Move m) {
    int step = prog == Prog::kFolio ? TextRows() - 1 : TextRows();
    switch (m) {
      case Move::kDown:
        if (Bottom() < LastLine()) ++top;
        break;
      case Move::kUp:
        if (top > 1) --top;
        break;
      case Move::kPgDn:
        top = std::min(top + step, EndTop());
        break;
      case Move::kPgUp:
        top = std::max(top - step, 1);
        break;
      case Move::kHome:
        top = 1;
        break;
      case Move::kEnd:
        top = EndTop();
        break;
    }
  }
};

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Whether the terminal shows the page in full, the program's last row included.
bool Shows(const PtyTerm& t, const Page& p) {
  int r = p.screenRows;
  if (p.prog == Prog::kFolio) {
    char status[16];
    std::snprintf(status, sizeof status, "%4d ", p.Bottom());
    if (t.Text(76, r, 5) != status) return false;
  } else if (TrimRight(t.Row(r)).empty()) {
    return false;  // the prompt comes last
  }
  for (int i = 0; i < p.TextRows(); ++i)
    if (TrimRight(t.Row(p.FirstRow() + i)) != p.Line(p.top + i)) return false;
  return true;
}

// Reads output until none has come for `quiet`; false when the program ended.
bool Settle(PtyTerm* t, std::chrono::milliseconds quiet) {
  for (;;) {
    if (!t->Running()) return false;
    auto since = Clock::now() - t->LastOutputTime();
    if (since >= quiet) return true;
    t->WaitFor([] { return false; },
               std::chrono::duration_cast<e2e::Millis>(quiet - since) + e2e::Millis(1));
  }
}

long PeakMemoryKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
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

// Time the process has run on a CPU so far, in microseconds (the scheduler's count).
double CpuUs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  in >> ns;
  return ns / 1000;
}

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
class Session {
 public:
  Session(const Settings& s, Prog prog, const Doc& doc, int rows, Figures* f)
      : s_(s), prog_(prog), doc_(doc), f_(f), page_{prog, &doc, rows} {}

  bool Start(std::string* err) {
    e2e::Options o;
    o.rows = page_.screenRows;
    o.cols = 80;
    if (prog_ == Prog::kFolio) {
      o.argv = {doc_.reader};
    } else {
      o.argv = {s_.less, doc_.plainPath};
      // The pager as installed, without a user's options, input filter or history file.
      for (const char* name : {"LESS", "LESSOPEN", "LESSCLOSE", "LESSKEY", "LESSKEYIN",
                               "LESSCHARSET", "LESSSECURE", "LESSEDIT", "LESSUTFCHARDEF"})
        o.env.emplace_back(name, std::nullopt);
      o.env.emplace_back("LESSHISTFILE", "-");
    }
    t_.SetBusyWait(s_.busyWait);
    Clock::time_point start = Clock::now();
    if (!t_.Start(o, err)) return false;
    double startUs = 0, startBytes = 0;
    if (!t_.WaitFor([&] {
          if (!Shows(t_, page_)) return false;
          startUs = Micros(t_.LastOutputTime() - start).count();
          startBytes = static_cast<double>(t_.BytesOut());
          return true;
        }))
      return Fail("no first page", err);
    if (!Settle(&t_, Quiet())) return Fail("ended after the first page", err);
    f_->startUs.push_back(startUs);
    f_->startBytes.push_back(startBytes);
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
    if (!t_.WaitFor([&] { return Shows(t_, page_); }))
      return Fail(std::string("after ") + Name(m), err);
    if (!Settle(&t_, Quiet()) || !Shows(t_, page_))
      return Fail(std::string("unsettled after ") + Name(m), err);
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
    f_->memoryKb.push_back(static_cast<double>(PeakMemoryKb(t_.pid())));
    Clock::time_point quit = Clock::now();
    if (prog_ == Prog::kFolio) {
      t_.Press(TermKey::kEsc);
    } else {
      t_.Send("q");
    }
    std::optional<e2e::ExitStatus> status = t_.WaitExit();
    if (!status) return Fail("did not end", err);
    f_->exitUs.push_back(Micros(Clock::now() - quit).count());
    if (!status->exited || status->code != 0) return Fail("ended with " + status->ToString(), err);
    return true;
  }

 private:
  std::chrono::milliseconds Quiet() const { return std::chrono::milliseconds(s_.quietMs); }
  bool Fail(const std::string& what, std::string* err) {
    *err = std::string(Name(prog_)) + " on " + doc_.name + " " + std::to_string(page_.screenRows) +
           " rows: " + what + "\n" + t_.Screen() + t_.Stderr();
    return false;
  }

  const Settings& s_;
  Prog prog_;
  const Doc& doc_;
  Figures* f_;
  Page page_;
  PtyTerm t_;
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

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::vector<double> Field(const std::vector<Sample>& v, double Sample::*field) {
  std::vector<double> out;
  for (const Sample& s : v) out.push_back(s.*field);
  return out;
}

std::string Fixed(double v, int decimals) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string Ratio(double folio, double less) { return less > 0 ? Fixed(folio / less, 2) : "-"; }

std::string AtMost(double folio, double limit) { return folio <= limit ? "ok" : "MISSED"; }

// A row of the start and end table: folio's median, the pager's, their ratio, the target.
void Row(const std::string& what, double folio, double less, int decimals,
         const std::string& target) {
  std::printf("| %s | %s | %s | %s | %s |\n", what.c_str(), Fixed(folio, decimals).c_str(),
              Fixed(less, decimals).c_str(), Ratio(folio, less).c_str(), target.c_str());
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

  // Per key: bytes, response and the program's CPU time, each folio | less | ratio.
  std::printf(
      "\n| key (median) | bytes folio | less | ratio | response ms folio | less | ratio "
      "| CPU ms folio | less | target bytes, response |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
  for (Move m : kMoves) {
    auto fk = f.keys.find(m), lk = l.keys.find(m);
    if (fk == f.keys.end() || lk == l.keys.end()) continue;
    double fb = Median(Field(fk->second, &Sample::bytes));
    double lb = Median(Field(lk->second, &Sample::bytes));
    double fu = Median(Field(fk->second, &Sample::us)) / 1000;
    double lu = Median(Field(lk->second, &Sample::us)) / 1000;
    double fc = Median(Field(fk->second, &Sample::cpuUs)) / 1000;
    double lc = Median(Field(lk->second, &Sample::cpuUs)) / 1000;
    std::string target = AtMost(fb, lb) + ", " + AtMost(fu, lu);
    if (f.overhead.count(m)) {
      target += "; " + Fixed(Median(f.overhead.at(m)), 0) + " bytes beyond the line's text";
    }
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", Name(m),
                Fixed(fb, 0).c_str(), Fixed(lb, 0).c_str(), Ratio(fb, lb).c_str(),
                Fixed(fu, 3).c_str(), Fixed(lu, 3).c_str(), Ratio(fu, lu).c_str(),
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

int Usage() {
  std::fprintf(stderr,
               "usage: folio_pty_bench [--folio PATH] [--pack PATH] [--less PATH] [--runs N]\n"
               "                       [--presses N] [--quiet-ms N] [--show-output 0|1]\n"
               "                       [--docs guide,long] [--rows 25,50] [--wait busy|sleep]\n");
  return 2;
}

int Main(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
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
      return Usage();
    }
  }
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
  Doc guide, longDoc;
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
    for (const Doc* doc : {&guide, &longDoc}) {
      if (!Listed(s.docs, doc->name)) continue;
      for (int rows : {25, 50}) {
        if (!Listed(s.sizes, std::to_string(rows))) continue;
        Figures figures[2];
        int failed = failures;
        for (int run = 0; run < s.runs; ++run) {
          if (!RunPair(s, *doc, rows, run, figures, &err)) {
            std::fprintf(stderr, "folio_pty_bench: %s\n", err.c_str());
            ++failures;
          }
        }
        // A table with a failed run would compare figures that were never measured.
        if (failures == failed) {
          Report(*doc, rows, figures[0], figures[1], s.runs);
        } else {
          std::printf("\n### %s, 80x%d: no figures, a run failed (see above)\n", doc->name.c_str(),
                      rows);
        }
      }
    }
  } else {
    std::fprintf(stderr, "folio_pty_bench: %s\n", err.c_str());
    failures = 1;
  }
  for (const char* f : {"guide.txt", "long-source.txt", "long.txt", "long-reader"})
    unlink((dir + "/" + f).c_str());
  rmdir(dir.c_str());
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace folio::bench

int main(int argc, char** argv) { return folio::bench::Main(argc, argv); }
