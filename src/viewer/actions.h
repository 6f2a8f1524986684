// The actions the key loop dispatches to: Find, links and picks, colours, help and the
// output dialog, each defined in the file named above it.
#pragma once

#include <cstdint>
#include <string_view>

#include "viewer/viewer_state.h"

namespace folio {

// find.cc
void FindOrRepeat(ViewerState& v);
// links.cc
bool HasPicks(const ViewerState& v);
void GoToPick(ViewerState& v, int n);
void FollowPageLink(ViewerState& v);
void FollowLink(ViewerState& v, int32_t p);
// colours.cc
void ChooseColours(ViewerState& v);
/// Whether the parameters may start the reader: none, more than one (then all are ignored),
/// or one colour scheme number 0..18.
bool ColourParameterValid(const ProgramArgs& args);
/// The line an invalid parameter ends the program with.
std::string_view ColourUsage();
void SetColourScheme(ViewerState& v, int n);
// help.cc
void ShowHelp(ViewerState& v);
void DrawHelpBox(ViewerState& v);
// dialog.cc
void OutputDialog(ViewerState& v);

}  // namespace folio
