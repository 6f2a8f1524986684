// The output dialog's questions and the small operations the engine shares with it.
#pragma once

#include <string_view>

#include "viewer/viewer_state.h"

namespace folio {

/// Attribute of every question and banner of printing and export: yellow on blue.
inline constexpr uint8_t kQuestionAttr = 0x1E;

/// Asks `question` + " ? (Y/N) " on the command line until Y or N is typed, redraws the
/// command line and returns whether the answer was Y. Esc and other keys are ignored.
bool AskYesNo(ViewerState& v, std::string_view question);
/// The printing banner on the command line.
void ShowPrinting(ViewerState& v);
/// Runs the output engine on the open job as `v.output` says, with the command line for
/// its questions and messages.
void RunOutputJob(ViewerState& v);
/// Whether the printer would take a job now (false without channels).
bool PrinterReady(ViewerState& v);

}  // namespace folio
