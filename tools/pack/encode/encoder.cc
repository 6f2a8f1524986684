// The document text pipeline: input conversion, markup expansion and the limit checks.
#include "encode/encoder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "document/cp437.h"
#include "encode/markup.h"
#include "encode/reflow.h"
#include "encode/typography.h"
#include "encode/unicode.h"

namespace folio {
namespace {

// Conversion errors beyond this many are summed up in one line: a file in the wrong
// encoding would otherwise produce one error per character.
constexpr int kMaxConversionErrors = 50;
constexpr char32_t kFormFeed = 0x0C;

// The control characters that mean markup in a document and are written as themselves.
bool IsPassThrough(char32_t u) {
  return u < 32 && (IsStyleCode(static_cast<uint8_t>(u)) || u == kTab || u == kLinkMarker);
}

std::string Hex(char32_t u) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(u));
  return buf;
}

void Add(std::vector<Diagnostic>* diags, Diagnostic::Severity severity, SourcePos pos,
         std::string message) {
  diags->push_back({severity, pos, std::move(message)});
}

}  // namespace

const char* MarkupByteName(uint8_t c) {
  switch (c) {
    case kUnderlineOn:
      return "the underline-on code";
    case kUnderlineOff:
      return "the underline-off code";
    case kBoldOff:
      return "the bold-off code";
    case kBoldOn:
      return "the bold-on code";
    case kTab:
      return "the TAB";
    case kLinkMarker:
      return "the link marker";
    case kItalicOn:
      return "the italic-on code";
    case kItalicOff:
      return "the italic-off code";
    default:
      return nullptr;
  }
}

std::string QuotedCharacter(char32_t u) {
  std::string s = "'";
  AppendUtf8(u, &s);
  return s + "' (" + Hex(u) + ")";
}

std::string FormatDiagnostic(std::string_view file, const Diagnostic& d) {
  std::string s(file);
  if (d.pos.line > 0) s += ':' + std::to_string(d.pos.line) + ':' + std::to_string(d.pos.column);
  s += ": ";
  s += d.severity == Diagnostic::Severity::kError ? "error: " : "warning: ";
  // Line 0 is the --title text: the message says so, as the file's name does not.
  if (d.pos.line == 0 && d.message.find("--title") == std::string::npos) s += "--title: ";
  return s + d.message;
}

bool EncodeResult::ok() const { return ErrorCount() == 0; }

int EncodeResult::ErrorCount() const {
  return static_cast<int>(std::count_if(diagnostics.begin(), diagnostics.end(), [](auto& d) {
    return d.severity == Diagnostic::Severity::kError;
  }));
}

namespace {

// Converts the characters of a UTF-8 text one by one into code page 437 and keeps the
// tallies its warnings need.
struct Converter {
  SourcedText* out;
  std::vector<Diagnostic>* diags;
  TextChanges* changes;
  const PageLayout* page = nullptr;  // an extended document's characters
  int errors = 0;
  std::array<bool, 256> warned{};
  struct Use {
    int count = 0;
    SourcePos first;
  };
  std::array<Use, kTypographyKinds> typography{};

  void Error(SourcePos pos, std::string message, Diagnostic::Kind kind = Diagnostic::Kind::kOther,
             char32_t character = 0) {
    if (++errors <= kMaxConversionErrors) {
      diags->push_back({Diagnostic::Severity::kError, pos, std::move(message), kind, character});
    } else if (errors == kMaxConversionErrors + 1) {
      Add(diags, Diagnostic::Severity::kError, pos,
          "too many conversion errors; the rest are not reported");
    }
  }

