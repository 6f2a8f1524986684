// The document text pipeline: input conversion, markup expansion and the limit checks.
#include "document/encoder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "document/cp437.h"
#include "document/markup.h"

namespace folio {
namespace {

// Conversion errors beyond this many are summed up in one line: a file in the wrong
// encoding would otherwise produce one error per character.
constexpr int kMaxConversionErrors = 50;
constexpr int kScreenColumns = 80;
constexpr int kLinkDigits = 5;  // the reader reads at most five digits of a link

bool IsTitleMarker(uint8_t c) { return c == '#' || c == 'f' || c == 'p'; }

// The control characters that mean markup in a document and are written as themselves.
bool IsPassThrough(char32_t u) {
  // CR and LF need no place here, because ConvertInput turns line ends into kCR before it decodes
  // a character.
  return u == 3 || u == 4 || u == 5 || u == 6 || u == 9 || u == 15 || u == 16 || u == 17;
}

// What a markup byte does in the text, for the warning about a glyph that becomes one.
const char* MarkupName(uint8_t c) {
  // Null means the byte shows its glyph as usual. Byte 13 has no case because ConvertInput rejects
  // its glyph before asking for a name.
  switch (c) {
    case 3:
      return "the underline-on code";
    case 4:
      return "the underline-off code";
    case 5:
      return "the bold-off code";
    case 6:
      return "the bold-on code";
    case 9:
      return "the TAB";
    case 15:
      return "the link marker";
    case 16:
      return "the italic-on code";
    case 17:
      return "the italic-off code";
    default:
      return nullptr;
  }
}

std::string Hex(char32_t u) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(u));
  return buf;
}

// "'é' (U+00E9)"
std::string Quoted(char32_t u) {
  std::string s = "'";
  AppendUtf8(u, &s);
  return s + "' (" + Hex(u) + ")";
}

void Add(std::vector<Diagnostic>* diags, Diagnostic::Severity severity, SourcePos pos,
         std::string message) {
  diags->push_back({severity, pos, std::move(message)});
}

}  // namespace

std::string FormatDiagnostic(std::string_view file, const Diagnostic& d) {
  std::string s(file);
  s += ':' + std::to_string(d.pos.line) + ':' + std::to_string(d.pos.column) + ": ";
  s += d.severity == Diagnostic::Severity::kError ? "error: " : "warning: ";
  return s + d.message;
}

bool EncodeResult::ok() const { return ErrorCount() == 0; }

// Warnings do not count, so a result that has only warnings is still ok().
int EncodeResult::ErrorCount() const {
  return static_cast<int>(std::count_if(diagnostics.begin(), diagnostics.end(), [](auto& d) {
    return d.severity == Diagnostic::Severity::kError;
  }));
}

