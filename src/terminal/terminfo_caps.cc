// Terminfo access for the terminal backend; curses' term.h (whose macros name common words)
// stays inside this file.
#include "terminal/terminfo_caps.h"

#include <curses.h>
#include <term.h>

#include <cstring>

namespace folio {
namespace {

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

bool LoadTermCaps(const char* name, TermCaps* caps) {
  int status = 0;
  // No file descriptor: the size comes from the terminal itself, not from terminfo.
  if (setupterm(name, -1, &status) != OK) return false;
  TermCaps& c = *caps;
  c = TermCaps{};
  c.smcup = Str("smcup");
  c.rmcup = Str("rmcup");
  c.enacs = Str("enacs");
  c.smkx = Str("smkx");
  c.rmkx = Str("rmkx");
  c.clear = Str("clear");
  c.bel = Str("bel");
  c.civis = Str("civis");
  c.cnorm = Str("cnorm");
  c.ss = Str("Ss");
  c.se = Str("Se");
  c.cup = Str("cup");
  c.home = Str("home");
  c.cr = Str("cr");
  c.cud1 = Str("cud1");
  c.cuu1 = Str("cuu1");
  c.cuf1 = Str("cuf1");
  c.cub1 = Str("cub1");
  c.cud = Str("cud");
  c.cuu = Str("cuu");
  c.cuf = Str("cuf");
  c.cub = Str("cub");
  c.hpa = Str("hpa");
  c.vpa = Str("vpa");
  c.el = Str("el");
  c.ech = Str("ech");
  c.csr = Str("csr");
  c.ind = Str("ind");
  c.ri = Str("ri");
  c.indn = Str("indn");
  c.rin = Str("rin");
  c.il1 = Str("il1");
  c.dl1 = Str("dl1");
  c.il = Str("il");
  c.dl = Str("dl");
  c.sgr0 = Str("sgr0");
  c.bold = Str("bold");
  c.blink = Str("blink");
  c.rev = Str("rev");
  c.smul = Str("smul");
  c.setaf = Str("setaf");
  c.setab = Str("setab");
  c.setf = Str("setf");
  c.setb = Str("setb");
  c.smacs = Str("smacs");
  c.rmacs = Str("rmacs");
  c.acsc = Str("acsc");
  c.xm = Str("XM");
  c.kmous = Str("kmous");
  c.am = tigetflag("am") > 0;
  c.xenl = tigetflag("xenl") > 0;
  c.bce = tigetflag("bce") > 0;
  c.colors = tigetnum("colors");
  c.lineCount = tigetnum("lines");
  c.columnCount = tigetnum("cols");
  for (size_t i = 0; i < std::size(kCapKeys); ++i) c.keys[i] = Str(kCapKeys[i].cap);
  del_curterm(cur_term);
  return true;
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

std::string WithoutPadding(const std::string& s) {
  std::string out(s.size() + 1, '\0');
  int n = CopyWithoutPadding(s.c_str(), out.data(), static_cast<int>(out.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace folio