  // One character that is not a line end; `inTitle` when it stands in a title line.
  void Character(char32_t u, SourcePos pos, bool inTitle) {
    if (u < 0x20 || u == 0x7F) {
      if (!IsPassThrough(u)) {
        std::string message = "control character " + Hex(u) + " has no meaning in a document";
        if (u != 0) message += "; to show its glyph, write " + QuotedCharacter(Cp437ToUnicode(u));
        Error(pos, message, Diagnostic::Kind::kControl, u);
        return;
      }
      pos.tabStop = u == kTab;
      out->Append(static_cast<uint8_t>(u), pos);
      return;
    }
    if (page && u >= 0x80) {
      // An extended document writes each character as its own byte or pair of bytes.
      auto it = page->bytes.find(u);
      if (it == page->bytes.end()) {
        Error(pos, "control character " + Hex(u) + " has no meaning in a document",
              Diagnostic::Kind::kControl, u);
        return;
      }
      for (char b : it->second) out->Append(static_cast<uint8_t>(b), pos);
      return;
    }
    int c = UnicodeToCp437(u);
    if (c < 0) {
      if (const Transliteration* t = Transliterate(u)) {
        Use& use = typography[static_cast<int>(t->kind)];
        if (use.count++ == 0) use.first = pos;
        ++changes->transliterated;
        for (char b : t->text) out->Append(static_cast<uint8_t>(b), pos);
      } else {
        Error(pos, QuotedCharacter(u) + " has no code page 437 form", Diagnostic::Kind::kNoGlyph,
              u);
      }
      return;
    }
    if (c == kCR) {
      Error(pos, QuotedCharacter(u) + " is the glyph of byte 13, the line end, and cannot be shown",
            Diagnostic::Kind::kNoGlyph, u);
      return;
    }
    const char* name = MarkupByteName(static_cast<uint8_t>(c));
    if (name && !inTitle && !warned[c]) {
      warned[c] = true;
      diags->push_back({Diagnostic::Severity::kWarning, pos,
                        QuotedCharacter(u) + " is byte " + std::to_string(c) + ", " + name +
                            ": in the text it acts as markup and shows no glyph (further ones "
                            "not reported)",
                        Diagnostic::Kind::kMarkupGlyph, u});
    }
    out->Append(static_cast<uint8_t>(c), pos);
  }

  // One warning for each kind of typography written with other characters; those of
  // --title (line 0) have no place to point at.
  void ReportTypography() {
    for (int k = 0; k < kTypographyKinds; ++k) {
      const Use& use = typography[k];
      if (use.count == 0) continue;
      const char* where = use.first.line == 0 ? " in --title)"
                          : use.count == 1    ? " in all)"
                                              : " in all, the first here)";
      Add(diags, Diagnostic::Severity::kWarning, use.first,
          std::string(TypographyDescription(static_cast<Typography>(k))) + " (" +
              std::to_string(use.count) + where);
    }
  }
};

}  // namespace

void ConvertInput(std::string_view input, const EncodeOptions& options, SourcedText* out,
                  std::vector<Diagnostic>* diags, TextChanges* changes) {
  int line = 1;
  int column = 1;
  size_t i = 0;
  bool cp437 = options.cp437;
  if (!cp437 && input.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  Converter conv{out, diags, changes, options.page};
  out->bytes.reserve(out->bytes.size() + input.size() + 1);
  bool hasTitle = false;
  SourcePos firstFormFeed;
  auto atLineEnd = [&](size_t k) {
    return k >= input.size() || input[k] == '\r' || input[k] == '\n';
  };
  while (i < input.size()) {
    SourcePos pos{line, column};
    auto b = static_cast<uint8_t>(input[i]);
    if (b == '\r' || b == '\n') {
      out->Append(kCR, pos);
      i += (b == '\r' && i + 1 < input.size() && input[i + 1] == '\n') ? 2 : 1;
      ++line;
      column = 1;
      continue;
    }
    ++column;
    if (out->bytes.empty()) hasTitle = (options.markup || cp437) && IsTitleMarker(b);
    if (cp437) {
      out->Append(b, pos);
      ++i;
      continue;
    }
    char32_t u;
    if (!DecodeUtf8(input, &i, &u)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "0x%02X", b);
      conv.Error(pos,
                 std::string("invalid UTF-8 (byte ") + buf +
                     "); convert the file to UTF-8, or give --cp437 for code page 437 text",
                 Diagnostic::Kind::kInvalidUtf8, b);
      continue;
    }
    if (u == kFormFeed) {
      // The block has no page breaks: the form feed ends its line and makes an empty one.
      if (changes->formFeeds++ == 0) firstFormFeed = pos;
      if (!out->bytes.empty() && out->bytes.back() != static_cast<char>(kCR)) out->Append(kCR, pos);
      if (!atLineEnd(i)) out->Append(kCR, pos);
      continue;
    }
    conv.Character(u, pos, hasTitle && line == 1);
  }
  if (out->bytes.empty() || out->bytes.back() != static_cast<char>(kCR)) {
    out->Append(kCR, {line, column});
  }
  out->source.ShrinkToFit();  // grown without knowing how many runs the text makes
  conv.ReportTypography();
  if (changes->formFeeds > 0) {
    Add(diags, Diagnostic::Severity::kWarning, firstFormFeed,
        std::to_string(changes->formFeeds) +
            (changes->formFeeds == 1 ? " form feed" : " form feeds") +
            " written as an empty line: a reader has no page breaks");
  }
}

