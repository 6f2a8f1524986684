// The checks of the limits a reader relies on, and the summary counted as the reader's
// index and page display count.
#include <algorithm>
#include <string>
#include <vector>

#include "document/codes.h"
#include "encode/encoder.h"

namespace folio {
namespace {

using S = Diagnostic::Severity;

struct LimitChecker {
  const SourcedText& text;
  std::vector<Diagnostic>* diags;
  DocumentSummary* summary;
  int maxLines = kMaxLines;

  struct Link {
    size_t at;
    int digits;
    long value;
  };
  std::vector<Link> links;

  uint8_t At(size_t i) const { return static_cast<uint8_t>(text.bytes[i]); }
  SourcePos Pos(size_t i) const { return text.source[std::min(i, text.source.size() - 1)]; }
  void Add(S severity, size_t i, std::string message) {
    diags->push_back({severity, Pos(i), std::move(message)});
  }

  // The title line's width; returns where line 1 starts.
  size_t Title() {
    const std::string& s = text.bytes;
    if (!IsTitleMarker(At(0))) return 0;
    size_t cr = s.find(static_cast<char>(kCR));
    int width = 0;
    size_t over = std::string::npos;
    for (size_t i = 1; i < cr; ++i) {
      width += At(i) == kTab ? kTabColumns : 1;
      if (width > kColumns && over == std::string::npos) over = i;
    }
    if (over != std::string::npos) {
      Add(S::kError, over,
          "the title is " + std::to_string(width) + " columns wide; at most 80 fit");
    }
    return cr + 1;
  }

  // Lines, widths and links of the body from `start`; returns the number of lines.
  int Body(size_t start) {
    const std::string& s = text.bytes;
    auto at = [&](int i) { return At(static_cast<size_t>(i)); };
    int line = 1;
    int width = 0;
    bool tabbed = false;
    size_t over = std::string::npos;
    size_t firstOver = std::string::npos;  // where the first line past the limit starts
    for (size_t i = start; i < s.size(); ++i) {
      uint8_t c = At(i);
      if (c == kCR) {
        if (over != std::string::npos) {
          Add(S::kError, over,
              "line is " + std::to_string(width) + " columns wide; at most 80 fit" +
                  (tabbed ? " (a TAB counts 8)" : ""));
        }
        ++line;
        if (line == maxLines + 1 && i + 1 < s.size()) firstOver = i + 1;
        width = 0;
        tabbed = false;
        over = std::string::npos;
        continue;
      }
      if (c == kLinkMarker) {
        // The line number as the reader reads it.
        const LinkTarget target = LinkLine(at, static_cast<int>(i), static_cast<int>(s.size()) - 1);
        Link link{i, target.digits, target.line};
        i += static_cast<size_t>(target.digits);  // the loop steps onto the character after them
        if (line < 100 && summary->picks < 9) ++summary->picks;
        links.push_back(link);
        continue;
      }
      if (IsStyleCode(c)) continue;
      if (c == kTab) tabbed = true;
      width += c == kTab ? kTabColumns : 1;
      if (width > kColumns && over == std::string::npos) over = i;
    }
    int lastLine = line - 1;
    if (firstOver != std::string::npos) {
      Add(S::kError, firstOver,
          "the document has " + std::to_string(lastLine) + " lines after the title line; at most " +
              std::to_string(maxLines) + " fit, so it is " + std::to_string(lastLine - maxLines) +
              " over (the first line past the limit starts here)");
    }
    return lastLine;
  }

  // Links that lead nowhere, or not where they seem to.
  void Links(int lastLine) {
    for (const Link& link : links) {
      if (link.digits == 0) {
        Add(S::kWarning, link.at,
            "link without a line number: its digits must follow the link marker directly");
        continue;
      }
      if (link.digits > kLinkDigits) {
        Add(S::kWarning, link.at,
            "link with " + std::to_string(link.digits) +
                " digits: the reader reads only the first five, line " +
                std::to_string(link.value));
      }
      if (link.value == 0) {
        Add(S::kWarning, link.at, "link to line 0, which does not exist");
      } else if (link.value > lastLine) {
        Add(S::kWarning, link.at,
            "link to line " + std::to_string(link.value) + ", but the document has only " +
                std::to_string(lastLine) + (lastLine == 1 ? " line" : " lines"));
      }
    }
  }
};

}  // namespace

void ValidateText(const SourcedText& text, std::vector<Diagnostic>* diags, DocumentSummary* summary,
                  bool extended) {
  const std::string& s = text.bytes;
  *summary = {};
  summary->characters = static_cast<int>(s.size());
  if (s.empty()) return;  // ConvertInput always ends the text with a CR
  LimitChecker check{text, diags, summary, extended ? kMaxExtendedLines : kMaxLines};
  // An extended document's length follows from its lines, each within 80 columns.
  if (!extended && s.size() > static_cast<size_t>(kMaxChars)) {
    check.Add(S::kError, kMaxChars,
              "the document is " + std::to_string(s.size()) + " characters long; at most " +
                  std::to_string(kMaxChars) + " fit, so it is " +
                  std::to_string(s.size() - kMaxChars) + " over (the limit is passed here)");
  }
  summary->lines = check.Body(check.Title());
  summary->links = static_cast<int>(check.links.size());
  check.Links(summary->lines);
}

}  // namespace folio
