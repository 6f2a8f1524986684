// Reads a terminal description's key strings for the tests, away from curses' macros.
#pragma once

#include <string>

namespace folio::test {

/// The string capability `cap` of the terminal type `term`, or "" when it has none.
std::string TerminfoString(const char* term, const char* cap);

}  // namespace folio::test