void ConvertInput(std::string_view input, bool cp437, SourcedText* out,
                  std::vector<Diagnostic>* diags) {
  using S = Diagnostic::Severity;
  int line = 1;
  int column = 1;
  size_t i = 0;
  // A byte order mark is dropped without moving the column. With cp437 set, the same three bytes
  // are ordinary characters and stay.
  if (!cp437 && input.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  int errors = 0;
  auto error = [&](SourcePos pos, std::string message) {
    // The first 50 errors are added one by one, the 51st adds the closing line, and later ones
    // only raise the count.
    if (++errors <= kMaxConversionErrors) {
      Add(diags, S::kError, pos, std::move(message));
    } else if (errors == kMaxConversionErrors + 1) {
      Add(diags, S::kError, pos, "too many conversion errors; the rest are not reported");
    }
  };
  std::array<bool, 256> warned{};
  bool has_title = false;
  while (i < input.size()) {
    SourcePos pos{line, column};
    auto b = static_cast<uint8_t>(input[i]);
    // CR LF, a lone CR and a lone LF each become one kCR. This comes before the cp437 branch, so
    // both kinds of input get the same line ends.
    if (b == '\r' || b == '\n') {
      out->Append(kCR, pos);
      i += (b == '\r' && i + 1 < input.size() && input[i + 1] == '\n') ? 2 : 1;
      ++line;
      column = 1;
      continue;
    }
    // Columns count characters in UTF-8 input and bytes in cp437 input. pos was taken before this
    // step, so it still names the current character.
    ++column;
    // Tested until something has been appended, so if the first character is rejected, the next
    // one decides. The markers are ASCII, so a UTF-8 lead byte cannot match one.
    if (out->bytes.empty()) has_title = IsTitleMarker(b);
    if (cp437) {
      out->Append(b, pos);
      ++i;
      continue;
    }
    char32_t u;
    // DecodeUtf8 moves i forward on failure too, by one byte, so the loop still advances and the
    // next byte gets its own try.
    if (!DecodeUtf8(input, &i, &u)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "0x%02X", b);
      error(pos, std::string("invalid UTF-8 (byte ") + buf +
                     "); convert the file to UTF-8, or give --cp437 for code page 437 text");
      continue;
    }
    int c;
    if (u < 0x20 || u == 0x7F) {
      if (!IsPassThrough(u)) {
        std::string message = "control character " + Hex(u) + " has no meaning in a document";
        // U+0000 gets no such hint, since byte 0 is drawn as a blank.
        if (u != 0) message += "; to show its glyph, write " + Quoted(Cp437ToUnicode(u));
        error(pos, message);
        continue;
      }
      c = static_cast<int>(u);
    } else {
      c = UnicodeToCp437(u);
      // This test must come before c is used as an index into warned.
      if (c < 0) {
        error(pos, Quoted(u) + " has no code page 437 form");
        continue;
      }
      // '♪' (U+266A), for example, maps to byte 13; storing it would split the line there.
      if (c == kCR) {
        error(pos, Quoted(u) + " is the glyph of byte 13, the line end, and cannot be shown");
        continue;
      }
      bool in_title = has_title && line == 1;
      const char* name = MarkupName(static_cast<uint8_t>(c));
      if (name && !in_title && !warned[c]) {
        warned[c] = true;
        Add(diags, S::kWarning, pos,
            Quoted(u) + " is byte " + std::to_string(c) + ", " + name +
                ": in the text it acts as markup and shows no glyph (further ones not reported)");
      }
    }
    out->Append(static_cast<uint8_t>(c), pos);
  }
  // Empty input therefore becomes a single CR, and text that already ends with a line end gets no
  // second one.
  if (out->bytes.empty() || out->bytes.back() != static_cast<char>(kCR)) {
    out->Append(kCR, {line, column});
  }
}

void ValidateText(const SourcedText& text, std::vector<Diagnostic>* diags,
                  DocumentSummary* summary) {
  using S = Diagnostic::Severity;
  const std::string& s = text.bytes;
  auto at = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  // An index past the end gives the position of the last character. The subtraction would wrap
  // around on an empty source, hence the early return for empty text.
  auto pos = [&](size_t i) { return text.source[std::min(i, text.source.size() - 1)]; };
  *summary = {};
  summary->characters = static_cast<int>(s.size());
  if (s.empty()) return;  // ConvertInput always ends the text with a CR

  // Index kMaxChars is the 30000th character, the first one that does not fit.
  if (s.size() > static_cast<size_t>(kMaxChars)) {
    Add(diags, S::kError, pos(kMaxChars),
        "the document is " + std::to_string(s.size()) + " characters long; at most " +
            std::to_string(kMaxChars) + " fit (the limit is passed here)");
  }

  size_t text_start = 0;  // 0-based index of line 1
  if (IsTitleMarker(at(0))) {
    size_t cr = s.find(static_cast<char>(kCR));
    int width = 0;
    size_t over = std::string::npos;
    // Starts at 1 because the marker takes no column. Style codes count one column each here,
    // whereas in the body they count none.
    for (size_t i = 1; i < cr; ++i) {
      width += at(i) == kTab ? 8 : 1;
      if (width > kScreenColumns && over == std::string::npos) over = i;
    }
    if (over != std::string::npos) {
      Add(diags, S::kError, pos(over),
          "the title is " + std::to_string(width) + " columns wide; at most 80 fit");
    }
    text_start = cr + 1;
  }

  // Lines, widths and links of the body, counted as the reader's index and page display do.
  int line = 1;
  int width = 0;
  bool tabbed = false;
  size_t over = std::string::npos;
  struct Link {
    size_t at;
    int digits;
    long value;
  };
  std::vector<Link> links;
  for (size_t i = text_start; i < s.size(); ++i) {
    uint8_t c = at(i);
    if (c == kCR) {
      // Widths are checked only at a CR, so the last line relies on the text's final one. Each
      // line gets at most one error, placed at its first character past column 80 but giving the
      // full width.
      if (over != std::string::npos) {
        Add(diags, S::kError, pos(over),
            "line is " + std::to_string(width) + " columns wide; at most 80 fit" +
                (tabbed ? " (a TAB counts 8)" : ""));
      }
      ++line;
      if (line == kMaxLines + 1 && i + 1 < s.size()) {
        Add(diags, S::kError, pos(i + 1),
            "more than " + std::to_string(kMaxLines) + " lines after the title line");
      }
      width = 0;
      tabbed = false;
      over = std::string::npos;
      continue;
    }
    if (c == kLinkMarker) {
      Link link{i, 0, 0};
      // The marker and these digits add nothing to the width. A style code after the marker ends
      // the run, and digits behind it count as visible columns, in step with PassLink.
      while (i + 1 < s.size() && IsDigit(at(i + 1))) {
        ++i;
        // Marker plus "123456" gives digits 6 and value 12345, so value cannot exceed 99999.
        if (++link.digits <= kLinkDigits) link.value = link.value * 10 + (at(i) - '0');
      }
      // The same limits as BuildLineIndex: nine picks, all within the first 99 lines.
      if (line < 100 && summary->picks < 9) ++summary->picks;
      links.push_back(link);
      continue;
    }
    if (IsStyleCode(c)) continue;
    if (c == kTab) tabbed = true;
    width += c == kTab ? 8 : 1;
    if (width > kScreenColumns && over == std::string::npos) over = i;
  }
  // Each CR has moved line on by one, so "a", CR, "b", CR leaves it at 3 and the last line is 2.
  int last_line = line - 1;
  summary->lines = last_line;
  summary->links = static_cast<int>(links.size());

  // Links wait until now because one may point forward, and last_line is known only after the
  // whole body is read.
  for (const Link& link : links) {
    if (link.digits == 0) {
      Add(diags, S::kWarning, pos(link.at),
          "link without a line number: its digits must follow the link marker directly");
      continue;
    }
    // No continue here: the five-digit value is still checked below, so one link can get two
    // warnings.
    if (link.digits > kLinkDigits) {
      Add(diags, S::kWarning, pos(link.at),
          "link with " + std::to_string(link.digits) +
              " digits: the reader reads only the first five, line " + std::to_string(link.value));
    }
    if (link.value == 0) {
      Add(diags, S::kWarning, pos(link.at), "link to line 0, which does not exist");
    } else if (link.value > last_line) {
      Add(diags, S::kWarning, pos(link.at),
          "link to line " + std::to_string(link.value) + ", but the document has only " +
              std::to_string(last_line) + (last_line == 1 ? " line" : " lines"));
    }
  }
}

