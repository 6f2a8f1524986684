// ViewerState: the one working record of the reader, shared by every viewer and output
// procedure, created at start-up and kept until the program ends.
#pragma once

#include <cstdint>
#include <string_view>

#include "document/block.h"
#include "output/engine.h"
#include "screen/console.h"
#include "screen/fixed_string.h"

namespace folio {

/// The program's command-line parameters as the colour choice reads them.
struct ProgramArgs {
  int count = 0;                    ///< number of parameters (not counting the program name)
  std::string_view first;           ///< the first parameter's text
  std::string_view name = "folio";  ///< the program as it was started (argv[0]), for messages
};

struct ViewerState {
  Console* con = nullptr;
  OutputChannels* channels = nullptr;  ///< may be null: output then cannot open anything
  ProgramArgs args;

  Document doc;  ///< block copy, flags and the index (LineTable, PickTable, ...)

  uint8_t TextColour = 0x07;
  uint8_t HighlightColour = 0x0E;
  uint8_t StatusColour = 0x70;

  int32_t BottomLine = 0;
  int32_t PageTop = 0;  ///< the line on the first text row as drawn (0: none yet)
  int32_t NextOffset = 1;
  uint16_t Column = 1;
  uint8_t LastKey = 0;
  uint8_t SavedAttr = 0x07;

  uint8_t PageLength = 66;
  uint16_t PageNumber = 0;

  FixedString<28> FindText;
  bool FindAccepted = false;
  int32_t LastFoundPos = 0;
  bool HaveFound = false;  ///< LastFoundPos holds a value (a search has succeeded)
  int32_t SearchPos = 0;
  int32_t FoundLine = 0;
  int32_t MatchStart = 0;  ///< position of the first character of the last match

  bool InsertMode = true;  ///< the line editor's mode, for the whole run
  bool helpOpen = false;   ///< the help box is on the screen, waiting for its key

  OutputSettings output;
};

}  // namespace folio
