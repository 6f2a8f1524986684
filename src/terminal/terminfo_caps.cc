// Terminfo access for the terminal backend; curses' term.h (whose macros name common words)
// stays inside this file.
#include "terminal/terminfo_caps.h"

#include <curses.h>
#include <term.h>

#include <cstring>
#include <utility>

namespace folio {
namespace {

// The terminfo names of the string capabilities, in the order of `Cap`.
constexpr const char* kNames[] = {
    "smcup", "rmcup", "enacs", "smkx",  "rmkx",  "clear", "bel",   "civis", "cnorm", "Ss",
    "cup",   "home",  "cr",    "cud1",  "cuu1",  "cuf1",  "cub1",  "cud",   "cuu",   "cuf",
    "cub",   "hpa",   "vpa",   "el",    "ech",   "csr",   "ind",   "ri",    "indn",  "rin",
    "il1",   "dl1",   "il",    "dl",    "sgr0",  "bold",  "blink", "rev",   "smul",  "setaf",
    "setab", "setf",  "setb",  "smacs", "rmacs", "acsc",  "XM",    "kmous"};
static_assert(std::size(kNames) == static_cast<size_t>(Cap::kCount), "one name per Cap");

bool Usable(const char* s) { return s != nullptr && s != reinterpret_cast<char*>(-1) && *s; }

std::string Str(const char* name) {
  const char* s = tigetstr(name);
  return Usable(s) ? std::string(s) : std::string();
}

// Copies `s` to `out` (at most `size` - 1 bytes) without padding; returns the length.
int CopyWithoutPadding(const char* s, char* out, int size) {
  int n = 0;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* q = p + 2;
      while ((*q >= '0' && *q <= '9') || *q == '.' || *q == '*' || *q == '/') ++q;
      if (*q == '>') {
        p = q;
        continue;
      }
    }
    if (n + 1 < size) out[n] = *p;
    ++n;
  }
  if (n >= size) n = size - 1;
  if (size > 0) out[n] = '\0';
  return n;
}

}  // namespace

bool LoadTermCaps(const char* name, TermCaps* caps, KeySequences* keys) {
  int status = 0;
  // No file descriptor: the size comes from the terminal itself, not from terminfo.
  if (setupterm(name, -1, &status) != OK) return false;
  TermCaps& c = *caps;
  c = TermCaps{};
  for (size_t i = 0; i < std::size(kNames); ++i) c.strings[i] = Str(kNames[i]);
  c.am = tigetflag("am") > 0;
  c.xenl = tigetflag("xenl") > 0;
  c.bce = tigetflag("bce") > 0;
  c.colors = tigetnum("colors");
  c.lineCount = tigetnum("lines");
  c.columnCount = tigetnum("cols");
  if (keys != nullptr)
    for (const CapKey& k : kCapKeys)
      if (const char* s = tigetstr(k.cap); Usable(s)) keys->Add(s, k.key);
  del_curterm(cur_term);
  return true;
}

void StripPadding(TermCaps* caps) {
  for (std::string& s : caps->strings) {
    std::string out(s.size() + 1, '\0');
    out.resize(static_cast<size_t>(
        CopyWithoutPadding(s.c_str(), out.data(), static_cast<int>(out.size()))));
    s = std::move(out);
  }
}

int ExpandCap(const std::string& cap, int p1, int p2, char* out, int size) {
  if (cap.empty()) {
    if (size > 0) out[0] = '\0';
    return 0;
  }
  const char* s = cap.find('%') == std::string::npos ? cap.c_str() : tiparm(cap.c_str(), p1, p2);
  if (s == nullptr) {
    if (size > 0) out[0] = '\0';
    return 0;
  }
  return CopyWithoutPadding(s, out, size);
}

}  // namespace folio
