// The PC key of a console key event: virtual keys, scan codes, characters and modifier
// state as the Windows console reports them. Pure, so it is tested on any system.
#pragma once

#include <cstdint>

#include "document/code_page.h"
#include "screen/keys.h"

namespace folio {

/// One key event of the console input (KEY_EVENT_RECORD), with the values Windows uses.
struct ConsoleKeyEvent {
  bool down = true;          ///< bKeyDown
  uint16_t virtualKey = 0;   ///< wVirtualKeyCode
  uint16_t scanCode = 0;     ///< wVirtualScanCode: the key's place on the keyboard
  char32_t ch = 0;           ///< the character it types (see JoinHalves), 0 for none
  uint32_t controlKeys = 0;  ///< dwControlKeyState
};

/// The console's dwControlKeyState bits.
namespace console {
inline constexpr uint32_t kRightAlt = 0x0001;
inline constexpr uint32_t kLeftAlt = 0x0002;
inline constexpr uint32_t kRightCtrl = 0x0004;
inline constexpr uint32_t kLeftCtrl = 0x0008;
inline constexpr uint32_t kShift = 0x0010;
}  // namespace console

/// The character of the UTF-16 unit `unit` of a key event: a character outside the Basic
/// Multilingual Plane comes as two events, its high half then its low half. A high half
/// is kept in `*held` and gives 0 (no character yet); the low half after it gives the
/// whole character; a low half without one gives 0, and any other unit itself.
char32_t JoinHalves(char16_t* held, char16_t unit);

/// What a console key event is to the reader.
enum class ConsoleKeyKind : uint8_t {
  kNone,   ///< nothing: a key release, a modifier alone, a character the document lacks
  kKey,    ///< the PC key in `*key`
  kBreak,  ///< Ctrl-C, the break request
};

/// The PC key that `e` stands for, as the PC keyboard would have sent it: characters as
/// their code page 437 byte (an extended document's characters as its bytes, when `page` is
/// that document's), the function, cursor and editing keys and the Alt, Ctrl and Shift
/// combinations as 0 and their scan code.
ConsoleKeyKind PcKeyOf(const ConsoleKeyEvent& e, const CodePage* page, Key* key);

}  // namespace folio
