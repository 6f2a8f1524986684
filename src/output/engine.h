// The output engine: writes the chosen range of the document to the open printer job or
// file, paginated with headers and printer codes for the printer, plain for a file.
#pragma once

#include <cstdint>
#include <string_view>

#include "viewer/viewer_state.h"

namespace folio {

/// What a failed job shows: the printer's message, and the export's.
inline constexpr std::string_view kPrinterNotReady = "   PRINTER NOT READY   ";
inline constexpr std::string_view kOutOfDiskSpace = "Out of disk space";

/// Writes DocText[RangeStart..RangeEnd] to the open job as `v.output` says (a printer job
/// starts with the page-length sequence), watching for Esc between characters and while the
/// printer makes the job wait, and closes the job on every way out. A failed job is shown
/// with the bell and a message; one the user cancelled is not.
void RunOutput(ViewerState& v);
/// Writes one document character, translated for the channel: the printer gets the
/// document's byte, CR LF and printer codes; a file the UTF-8 form of the character's glyph,
/// LF line ends and, when kept, the style codes' own bytes. Sets OutputIoError.
void OutputChar(ViewerState& v, uint8_t c);
/// With EpsonCodes set, writes ESC followed by `code`; otherwise nothing.
void SendPrinterCode(ViewerState& v, std::string_view code);
/// Writes the page header: PageNumber right-aligned in 73 columns, a period, six line ends.
void PageHeader(ViewerState& v);

}  // namespace folio
