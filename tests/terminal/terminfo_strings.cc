// Terminfo look-ups for the tests (curses' term.h stays in this file).
#include "terminal/terminfo_strings.h"

#include <curses.h>
#include <term.h>

namespace folio::test {

std::string TerminfoString(const char* term, const char* cap) {
  int status = 0;
  if (setupterm(term, -1, &status) != OK) return "";
  const char* s = tigetstr(cap);
  std::string result = (s == nullptr || s == reinterpret_cast<char*>(-1)) ? "" : s;
  del_curterm(cur_term);
  return result;
}

}  // namespace folio::test
