// Terminfo access for the terminal backend; curses' term.h (whose macros name common words)
// stays inside this file.
#include "terminal/terminfo_caps.h"

#include <curses.h>
#include <term.h>

#include <cstring>

namespace folio {
namespace {

// Each string capability in the order of `Cap`: its terminfo name, how many numbers it
// takes, and the built-in string of a basic ANSI terminal with the VT100 and xterm modes
// almost every terminal has (the alternate screen, a scroll region, the line-drawing set).
struct CapInfo {
  const char* name;
  int params;
  const char* builtIn;
};
// clang-format off
constexpr CapInfo kCaps[] = {
    {"smcup", 0, "\x1b[?1049h"}, {"rmcup", 0, "\x1b[?1049l"}, {"enacs", 0, ""}, {"smkx", 0, ""},
    {"rmkx", 0, ""}, {"clear", 0, "\x1b[H\x1b[J"}, {"bel", 0, "\a"}, {"civis", 0, "\x1b[?25l"},
    {"cnorm", 0, "\x1b[?25h"}, {"Ss", 1, ""}, {"cup", 2, "\x1b[%i%p1%d;%p2%dH"},
    {"home", 0, "\x1b[H"}, {"cr", 0, "\r"}, {"cud1", 0, "\x1b[B"}, {"cuu1", 0, "\x1b[A"},
    {"cuf1", 0, "\x1b[C"}, {"cub1", 0, "\x1b[D"}, {"cud", 1, "\x1b[%p1%dB"},
    {"cuu", 1, "\x1b[%p1%dA"}, {"cuf", 1, "\x1b[%p1%dC"}, {"hpa", 1, "\x1b[%i%p1%dG"},
    {"el", 0, "\x1b[K"},
    {"csr", 2, "\x1b[%i%p1%d;%p2%dr"}, {"ind", 0, "\n"}, {"ri", 0, "\x1bM"},
    {"indn", 1, "\x1b[%p1%dS"}, {"rin", 1, "\x1b[%p1%dT"}, {"il1", 0, "\x1b[L"},
    {"dl1", 0, "\x1b[M"}, {"il", 1, "\x1b[%p1%dL"}, {"dl", 1, "\x1b[%p1%dM"}, {"sgr0", 0, "\x1b[m"},
    {"bold", 0, "\x1b[1m"}, {"blink", 0, "\x1b[5m"}, {"rev", 0, "\x1b[7m"}, {"smul", 0, "\x1b[4m"},
    {"setaf", 1, "\x1b[3%p1%dm"}, {"setab", 1, "\x1b[4%p1%dm"}, {"setf", 1, ""}, {"setb", 1, ""},
    {"smacs", 0, "\x1b(0"}, {"rmacs", 0, "\x1b(B"},
    {"acsc", 0, "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"}, {"XM", 0, ""},
    {"kmous", 0, ""},
};
// clang-format on
static_assert(std::size(kCaps) == static_cast<size_t>(Cap::kCount), "one entry per Cap");

// Whether terminfo can expand `s` with `params` numbers: it asks for no other parameter and
// for none as a string (%s, %l), which would read a number as an address.
bool TakesNumbers(const char* s, int params) {
  for (const char* p = s; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == 'p') {
      if (p[1] < '1' || p[1] > '0' + params) return false;
      ++p;
    } else if (*p == 'P' || *p == 'g') {
      if (*++p == '\0') return false;  // a variable's name
    } else if (*p == '\'') {
      if (p[1] == '\0' || p[2] != '\'') return false;  // a character constant
      p += 2;
    } else if (*p == '{') {
      while (*p != '\0' && *p != '}') ++p;  // a number constant
      if (*p == '\0') return false;
    } else if (*p == 'l') {
      return false;
    } else {
      // A printf-style conversion: %[:][flags][width][.precision]d, o, x, X, c or s.
      if (*p == ':') ++p;
      while (*p != '\0' && std::strchr("-+# .0123456789", *p) != nullptr) ++p;
      if (*p == '\0' || *p == 's') return false;
    }
  }
  return true;
}

bool Usable(const char* s) { return s != nullptr && s != reinterpret_cast<char*>(-1) && *s; }

}  // namespace

bool LoadTermCaps(const char* name, TermCaps* caps, KeySequences* keys) {
  int status = 0;
  // No file descriptor: the size comes from the terminal itself, not from terminfo.
  if (setupterm(name, -1, &status) != OK) return false;
  TermCaps& c = *caps;
  c = TermCaps{};
  for (size_t i = 0; i < std::size(kCaps); ++i) {
    if (const char* s = tigetstr(kCaps[i].name); Usable(s)) c.strings[i] = s;
    // A string the reader could not expand is replaced by the built-in one.
    if (kCaps[i].params > 0 && !TakesNumbers(c.strings[i].c_str(), kCaps[i].params))
      c.strings[i] = kCaps[i].builtIn;
  }
  c.am = tigetflag("am") > 0;
  c.xenl = tigetflag("xenl") > 0;
  c.bce = tigetflag("bce") > 0;
  c.colors = tigetnum("colors");
  c.lineCount = tigetnum("lines");
  c.columnCount = tigetnum("cols");
  if (keys != nullptr)
    ForEachCapKey([&](const char* cap, Key key) {
      if (const char* s = tigetstr(cap); Usable(s)) keys->Add(s, key);
    });
  del_curterm(cur_term);
  return true;
}

void BuiltInCaps(TermCaps* caps) {
  *caps = TermCaps{};
  for (size_t i = 0; i < std::size(kCaps); ++i) caps->strings[i] = kCaps[i].builtIn;
  caps->am = true;
  caps->colors = 8;
}

void StripPadding(TermCaps* caps) {
  for (std::string& s : caps->strings) {
    for (size_t at = 0; (at = s.find("$<", at)) != std::string::npos;) {
      const size_t end = s.find_first_not_of("0123456789.*/", at + 2);
      if (end != std::string::npos && s[end] == '>') {
        s.erase(at, end + 1 - at);
      } else {
        ++at;
      }
    }
  }
}

std::string_view ExpandCap(const std::string& cap, int p1, int p2) {
  if (cap.find('%') == std::string::npos) return cap;
  const char* s = tiparm(cap.c_str(), p1, p2);
  return s != nullptr ? s : std::string_view();
}

}  // namespace folio
