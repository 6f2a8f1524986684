// The output engine: writes the chosen range of the document to the open printer job or
// file, paginated with headers and printer codes for the printer, plain for a file.
#pragma once

#include <cstdint>
#include <string_view>

#include "viewer/viewer_state.h"

namespace folio {

/// Writes DocText[RangeStart..RangeEnd] to the open job as `v.output` says, watching for
/// Esc between characters, and closes the job on every way out.
void RunOutput(ViewerState& v);
/// Writes one document character, translated for the channel; sets OutputIoError.
void OutputChar(ViewerState& v, uint8_t c);
/// With EpsonCodes set, writes ESC followed by `code`; otherwise nothing.
void SendPrinterCode(ViewerState& v, std::string_view code);
/// Writes the page header: PageNumber right-aligned in 73 columns, a period, six line ends.
void PageHeader(ViewerState& v);

}  // namespace folio