EncodeResult EncodeDocument(std::string_view input, const EncodeOptions& options) {
  EncodeResult result;
  SourcedText converted;
  ConvertInput(input, options.cp437, &converted, &result.diagnostics);
  SourcedText expanded;
  const SourcedText* text = &converted;
  if (options.markup) {
    ExpandMarkup(converted, &expanded, &result.diagnostics);
    text = &expanded;
  }
  // The limits apply to the text after markup expansion, which is what gets stored.
  ValidateText(*text, &result.diagnostics, &result.summary);
  // Each stage appended its own messages, so they are merged by source position here. The stable
  // sort keeps stage order where positions are equal.
  std::stable_sort(result.diagnostics.begin(), result.diagnostics.end(),
                   [](const Diagnostic& a, const Diagnostic& b) {
                     return a.pos.line != b.pos.line ? a.pos.line < b.pos.line
                                                     : a.pos.column < b.pos.column;
                   });
  // The text is filled in even when there are errors, so callers must check ok() before using it.
  result.text = text->bytes;
  return result;
}

bool ParseColours(std::string_view s, BlockColours* colours, std::string* err) {
  uint8_t values[3];
  size_t i = 0;
  for (int n = 0; n < 3; ++n) {
    int digits = 0;
    unsigned v = 0;
    // A third digit is read only so that the length check below can reject it.
    while (i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])) && digits < 3) {
      char c = s[i++];
      // Setting bit 0x20 makes a letter lower case: 'B' becomes 'b', which gives 1 + 10 = 11.
      v = v * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
      ++digits;
    }
    // The first two values need a comma after them and the third must end the string, so trailing
    // characters are an error.
    bool separator_ok = n < 2 ? (i < s.size() && s[i] == ',') : i == s.size();
    if (digits == 0 || digits > 2 || !separator_ok) {
      *err =
          "colours must be three hex attributes TT,HH,SS (text, highlight, status), "
          "such as 07,09,71";
      return false;
    }
    values[n] = static_cast<uint8_t>(v);
    ++i;
  }
  // Assigned only once all three values have parsed, so a failure leaves colours unchanged.
  colours->text = values[0];
  colours->highlight = values[1];
  colours->status = values[2];
  return true;
}

}  // namespace folio
