// Terminal input to the PC key model: the Alt combinations typed as Esc + key, the key
// sequences of a terminal, and the decoder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "document/code_page.h"
#include "screen/keys.h"
#include "terminal/key_tables.h"

namespace folio {

/// The Alt combination of the character `ch` typed after Esc (Alt-A = 30, Alt-1 = 120,
/// Alt-Esc = 1, Alt-Backspace = 14, ...; shifted characters of the US layout count as their
/// key). False, with `*out` left alone, when the PC keyboard has no Alt code for it.
bool AltKeyFor(uint32_t ch, Key* out);

/// One unit of terminal input: a character, or a known key sequence.
struct RawInput {
  enum Kind : uint8_t { kNone, kChar, kSequence };
  Kind kind = kNone;
  uint32_t value = 0;  ///< the character of kChar
  Key key;             ///< the key of kSequence
};

/// What a unit of input means to the reader.
struct Decoded {
  enum Kind : uint8_t {
    kIgnore,   ///< nothing the PC keyboard could send (an unknown key, a mouse report)
    kKey,      ///< `key`
    kBreak,    ///< Ctrl-C: the break request
    kSuspend,  ///< the terminal's suspend character (Ctrl-Z)
  };
  Kind kind = kIgnore;
  Key key;
};

struct DecodeOptions {
  int suspendChar = -1;  ///< the terminal's suspend character, or -1
  /// An extended document's characters: typed ones become their bytes (or those of their
  /// other case), as Find compares them.
  const CodePage* page = nullptr;
};

/// Decodes one unit that is not an Esc prefix (a lone Esc here is Plain(27)). Characters
/// above 127 become their code page 437 byte, or with an extended document's page its
/// byte or bytes; characters that have none are ignored.
Decoded DecodeInput(RawInput in, const DecodeOptions& options);

/// Decodes Esc followed at once by `next` (kNone: a lone Esc).
Decoded DecodeAfterEsc(RawInput next, const DecodeOptions& options);

/// The escape sequences of a terminal's keys as its description gives them, in the order
/// they were added.
struct KeySequences {
  static constexpr int kMax = 256;
  static constexpr int kMaxLength = 15;
  struct Entry {
    char bytes[kMaxLength + 1];
    uint8_t length;
    Key key;
  };
  std::array<Entry, kMax> entries;  // the first `count` are in use
  int count = 0;

  /// Forgets every entry.
  void Clear() { count = 0; }
  /// Adds `seq` for `key`. Only sequences that begin with Esc and are longer than it are
  /// kept (single bytes are read as characters); the first key given for a sequence stays.
  void Add(const char* seq, Key key);
  /// The longest entry that `bytes` begins with, or null; `*longer` tells whether `bytes`
  /// is also the beginning of a longer entry.
  const Entry* Match(const uint8_t* bytes, size_t n, bool* longer) const;
};

/// Whether the input so far makes a key.
enum class Scan : uint8_t {
  kUnit,      ///< the first `*used` bytes are one key press (or something to ignore)
  kNeedMore,  ///< they may be the beginning of a longer key: wait for more bytes
};

/// Reads one key press from the start of terminal input `bytes` (`n` > 0) into `*out`:
/// a sequence of `seqs`, else one of the forms that terminals send whatever their
/// description says (`kModifiedKeys` with every modifier, the unmodified keys in both
/// cursor-key modes, the other common forms of Home, End and F1 to F4), Esc followed by a
/// key (Alt), a character in the locale's encoding, or an unknown control sequence to
/// ignore. With `final` (nothing more arrived within the
/// escape delay) a possible beginning is taken as it stands: a lone Esc, Alt-[.
Scan ScanInput(const uint8_t* bytes, size_t n, bool final, const KeySequences& seqs,
               const DecodeOptions& options, Decoded* out, size_t* used);

/// A terminal's answer to a question the reader asks at the start.
struct Answer {
  enum Kind : uint8_t { kNone, kAttributes, kAltScroll };
  Kind kind = kNone;
  int state = 0;  ///< of kAltScroll: 1 set, 2 reset, 3 permanently set, 4 permanently reset
};

/// The first complete answer in `bytes`, at `*at` for `*length` bytes: the device
/// attributes (ESC [ ? ... c) or the state of alternate scroll (ESC [ ? 1007 ; Ps $ y).
Answer FindAnswer(const uint8_t* bytes, size_t n, size_t* at, size_t* length);

}  // namespace folio