void ConvertTitle(std::string_view title, bool markup, SourcedText* out,
                  std::vector<Diagnostic>* diags, TextChanges* changes, const PageLayout* page) {
  constexpr SourcePos kCommandLine{0, 0};
  Converter conv{out, diags, changes, page};
  for (size_t i = 0; i < title.size();) {
    char32_t u;
    if (!DecodeUtf8(title, &i, &u)) {
      conv.Error(kCommandLine, "--title is not valid UTF-8");
      return;
    }
    if (u == '\r' || u == '\n') {
      conv.Error(kCommandLine, "--title is one line: it holds a line end");
      return;
    }
    // The markup reads the title line too: its braces are written doubled.
    if (markup && (u == '{' || u == '}')) out->Append(static_cast<uint8_t>(u), kCommandLine);
    conv.Character(u, kCommandLine, true);
  }
  conv.ReportTypography();
}

Allow ApplyTitle(const EncodeOptions& options, const SourcedText* title, SourcedText* text,
                 std::vector<Diagnostic>* diags) {
  Allow allow = options.allow.value_or(Allow::kFile);
  std::string& s = text->bytes;
  bool ownFormat = options.markup || options.cp437;
  SourcedText titled;
  if (ownFormat && IsTitleMarker(static_cast<uint8_t>(s[0]))) {
    size_t cr = s.find(static_cast<char>(kCR));
    SourcePos at = text->source[0];
    Allow marked = s[0] == 'f' ? Allow::kFile : s[0] == 'p' ? Allow::kPrint : Allow::kNone;
    if (options.allow && *options.allow != marked) {
      Add(diags, Diagnostic::Severity::kWarning, at,
          std::string("--allow replaces the title line's marker '") + s[0] + "' with '" +
              AllowMarker(allow) + "'");
    } else {
      allow = marked;
    }
    if (!title) {
      s[0] = AllowMarker(allow);
      return allow;
    }
    Add(diags, Diagnostic::Severity::kWarning, at, "--title replaces the title of the title line");
    titled.Append(static_cast<uint8_t>(AllowMarker(allow)), at);
    titled.AppendFrom(*title);
    titled.AppendFrom(*text, cr);
    *text = std::move(titled);
    return allow;
  }
  // A title line of our own, or an empty one that keeps a first character such as the 'f'
  // of "fakeroot" from being read as a title marker.
  if (!title && (ownFormat || !IsTitleMarker(static_cast<uint8_t>(s[0])))) return allow;
  constexpr SourcePos kCommandLine{0, 0};
  titled.Append(static_cast<uint8_t>(AllowMarker(allow)), kCommandLine);
  if (title) titled.AppendFrom(*title);
  titled.Append(kCR, kCommandLine);
  titled.AppendFrom(*text);
  *text = std::move(titled);
  return allow;
}

namespace {

// Wrapping gives the lines after a wrapped one new numbers, which a link written as a
// number does not follow (a link to an anchor does).
void WarnAboutNumberedLinks(const SourcedText& text, bool markup, std::vector<Diagnostic>* diags) {
  const std::string& s = text.bytes;
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != static_cast<char>(kLinkMarker) || !IsDigit(static_cast<uint8_t>(s[i + 1])))
      continue;
    Add(diags, Diagnostic::Severity::kWarning, text.source[i],
        std::string("lines were wrapped, so the lines after them have new numbers and a link "
                    "written as a number may lead elsewhere: ") +
            (markup ? "link to an anchor, {#name}, or give --no-wrap"
                    : "give --no-wrap and fit the lines yourself"));
    return;
  }
}

}  // namespace

