// YAML front matter: the "---" block at the very start of a Markdown file that site
// generators read. Its title is the document's; the rest is not for the reader.
#pragma once

#include <string>
#include <string_view>

#include "encode/encoder.h"

namespace folio {

struct FrontMatter {
  size_t end = 0;      ///< the bytes it takes, its closing line included; 0: there is none
  int lines = 0;       ///< the lines it takes, fences included
  std::string title;   ///< the value of its `title:` key, unquoted
  SourcePos titlePos;  ///< where that value starts
  int otherLines = 0;  ///< lines other than the fences and the title
};

/// The front matter of `markdown`: a first line "---", up to a line "---" or "...".
FrontMatter ReadFrontMatter(std::string_view markdown);

}  // namespace folio
