// The text pipeline that turns a document source into the text of a document block: line
// ends, UTF-8 to code page 437, the readable markup, and the checks of the block's limits.
// folio-pack and the build's block generator share it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/block.h"
#include "encode/code_page.h"
#include "encode/source_map.h"

namespace folio {

struct Diagnostic {
  enum class Severity { kError, kWarning };
  /// What the diagnostic is about, so that a caller reading another kind of input (Markdown)
  /// can word or weigh it for that input without reading the message.
  enum class Kind {
    kOther,
    kInvalidUtf8,  ///< a byte that starts no UTF-8 character; `character` is the byte
    kControl,      ///< a control character with no meaning in a document
    kNoGlyph,      ///< a character the reader has no glyph for (the line end's glyph too)
    kMarkupGlyph,  ///< a glyph whose code page 437 byte is markup: it acts as markup
  };
  Severity severity = Severity::kError;
  SourcePos pos;
  std::string message;
  Kind kind = Kind::kOther;
  char32_t character = 0;  ///< the character the diagnostic is about (not kOther)
};

/// "'é' (U+00E9)": a character as diagnostics name it.
std::string QuotedCharacter(char32_t u);
/// What a markup byte does in the text ("the underline-on code"); null for other bytes.
const char* MarkupByteName(uint8_t c);

/// "FILE:LINE:COL: error: MESSAGE" (or "warning:"); "FILE: error: --title: MESSAGE" for
/// line 0, the --title text (without "--title: " when the message names it).
std::string FormatDiagnostic(std::string_view file, const Diagnostic& d);

/// Document text in code page 437 with CR line ends, and the input position of every byte.
struct SourcedText {
  std::string bytes;
  SourceMap source;  ///< source[i] is where bytes[i] came from

  void Append(uint8_t c, SourcePos pos) {
    bytes.push_back(static_cast<char>(c));
    source.push_back(pos);
  }
  /// Appends the bytes of `t` from index `from` on, with their positions.
  void AppendFrom(const SourcedText& t, size_t from = 0) {
    for (size_t i = from; i < t.bytes.size(); ++i) source.push_back(t.source[i]);
    bytes.append(t.bytes, std::min(from, t.bytes.size()));
  }
  /// Room for a pass's output that is about `in` again, a little longer.
  void ReserveLike(const SourcedText& in) {
    bytes.reserve(in.bytes.size() + in.bytes.size() / 16);
    source.ReserveLike(in.source);
  }
  void ShrinkToFit() {
    bytes.shrink_to_fit();
    source.ShrinkToFit();
  }
  /// Gives back the memory (a string assigned an empty one keeps its buffer).
  void Free() {
    std::string().swap(bytes);
    source = {};
  }
};

struct EncodeOptions {
  bool cp437 = false;   ///< the input bytes are code page 437 as they stand, not UTF-8
  bool markup = false;  ///< the input uses the readable markup ({b}, {link name}, ...)
  /// The title (UTF-8; empty: none). Plain UTF-8 input has no title line of its own: its
  /// first line is text. Markup and code page 437 input keep theirs, which this replaces
  /// with a warning.
  std::string title;
  /// What the reader may do (default: print or write a file). It makes the title line's
  /// marker, or the block's flags when there is no title line; it replaces the marker of
  /// a markup or code page 437 title line with a warning.
  std::optional<Allow> allow;
  /// Lines wider than 80 columns are wrapped at spaces; when false they are errors.
  bool wrap = true;
  /// Only a classic document: characters outside code page 437 are transliterated or
  /// refused, and the classic limits hold. Otherwise a document that is not classic
  /// becomes an extended one.
  bool classic = false;
  /// Set by EncodeDocument for an extended document: the characters' bytes.
  const PageLayout* page = nullptr;
};

/// What the encoder changed in the text to make it fit the reader.
struct TextChanges {
  int tabs = 0;            ///< TABs expanded to the next tab stop
  int wrapped = 0;         ///< lines wrapped to fit 80 columns
  int transliterated = 0;  ///< typographic characters written with other characters
  int formFeeds = 0;       ///< form feeds written as empty lines
};

/// What a valid document holds, as the reader will count it.
struct DocumentSummary {
  int characters = 0;  ///< DocText characters, final CR included
  int lines = 0;       ///< lines after the title line
  int picks = 0;       ///< menu picks: the first nine links in lines 1..99
  int links = 0;       ///< links in the body
  TextChanges changes;
  bool extended = false;
  std::string why;  ///< what makes the document an extended one
};

struct EncodeResult {
  std::string text;                     ///< the block's DocText, CR line ends, ending with a CR
  std::vector<Diagnostic> diagnostics;  ///< in input order
  DocumentSummary summary;
  Allow allow = Allow::kFile;        ///< the permissions, for the block's flags (MakeBlock)
  std::shared_ptr<PageLayout> page;  ///< an extended document's characters; null: classic

