// The help screen: a fixed box of the commands over the text area, closed by any key.
#include "viewer/actions.h"
#include "viewer/display.h"

namespace folio {
namespace {

constexpr int kBoxLeft = 15;
constexpr int kBoxWidth = 50;
constexpr int kBoxTop = 3;
constexpr int kBoxBottom = 22;
constexpr char kShade = static_cast<char>(178);

enum class Look : uint8_t { kBox, kEmphasis };

struct HelpText {
  int row, col;
  Look look;
  const char* text;
};

constexpr HelpText kHeading[] = {
    {4, 36, Look::kEmphasis, "- Help -"},
    {5, 19, Look::kEmphasis, "This program was created with folio-pack"},
    {6, 22, Look::kEmphasis, "folio: one document and one program."},
};

constexpr HelpText kFindLines[] = {
    {10, 20, Look::kBox, "<F>ind  : find text within the document"},
    {12, 20, Look::kBox, "<R>epeat: repeat last find operation"},
};

// A document with menu picks lists the Alt keys; one without lists Home and End instead.
constexpr HelpText kPickLines[] = {
    {14, 20, Look::kBox, "Alt-0   : move to main menu"},
    {16, 20, Look::kBox, "Alt-1 .. Alt-9 : move directly to main"},
    {17, 37, Look::kBox, "menu picks"},
};
constexpr HelpText kNoPickLines[] = {
    {14, 20, Look::kBox, "Home    : go to start of document"},
    {16, 20, Look::kBox, "End     : go to end of document"},
};

constexpr HelpText kClosingLines[] = {
    {19, 19, Look::kBox, "Colors: run program with parameter of 0..18"},
    {20, 31, Look::kBox, "for different colors"},
    {22, 26, Look::kEmphasis, "- Press any key to exit help -"},
};

template <size_t N>
void WriteTexts(Console& con, const HelpText (&texts)[N], uint8_t box, uint8_t emphasis) {
  for (const HelpText& t : texts)
    WriteAt(con, t.col, t.row, t.look == Look::kBox ? box : emphasis, t.text);
}

}  // namespace

void DrawHelpBox(ViewerState& v) {
  Console& con = *v.con;
  // The help's colours follow the display, not the colour scheme.
  const int c = ColourScreen(con) ? 1 : 0;
  const uint8_t box = MakeAttr(15, c);
  const uint8_t emphasis = MakeAttr(14, c);
  const uint8_t shadow = MakeAttr(0, 7);

  for (int row = kBoxTop; row <= kBoxBottom; ++row) FillAt(con, kBoxLeft, row, box, ' ', kBoxWidth);
  for (int row = kBoxTop + 1; row <= kBoxBottom; ++row)
    WriteAt(con, kBoxLeft - 1, row, shadow, std::string_view(&kShade, 1));
  FillAt(con, kBoxLeft - 1, kBoxBottom + 1, shadow, static_cast<uint8_t>(kShade), kBoxWidth);

  FixedString<40> what("to send text to printer");
  if (v.doc.FileAllowed) what.Append(" OR file");
  String255 printLine("<P>rint : ");
  printLine.Append(what);

  WriteTexts(con, kHeading, box, emphasis);
  WriteAt(con, 20, 8, box, printLine);
  WriteTexts(con, kFindLines, box, emphasis);
  if (HasPicks(v)) {
    WriteTexts(con, kPickLines, box, emphasis);
  } else {
    WriteTexts(con, kNoPickLines, box, emphasis);
  }
  WriteTexts(con, kClosingLines, box, emphasis);
}

void ShowHelp(ViewerState& v) {
  Console& con = *v.con;
  DrawHelpBox(v);

  // The closing key, both bytes of an extended key and anything typed ahead are all
  // consumed here. ReadKeyByte shows the box and sleeps until the first byte arrives.
  // A resize meanwhile draws the box again at once (helpOpen tells the resize so).
  v.helpOpen = true;
  ReadKeyByte(con);
  while (KeyAvailable(con)) ReadKeyByte(con);
  v.helpOpen = false;

  // The same lines back on the same rows: RedrawPage adds one to BottomLine per row.
  v.BottomLine = static_cast<int32_t>(v.BottomLine - (con.ScreenRows - 2));
  v.NextOffset = v.doc.LineTable[v.BottomLine + 1];
  RedrawPage(v);
}

}  // namespace folio
