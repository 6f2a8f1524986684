// Colour schemes and the command-line parameter that picks one of them.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "viewer/actions.h"
#include "viewer/number.h"

namespace folio {
namespace {

// Which attributes a step of the scheme chain sets.
enum : uint8_t { kText = 1, kHighlight = 2, kStatus = 4, kAll = kText | kHighlight | kStatus };

struct SchemeStep {
  uint8_t sets;
  uint8_t text, highlight, status;  // only those named in `sets` are used
};

// The schemes are one chain: step 0 sets all three attributes, each later step changes the
// attributes it names, and scheme n is what steps 0..n leave behind.
constexpr std::array<SchemeStep, 19> kSchemeSteps{{
    {kAll, 0x07, 0x0E, 0x70},               // 0
    {kHighlight | kStatus, 0, 0x0C, 0x80},  // 1
    {kHighlight | kStatus, 0, 0x0C, 0x40},  // 2
    {kHighlight | kStatus, 0, 0x0E, 0x80},  // 3
    {kHighlight | kStatus, 0, 0x0F, 0x1E},  // 4
    {kAll, 0x0F, 0x0E, 0x4F},               // 5
    {kAll, 0x02, 0x03, 0x80},               // 6
    {kAll, 0x0E, 0x0F, 0x1F},               // 7
    {kText | kStatus, 0x03, 0, 0x90},       // 8
    {kStatus, 0, 0, 0x30},                  // 9
    {kAll, 0x1F, 0x1E, 0x90},               // 10
    {kStatus, 0, 0, 0x70},                  // 11
    {kStatus, 0, 0, 0x30},                  // 12
    {kAll, 0x1E, 0x1F, 0x70},               // 13
    {kText | kStatus, 0x1A, 0, 0x90},       // 14
    {kAll, 0x9F, 0x9E, 0x70},               // 15
    {kAll, 0x5E, 0x5F, 0x40},               // 16
    {kAll, 0x8F, 0x8E, 0x70},               // 17
    {kAll, 0x6E, 0x6F, 0x40},               // 18
}};

constexpr int kLastScheme = static_cast<int>(kSchemeSteps.size()) - 1;

[[noreturn]] void InvalidParameterExit(ViewerState& v) {
  Console& con = *v.con;
  RestoreBlinking(con);
  ConsoleWriteLn(con);
  ConsoleWrite(con, ColourUsage());
  ConsoleWriteLn(con);
  ExitProgram(con, 0);
}

std::optional<int32_t> SchemeNumber(std::string_view text) {
  std::optional<int32_t> n = ParseNumber(text);
  if (n && (*n < 0 || *n > kLastScheme)) n.reset();
  return n;
}

}  // namespace

bool ColourParameterValid(const ProgramArgs& args) {
  return args.count != 1 || SchemeNumber(args.first).has_value();
}

std::string_view ColourUsage() {
  static_assert(kLastScheme == 18, "the usage line names the last scheme");
  return "Valid colours 0..18";
}

void ChooseColours(ViewerState& v) {
  if (v.args.count != 1) return;
  std::optional<int32_t> n = SchemeNumber(v.args.first);
  if (!n) InvalidParameterExit(v);
  SetColourScheme(v, *n);
}

void SetColourScheme(ViewerState& v, int n) {
  for (int i = 0; i <= n && i <= kLastScheme; ++i) {
    const SchemeStep& s = kSchemeSteps[i];
    if (s.sets & kText) v.TextColour = s.text;
    if (s.sets & kHighlight) v.HighlightColour = s.highlight;
    if (s.sets & kStatus) v.StatusColour = s.status;
  }
}

}  // namespace folio
