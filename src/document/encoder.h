// The text pipeline that turns a document source into the text of a document block: line
// ends, UTF-8 to code page 437, the readable markup, and the checks of the block's limits.
// folio-pack and the build's block generator share it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/block.h"

namespace folio {

/// Where a character of the document came from: 1-based line and column of the input file.
/// Columns count characters (UTF-8 sequences, or bytes for code page 437 input); a TAB is
/// one column here.
struct SourcePos {
  int line = 1;
  int column = 1;
};

struct Diagnostic {
  enum class Severity { kError, kWarning };
  Severity severity = Severity::kError;
  SourcePos pos;
  std::string message;
};

/// "FILE:LINE:COL: error: MESSAGE" (or "warning:").
std::string FormatDiagnostic(std::string_view file, const Diagnostic& d);

/// Document text in code page 437 with CR line ends, and the input position of every byte.
struct SourcedText {
  std::string bytes;
  std::vector<SourcePos> source;  ///< source[i] is where bytes[i] came from

  void Append(uint8_t c, SourcePos pos) {
    bytes.push_back(static_cast<char>(c));
    source.push_back(pos);
  }
};

struct EncodeOptions {
  bool cp437 = false;   ///< the input bytes are code page 437 as they stand, not UTF-8
  bool markup = false;  ///< the input uses the readable markup ({b}, {link name}, ...)
};

/// What a valid document holds, as the reader will count it.
struct DocumentSummary {
  int characters = 0;  ///< DocText characters, final CR included
  int lines = 0;       ///< lines after the title line
  int picks = 0;       ///< menu picks: the first nine links in lines 1..99
  int links = 0;       ///< links in the body
};

struct EncodeResult {
  std::string text;                     ///< the block's DocText, CR line ends, ending with a CR
  std::vector<Diagnostic> diagnostics;  ///< in input order
  DocumentSummary summary;

  bool ok() const;  ///< no errors (warnings allowed)
  int ErrorCount() const;
};

/// Converts, expands and checks a document source. The text is only usable when ok().
EncodeResult EncodeDocument(std::string_view input, const EncodeOptions& options);

/// The steps of EncodeDocument, in order.
///
/// Normalises line ends (LF, CR LF and CR all become one CR; a final CR is added when
/// missing) and converts UTF-8 to code page 437 unless `cp437`. In UTF-8 input the control
/// characters 3, 4, 5, 6, 9, 15, 16 and 17 pass through as themselves; the other control
/// characters (U+0000..U+001F but for these and the line ends, U+007F) are errors, since a
/// glyph is written as its own Unicode character. A glyph stands for its byte even when
/// that byte is markup ('♥' is byte 3): in the title it shows, elsewhere it acts as markup,
/// with one warning for each such glyph. The glyph of byte 13 ('♪') cannot be shown and is
/// an error. A byte-order mark at the start is dropped.
void ConvertInput(std::string_view input, bool cp437, SourcedText* out,
                  std::vector<Diagnostic>* diags);
/// Checks the limits a reader relies on and counts the summary; warns about links that
/// lead nowhere.
void ValidateText(const SourcedText& text, std::vector<Diagnostic>* diags,
                  DocumentSummary* summary);

/// Parses "TT,HH,SS", the text, highlight and status attributes in hex (1 or 2 digits each).
bool ParseColours(std::string_view s, BlockColours* colours, std::string* err);

}  // namespace folio
