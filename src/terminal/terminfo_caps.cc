// Terminfo access for the terminal backend; curses' term.h (whose macros name common words)
// stays inside this file.
#include "terminal/terminfo_caps.h"

#include <curses.h>
#include <term.h>

#include <cstring>

namespace folio {
namespace {

// The string capabilities and their terminfo names.
struct StringCap {
  std::string TermCaps::*field;
  const char* name;
};
constexpr StringCap kStrings[] = {
    {&TermCaps::smcup, "smcup"}, {&TermCaps::rmcup, "rmcup"}, {&TermCaps::enacs, "enacs"},
    {&TermCaps::smkx, "smkx"},   {&TermCaps::rmkx, "rmkx"},   {&TermCaps::clear, "clear"},
    {&TermCaps::bel, "bel"},     {&TermCaps::civis, "civis"}, {&TermCaps::cnorm, "cnorm"},
    {&TermCaps::ss, "Ss"},       {&TermCaps::se, "Se"},       {&TermCaps::cup, "cup"},
    {&TermCaps::home, "home"},   {&TermCaps::cr, "cr"},       {&TermCaps::cud1, "cud1"},
    {&TermCaps::cuu1, "cuu1"},   {&TermCaps::cuf1, "cuf1"},   {&TermCaps::cub1, "cub1"},
    {&TermCaps::cud, "cud"},     {&TermCaps::cuu, "cuu"},     {&TermCaps::cuf, "cuf"},
    {&TermCaps::cub, "cub"},     {&TermCaps::hpa, "hpa"},     {&TermCaps::vpa, "vpa"},
    {&TermCaps::el, "el"},       {&TermCaps::ech, "ech"},     {&TermCaps::csr, "csr"},
    {&TermCaps::ind, "ind"},     {&TermCaps::ri, "ri"},       {&TermCaps::indn, "indn"},
    {&TermCaps::rin, "rin"},     {&TermCaps::il1, "il1"},     {&TermCaps::dl1, "dl1"},
    {&TermCaps::il, "il"},       {&TermCaps::dl, "dl"},       {&TermCaps::sgr0, "sgr0"},
    {&TermCaps::bold, "bold"},   {&TermCaps::blink, "blink"}, {&TermCaps::rev, "rev"},
    {&TermCaps::smul, "smul"},   {&TermCaps::setaf, "setaf"}, {&TermCaps::setab, "setab"},
    {&TermCaps::setf, "setf"},   {&TermCaps::setb, "setb"},   {&TermCaps::smacs, "smacs"},
    {&TermCaps::rmacs, "rmacs"}, {&TermCaps::acsc, "acsc"},   {&TermCaps::xm, "XM"},
    {&TermCaps::kmous, "kmous"}};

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
  for (const StringCap& sc : kStrings) c.*sc.field = Str(sc.name);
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

void StripPadding(TermCaps* caps) {
  for (const StringCap& sc : kStrings) caps->*sc.field = WithoutPadding(caps->*sc.field);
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
