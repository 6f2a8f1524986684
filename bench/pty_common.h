// What the terminal benchmark's cases share: the settings, the documents both programs
// read, how each program is started on a pseudo-terminal, which lines each shows, and the
// medians and table cells of the report.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "e2e/pty_term.h"

namespace folio::bench {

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
  std::string docs = "guide,long,big";
  std::string sizes = "25,50";
  int bigLines = 99999;  // the big document's lines: the most an extended document holds
};

/// Whether `item` is one of the comma-separated `list`.
bool Listed(const std::string& list, const std::string& item);

// ---- documents ----

struct Doc {
  std::string name;
  std::string reader;              // the folio executable that carries it
  std::string plainPath;           // the same text as a plain file, for the pager
  std::vector<std::string> lines;  // that text, one entry per line
  bool title = false;              // the first line is the reader's title line
  int bodyLines = 0;               // lines after the title line (the reader's LastLine)
};

std::vector<std::string> SplitLines(const std::string& text);
bool ReadFile(const std::string& path, std::string* out);
bool WriteFile(const std::string& path, const std::string& text, std::string* err);
/// Runs a program to its end, its standard output to `out` (/dev/null when empty); true
/// when it exits with 0.
bool RunProgram(const std::vector<std::string>& argv, std::string* err,
                const std::string& out = "");

// ---- the two programs and their page models ----

enum class Prog { kFolio, kLess };
const char* Name(Prog p);

enum class Move { kDown, kUp, kPgDn, kPgUp, kHome, kEnd };

/// How `prog` starts on a terminal of 80 columns and `rows` rows with `doc`: the pager as
/// installed, without a user's options, input filter or history file.
e2e::Options StartOptions(const Settings& s, Prog prog, const Doc& doc, int rows);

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
  const std::string& Line(int n) const;
  int Bottom() const { return top + TextRows() - 1; }
  int EndTop() const { return std::max(1, LastLine() - TextRows() + 1); }

  // The page after a key. Both page by their text height, folio keeping one line in view.
  void Apply(Move m);
};

std::string TrimRight(std::string s);
/// Whether the terminal shows the page in full, the program's last row included.
bool Shows(const e2e::PtyTerm& t, const Page& p);
/// Reads output until none has come for `quiet`; false when the program ended.
bool Settle(e2e::PtyTerm* t, std::chrono::milliseconds quiet);
/// The process's peak resident memory (VmHWM), in kB; -1 when it cannot be read.
long PeakMemoryKb(pid_t pid);

/// Time the process has run on a CPU so far, in microseconds (the scheduler's count).
double CpuUs(pid_t pid);

/// One program on its own terminal with one document, from its start to its quit; the
/// cases add what they do in between.
class PtySession {
 public:
  PtySession(const Settings& s, Prog prog, const Doc& doc, int rows)
      : s_(s), prog_(prog), doc_(doc), page_{prog, &doc, rows} {}

  /// What Start and Quit measure.
  struct Ends {
    double startUs = 0, startBytes = 0, startCpuUs = 0;  // to the first full page
    double memoryKb = 0;                                 // VmHWM just before quitting
    double exitUs = 0;                                   // from Esc (q) to the process's end
  };
  /// Starts the program and waits for its first full page and then for quiet.
  bool Start(Ends* e, std::string* err);
  /// Quits it (Esc, or q for the pager); false unless it ends with status 0.
  bool Quit(Ends* e, std::string* err);

 protected:
  std::chrono::milliseconds Quiet() const { return std::chrono::milliseconds(s_.quietMs); }
  /// False, with `what` and the screen in `err`.
  bool Fail(const std::string& what, std::string* err);

  const Settings& s_;
  Prog prog_;
  const Doc& doc_;
  Page page_;
  e2e::PtyTerm t_;
};

// ---- report ----

double Median(std::vector<double> v);
std::string Fixed(double v, int decimals);
std::string Ratio(double folio, double less);
std::string AtMost(double folio, double limit);
/// A row of a measure table: folio's median, the pager's, their ratio, the target.
void Row(const std::string& what, double folio, double less, int decimals,
         const std::string& target);

// ---- the cases beyond the guide and the long document ----

/// The largest document (big_document.cc): its text, packed, and the pager's copy in `dir`.
bool PrepareBig(const Settings& s, const std::string& dir, Doc* doc, std::string* err);
/// Its runs and its table; false when a run failed.
bool RunBig(const Settings& s, const Doc& doc);
/// The files PrepareBig leaves in the directory.
extern const char* const kBigFiles[3];

}  // namespace folio::bench
