// Reading the front matter's extent and its title; nothing else of YAML is needed.
#include "markdown/front_matter.h"

#include <algorithm>

namespace folio {
namespace {

// Cutting '\r' as well lets fences and titles match in text with CRLF line ends.
std::string_view Trimmed(std::string_view s) {
  size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

FrontMatter ReadFrontMatter(std::string_view s) {
  FrontMatter fm;
  size_t lineEnd = s.find('\n');
  if (lineEnd == std::string_view::npos || Trimmed(s.substr(0, lineEnd)) != "---") return fm;
  int line = 1;
  for (size_t start = lineEnd + 1; start < s.size(); start = lineEnd + 1) {
    ++line;
    lineEnd = s.find('\n', start);
    if (lineEnd == std::string_view::npos) lineEnd = s.size();
    std::string_view text = s.substr(start, lineEnd - start);
    if (Trimmed(text) == "---" || Trimmed(text) == "...") {
      // A closing line without a newline leaves lineEnd at s.size(), so one more would pass the
      // end.
      fm.end = std::min(lineEnd + 1, s.size());
      fm.lines = line;
      return fm;
    }
    // Without a colon, npos + 1 wraps to 0 and the whole line is taken; the key test below then
    // rejects it.
    std::string_view value = Trimmed(text.substr(text.find(':') + 1));
    if (text.substr(0, 6) == "title:" && fm.title.empty() && !value.empty()) {
      bool quoted =
          value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0];
      if (quoted) value = value.substr(1, value.size() - 2);
      fm.title = value;
      // The view still points into text, so the difference is a byte offset: for `title: "Hi"` it
      // is 8, giving column 9, past the quote.
      fm.titlePos = {line, static_cast<int>(value.data() - text.data()) + 1};
    } else if (!Trimmed(text).empty()) {
      ++fm.otherLines;
    }
  }
  // A fresh result drops any title and counts already gathered in fm.
  return {};  // never closed: a rule and text, as the parser reads it
}

}  // namespace folio