namespace {

// The lead bytes of an extended document's two-column characters (none for a classic one).
std::array<bool, 256> LeadBytes(const PageLayout* page) {
  std::array<bool, 256> leads{};
  for (int i = 0; page && i < page->leads; ++i) leads[FreeByte(i)] = true;
  return leads;
}

// The markup laid out (or the text as it is), then moved to tab stops and wrapped; the
// anchors follow each pass. Each pass's input is freed as soon as it is done with.
void Reflow(SourcedText converted, const EncodeOptions& options, MarkupLayout* layout,
            EncodeResult* result, TextChanges* changes) {
  if (options.markup) {
    LayOutMarkup(converted, layout, &result->diagnostics);
    converted.Free();
    layout->text.ShrinkToFit();  // room for the tags' bytes, and runs grown by doubling
  } else {
    layout->text = std::move(converted);
  }
  Places where(layout->Places());
  auto replace = [layout](SourcedText* next) {
    layout->text.Free();
    layout->text = std::move(*next);
  };
  SourcedText moved;
  changes->tabs = ExpandTabs(layout->text, &moved, &where);
  replace(&moved);
  if (options.wrap) {
    const std::array<bool, 256> leads = LeadBytes(options.page);
    changes->wrapped = WrapLines(layout->text, &moved, &where, options.page ? &leads : nullptr);
    replace(&moved);
    if (changes->wrapped > 0)
      WarnAboutNumberedLinks(layout->text, options.markup, &result->diagnostics);
  }
}

// The text pipeline for one form of document: classic, or extended with `options.page`.
// `owner`, when given, holds `input` and is freed once it is converted.
EncodeResult EncodeAs(std::string_view input, const EncodeOptions& options,
                      std::string* owner = nullptr) {
  EncodeResult result;
  TextChanges changes;
  SourcedText converted;
  ConvertInput(input, options, &converted, &result.diagnostics, &changes);
  if (owner) std::string().swap(*owner);
  SourcedText title;
  bool titled = !options.title.empty();
  if (titled)
    ConvertTitle(options.title, options.markup, &title, &result.diagnostics, &changes,
                 options.page);
  result.allow = ApplyTitle(options, titled ? &title : nullptr, &converted, &result.diagnostics);
  // Tab stops, then wrapping; the anchors are resolved on the final lines, so that links
  // lead to the lines the reader shows.
  MarkupLayout layout;
  Reflow(std::move(converted), options, &layout, &result, &changes);
  SourcedText finalText;
  ResolveLinks(layout, &finalText, &result.diagnostics);
  layout.text.Free();
  ValidateText(finalText, &result.diagnostics, &result.summary, options.page != nullptr);
  result.summary.changes = changes;
  result.text = std::move(finalText.bytes);
  return result;
}

// The characters of an extended document laid out in its code page.
bool LayOut(const CellText& cells, PageLayout* layout, std::vector<Diagnostic>* diags) {
  std::vector<PageChar> chars;
  for (const auto& [u, width] : cells.characters) chars.push_back(DescribeChar(u, width));
  std::string err;
  if (LayOutPage(chars, layout, &err)) return true;
  diags->push_back({Diagnostic::Severity::kError, {1, 1}, err});
  return false;
}

// "3 characters outside code page 437, more than 6998 lines": why a document is extended.
std::string WhyExtended(int outside, const DocumentSummary& s) {
  std::string why;
  auto add = [&why](const std::string& part) { why += (why.empty() ? "" : ", ") + part; };
  if (outside > 0)
    add(std::to_string(outside) + (outside == 1 ? " character" : " characters") +
        " outside code page 437");
  if (s.characters > kMaxChars) add("more than " + std::to_string(kMaxChars) + " characters");
  if (s.lines > kMaxLines) add("more than " + std::to_string(kMaxLines) + " lines");
  return why;
}

// The extended form of a document that is not classic; `nfc` is its text in NFC.
EncodeResult EncodeExtended(std::string nfc, const EncodeOptions& options) {
  EncodeResult result;
  CellText cells, title;
  std::vector<Diagnostic> diags;
  PrepareCellText(nfc, 1, &cells, &diags);
  std::string().swap(nfc);
  PrepareCellText(NormalizeNfc(options.title), 0, &title, &diags);
  cells.characters.insert(title.characters.begin(), title.characters.end());
  auto layout = std::make_shared<PageLayout>();
  if (!LayOut(cells, layout.get(), &diags)) {
    result.diagnostics = std::move(diags);
    return result;
  }
  EncodeOptions o = options;
  o.title = title.text;
  o.page = layout.get();
  result = EncodeAs(cells.text, o, &cells.text);
  result.diagnostics.insert(result.diagnostics.end(), diags.begin(), diags.end());
  result.page = layout;
  // A two-column character is two bytes of the text but one character.
  const std::array<bool, 256> leads = LeadBytes(layout.get());
  for (size_t i = 0; i < result.text.size(); ++i) {
    if (leads[static_cast<uint8_t>(result.text[i])]) {
      --result.summary.characters;
      ++i;
    }
  }
  result.summary.extended = true;
  result.summary.why = WhyExtended(cells.outside437 + title.outside437, result.summary);
  return result;
}

// The classic form of `nfc` into `*result`, unless it makes an extended document (then
// false). A text of more line ends than a classic document has lines makes one without
// trying: each LF becomes a line end, and no pass after the conversion takes one away.
bool EncodeClassic(const std::string& nfc, const EncodeOptions& options, EncodeResult* result) {
  if (!options.classic && std::count(nfc.begin(), nfc.end(), '\n') > kMaxLines + 1) return false;
  EncodeResult classic = EncodeAs(nfc, options);
  const DocumentSummary& s = classic.summary;
  const bool fits = s.characters <= kMaxChars && s.lines <= kMaxLines;
  const bool only437 =
      s.changes.transliterated == 0 &&
      std::none_of(classic.diagnostics.begin(), classic.diagnostics.end(),
                   [](const Diagnostic& d) { return d.kind == Diagnostic::Kind::kNoGlyph; });
  if (!options.classic && !(fits && only437)) return false;
  *result = std::move(classic);
  return true;
}

}  // namespace

