// Terminal input to the PC key model: the Alt combinations typed as Esc + key, the key
// sequences of a terminal, and the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/code_page.h"
#include "screen/keys.h"
#include "terminal/key_tables.h"

namespace folio {

/// What a key press means to the reader.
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

/// The escape sequences of a terminal's keys as its description gives them, in the order
/// they were added.
struct KeySequences {
  struct Entry {
    std::string bytes;
    Key key;
  };
  std::vector<Entry> entries;

  /// Adds `seq` for `key`. Only sequences that begin with Esc and are longer than it are
  /// kept (single bytes are read as characters); the first key given for a sequence stays.
  void Add(std::string_view seq, Key key);
  /// The longest entry that `bytes` begins with, or null; `*longer` tells whether `bytes`
  /// is also the beginning of a longer entry.
  const Entry* Match(const uint8_t* bytes, size_t n, bool* longer) const;
};

/// Reads one key press from the start of terminal input `bytes` (`n` > 0) into `*out`:
/// a sequence of `seqs`, else one of the forms that terminals send whatever their
/// description says (`kModifiedKeys` with every modifier, the unmodified keys in both
/// cursor-key modes, the other common forms of Home, End and F1 to F4), Esc followed by a
/// key (Alt), or a character in the locale's encoding (above 127 its code page 437 byte,
/// or with an extended document's page its byte or bytes; ignored where there is none), or
/// an unknown control sequence to ignore. Returns the number of bytes it took, or 0 when
/// they may begin a longer key: wait for more. With `final` (nothing more arrived within
/// the escape delay) a possible beginning is taken as it stands: a lone Esc, Alt-[.
size_t ScanInput(const uint8_t* bytes, size_t n, bool final, const KeySequences& seqs,
                 const DecodeOptions& options, Decoded* out);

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
