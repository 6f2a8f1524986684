// What the terminal benchmark's cases share (pty_common.h).
#include "pty_common.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace folio::bench {

using e2e::Clock;
using e2e::PtyTerm;

// Commas around both strings make only a whole entry match: in "guide,long,big", "long" is found
// as ",long," while "lon" is not.
bool Listed(const std::string& list, const std::string& item) {
  return ("," + list + ",").find("," + item + ",") != std::string::npos;
}

// A newline ends a line rather than starting one, so "a\n\nb\n" gives "a", "" and "b", and empty
// text gives no lines.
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

bool WriteFile(const std::string& path, const std::string& text, std::string* err) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) *err = "cannot write " + path;
  return static_cast<bool>(out);
}

bool RunProgram(const std::vector<std::string>& argv, std::string* err, const std::string& out) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int fd = out.empty() ? open("/dev/null", O_WRONLY)
                         : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) dup2(fd, 1);
    // execv searches no PATH, so argv[0] must be a path. It returns only on failure; _exit then
    // ends the child without flushing stdio buffers copied from the parent, and 127 makes the
    // parent report the failure.
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  // The fork check must come first: waitpid with a pid of -1 would wait for some other child.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    *err = argv[0] + " failed";
    return false;
  }
  return true;
}

const char* Name(Prog p) { return p == Prog::kFolio ? "folio" : "less"; }

e2e::Options StartOptions(const Settings& s, Prog prog, const Doc& doc, int rows) {
  e2e::Options o;
  o.rows = rows;
  o.cols = 80;
  if (prog == Prog::kFolio) {
    o.argv = {doc.reader};
  } else {
    o.argv = {s.less, doc.plainPath};
    for (const char* name : {"LESS", "LESSOPEN", "LESSCLOSE", "LESSKEY", "LESSKEYIN", "LESSCHARSET",
                             "LESSSECURE", "LESSEDIT", "LESSUTFCHARDEF"})
      o.env.emplace_back(name, std::nullopt);
    o.env.emplace_back("LESSHISTFILE", "-");
  }
  return o;
}

const std::string& Page::Line(int n) const {
  static const std::string kBlank;
  size_t i = static_cast<size_t>(n - 1 + (prog == Prog::kFolio && doc->title ? 1 : 0));
  return n >= 1 && i < doc->lines.size() ? doc->lines[i] : kBlank;
}

void Page::Apply(Move m) {
  // On 25 rows folio moves 22 of its 23 text rows and the pager all 24. With 100 body lines
  // folio's EndTop is 78, so PgDn from 67 stops at 78, not 89.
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

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool Shows(const PtyTerm& t, const Page& p) {
  int r = p.screenRows;
  if (p.prog == Prog::kFolio) {
    char status[16];
    // With top 1 on 25 rows the last line shown is 23, so the cells must read "  23 ".
    std::snprintf(status, sizeof status, "%4d ", p.Bottom());
    if (t.Text(76, r, 5) != status) return false;
  } else if (TrimRight(t.Row(r)).empty()) {
    return false;  // the prompt comes last
  }
  for (int i = 0; i < p.TextRows(); ++i)
    if (TrimRight(t.Row(p.FirstRow() + i)) != p.Line(p.top + i)) return false;
  return true;
}

bool Settle(PtyTerm* t, std::chrono::milliseconds quiet) {
  for (;;) {
    if (!t->Running()) return false;
    auto since = Clock::now() - t->LastOutputTime();
    if (since >= quiet) return true;
    // The condition is never true, so this only reads output for the time left; the loop then
    // checks again, since new output restarts the quiet period. The extra unit keeps the wait
    // above zero when the cast rounds down.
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

bool PtySession::Start(Ends* e, std::string* err) {
  t_.SetBusyWait(s_.busyWait);
  // Taken before the launch, so startUs includes starting the process.
  Clock::time_point start = Clock::now();
  if (!t_.Start(StartOptions(s_, prog_, doc_, page_.screenRows), err)) return false;
  // The figures are taken inside the condition, the moment the page is first complete, because
  // later output would move LastOutputTime and BytesOut.
  if (!t_.WaitFor([&] {
        if (!Shows(t_, page_)) return false;
        e->startUs = Micros(t_.LastOutputTime() - start).count();
        e->startBytes = static_cast<double>(t_.BytesOut());
        e->startCpuUs = CpuUs(t_.pid());
        return true;
      }))
    return Fail("no first page", err);
  return Settle(&t_, Quiet()) || Fail("ended after the first page", err);
}

bool PtySession::Quit(Ends* e, std::string* err) {
  // Read before the quit key, since the kernel drops these figures once the process ends.
  e->memoryKb = static_cast<double>(PeakMemoryKb(t_.pid()));
  Clock::time_point quit = Clock::now();
  if (prog_ == Prog::kFolio) {
    t_.Press(e2e::TermKey::kEsc);
  } else {
    t_.Send("q");
  }
  std::optional<e2e::ExitStatus> status = t_.WaitExit();
  if (!status) return Fail("did not end", err);
  e->exitUs = Micros(Clock::now() - quit).count();
  if (!status->exited || status->code != 0) return Fail("ended with " + status->ToString(), err);
  return true;
}

// The result is false in every case, so callers can return it directly or after ||.
bool PtySession::Fail(const std::string& what, std::string* err) {
  *err = std::string(Name(prog_)) + " on " + doc_.name + " " + std::to_string(page_.screenRows) +
         " rows: " + what + "\n" + t_.Screen() + t_.Stderr();
  return false;
}

double CpuUs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  in >> ns;
  // The first schedstat field is in nanoseconds; an unreadable file leaves 0.
  return ns / 1000;
}

// Sorts its own copy, leaving the caller's order alone. An even count averages the middle two: 4,
// 1, 3, 2 gives 2.5.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string Fixed(double v, int decimals) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// A pager value of zero gives "-" instead of a division by zero; 30 against 40 gives "0.75".
std::string Ratio(double folio, double less) { return less > 0 ? Fixed(folio / less, 2) : "-"; }

std::string AtMost(double folio, double limit) { return folio <= limit ? "ok" : "MISSED"; }

void Row(const std::string& what, double folio, double less, int decimals,
         const std::string& target) {
  // The ratio comes from the unrounded values, so it can differ from that of the printed cells.
  std::printf("| %s | %s | %s | %s | %s |\n", what.c_str(), Fixed(folio, decimals).c_str(),
              Fixed(less, decimals).c_str(), Ratio(folio, less).c_str(), target.c_str());
}

}  // namespace folio::bench