  bool ok() const;  ///< no errors (warnings allowed)
  int ErrorCount() const;
};

/// Converts, expands and checks a document source. The text is only usable when ok().
/// `owner`, when given, holds `input` and is freed as soon as the input is converted.
EncodeResult EncodeDocument(std::string_view input, const EncodeOptions& options,
                            std::string* owner = nullptr);

/// The steps of EncodeDocument, in order: ConvertInput (with ConvertTitle), ApplyTitle,
/// the markup's LayOutMarkup, ExpandTabs and WrapLines (reflow.h), ResolveLinks, and
/// ValidateText.
///
/// ConvertInput normalises line ends (LF, CR LF and CR all become one CR; a final CR is added when
/// missing) and converts UTF-8 to code page 437 unless `options.cp437`. In UTF-8 input the
/// control characters 3, 4, 5, 6, 9, 15, 16 and 17 pass through as themselves (a TAB is
/// marked to move to the next tab stop) and a form feed becomes an empty line; the other control
/// characters (U+0000..U+001F but for these and the line ends, U+007F) are errors, since a glyph is
/// written as its own Unicode character. A glyph stands for its byte even when that byte is markup
/// ('♥' is byte 3): in a title line it shows, elsewhere it acts as markup, with one warning for
/// each such glyph. The glyph of byte 13 ('♪') cannot be shown and is an error. Typography without
/// a glyph is transliterated (Transliterate), with one warning for each kind; any other character
/// without a glyph is an error. A byte-order mark at the start is dropped.
void ConvertInput(std::string_view input, const EncodeOptions& options, SourcedText* out,
                  std::vector<Diagnostic>* diags, TextChanges* changes);
/// Converts the --title text as ConvertInput does a title line (at line 0); braces are
/// doubled for the markup.
void ConvertTitle(std::string_view title, bool markup, SourcedText* out,
                  std::vector<Diagnostic>* diags, TextChanges* changes,
                  const PageLayout* page = nullptr);
/// Gives the text the title line that `options` ask for, with `title` (ConvertTitle's, or
/// null), and returns the permissions. Plain UTF-8 text whose first character is a title
/// marker gets an empty title line, so that the reader does not take its first line for one.
Allow ApplyTitle(const EncodeOptions& options, const SourcedText* title, SourcedText* text,
                 std::vector<Diagnostic>* diags);
/// Checks the limits a reader relies on and counts the summary; warns about links that
/// lead nowhere.
void ValidateText(const SourcedText& text, std::vector<Diagnostic>* diags, DocumentSummary* summary,
                  bool extended = false);

/// Parses "none", "print" or "file".
std::optional<Allow> ParseAllow(std::string_view s);

/// Parses "TT,HH,SS", the text, highlight and status attributes in hex (1 or 2 digits each).
bool ParseColours(std::string_view s, BlockColours* colours, std::string* err);

}  // namespace folio