EncodeResult EncodeDocument(std::string_view input, const EncodeOptions& options,
                            std::string* owner) {
  EncodeResult result;
  if (options.cp437 || options.page) {
    result = EncodeAs(input, options, owner);
  } else {
    // A document that code page 437 and the classic limits hold is packed as it always
    // was; any other becomes an extended one.
    std::string nfc = NormalizeNfc(input);
    if (owner) std::string().swap(*owner);
    EncodeOptions o = options;
    o.title = NormalizeNfc(options.title);
    if (!EncodeClassic(nfc, o, &result)) result = EncodeExtended(std::move(nfc), o);
  }
  std::stable_sort(result.diagnostics.begin(), result.diagnostics.end(),
                   [](const Diagnostic& a, const Diagnostic& b) {
                     return a.pos.line != b.pos.line ? a.pos.line < b.pos.line
                                                     : a.pos.column < b.pos.column;
                   });
  return result;
}

std::optional<Allow> ParseAllow(std::string_view s) {
  if (s == "none") return Allow::kNone;
  if (s == "print") return Allow::kPrint;
  if (s == "file") return Allow::kFile;
  return std::nullopt;
}

bool ParseColours(std::string_view s, BlockColours* colours, std::string* err) {
  uint8_t values[3];
  size_t i = 0;
  for (int n = 0; n < 3; ++n) {
    int digits = 0;
    unsigned v = 0;
    while (i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])) && digits < 3) {
      char c = s[i++];
      v = v * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
      ++digits;
    }
    bool separatorOk = n < 2 ? (i < s.size() && s[i] == ',') : i == s.size();
    if (digits == 0 || digits > 2 || !separatorOk) {
      *err =
          "colours must be three hex attributes TT,HH,SS (text, highlight, status), "
          "such as 07,09,71";
      return false;
    }
    values[n] = static_cast<uint8_t>(v);
    ++i;
  }
  colours->text = values[0];
  colours->highlight = values[1];
  colours->status = values[2];
  return true;
}

}  // namespace folio
