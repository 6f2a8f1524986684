// The frame writer on its own, read back through a terminal emulator: random frames on real
// terminal descriptions must show exactly the cells asked for, and the bytes of the moves
// the reader makes most stay near the text they bring.
#include "terminal/frame_writer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <clocale>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "document/cp437.h"
#include "document/extended.h"
#include "terminal/terminfo_caps.h"

namespace folio {
namespace {

// An emulator of `rows` x `cols` that receives everything the writer writes.
class Emulator {
 public:
  Emulator(int rows, int cols) : rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    callbacks_.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulator*>(user)->visible_ = val->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  static void Sink(void* self, const char* data, size_t size) {
    auto* e = static_cast<Emulator*>(self);
    e->bytes_.append(data, size);
    vterm_input_write(e->vt_, data, size);
  }
  /// What was written since the last call.
  std::string Take() {
    std::string s;
    s.swap(bytes_);
    return s;
  }
  VTermScreenCell CellAt(int col, int row) const {
    VTermScreenCell c;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    return c;
  }
  VTermPos Cursor() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p;
  }
  bool CursorVisible() const { return visible_; }
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }

 private:
  int rows_, cols_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  std::string bytes_;
  bool visible_ = true;
};

// What a cell in `look` must show in the emulator: the writer is checked against the
// looks table (tested on its own with literal values).
struct Expected {
  enum Kind { kDefault, kIndexed, kRgb } kind = kDefault;
  int fg = 0, bg = 0;  // palette indexes or 0xRRGGBB
  bool bold = false, blink = false, reverse = false, underline = false, blank = false;
};

Expected Expect(const Look& look) {
  Expected e;
  const Pen& p = look.pen;
  if (p.fg & kRgbColour && p.fg != kDefaultColour) {
    e.kind = Expected::kRgb;
    e.fg = static_cast<int>(p.fg & 0xFFFFFF);
    e.bg = static_cast<int>(p.bg & 0xFFFFFF);
  } else if (p.fg != kDefaultColour) {
    e.kind = Expected::kIndexed;
    e.fg = static_cast<int>(p.fg);
    e.bg = static_cast<int>(p.bg);
  }
  e.bold = p.flags & kBold;
  e.blink = p.flags & kBlink;
  e.reverse = p.flags & kReverse;
  e.underline = p.flags & kUnderline;
  e.blank = look.blank;
  return e;
}

std::string Describe(const VTermColor& c) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return "default";
  if (VTERM_COLOR_IS_INDEXED(&c)) return "index " + std::to_string(c.indexed.idx);
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.rgb.red, c.rgb.green, c.rgb.blue);
  return buf;
}

bool ColourIs(const VTermColor& c, Expected::Kind kind, int value, bool fg) {
  switch (kind) {
    case Expected::kDefault:
      return fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c);
    case Expected::kIndexed:
      return VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx == value;
    case Expected::kRgb:
      return VTERM_COLOR_IS_RGB(&c) &&
             ((c.rgb.red << 16) | (c.rgb.green << 8) | c.rgb.blue) == value;
  }
  return false;
}

// One terminal description and way of showing things under test.
struct Terminal {
  const char* term;
  bool colour, truecolour, unicode;
  int rows, cols;
};

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    BuildRoles(1, kNarrowCount, &page_);
    page_.extended = true;
    page_.narrow = narrow_;
    page_.narrowCount = kNarrowCount;
    page_.wide = wide_;
    page_.wideCount = kWideCount;
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }

  /// `change` edits the description first, for terminals the database does not hold.
  void Start(const Terminal& s, void (*change)(TermCaps*) = nullptr) {
    setup_ = s;
    ASSERT_TRUE(LoadTermCaps(s.term, &caps_)) << s.term;
    if (change != nullptr) change(&caps_);
    settings_ = RenderSettings{};
    settings_.colour = s.colour;
    settings_.truecolour = s.truecolour;
    settings_.unicode = s.unicode;
    settings_.documentGlyphs = s.unicode;
    settings_.wheel = true;
    settings_.cursorShape = true;
    emulator_ = std::make_unique<Emulator>(s.rows, s.cols);
    writer_ = std::make_unique<FrameWriter>();
    writer_->Configure(caps_, settings_, &Emulator::Sink, emulator_.get());
    writer_->SetCodePage(&page_);
    writer_->SetSize(s.rows, s.cols);
    writer_->Enter();
    cells_ = std::make_unique<CellBuffer>();
    cells_->rows = std::min(s.rows, kMaxRows);
    for (Cell& c : cells_->cells) c = Cell{' ', kBlankAttr};
    shown_ = std::make_unique<CellBuffer>(*cells_);
  }
  void Put(int col, int row, std::string_view s, uint8_t attr) {
    for (char ch : s) cells_->At(col++, row) = Cell{static_cast<uint8_t>(ch), attr};
  }
  void Frame(CursorState cursor = {1, 1, false}) {
    cursor_ = cursor;
    writer_->Frame(*cells_, cursor);
    *shown_ = *cells_;
  }
  // The console's scroll of full-width rows top..bottom, with the surface told.
  void Scroll(int top, int bottom, int delta, uint8_t blankAttr) {
    auto row = [&](int r) { return &cells_->At(1, r); };
    int n = std::min(std::abs(delta), bottom - top + 1);
    if (delta < 0) {
      for (int r = top; r + n <= bottom; ++r) std::copy_n(row(r + n), kColumns, row(r));
      for (int r = bottom - n + 1; r <= bottom; ++r)
        std::fill_n(row(r), kColumns, Cell{' ', blankAttr});
    } else {
      for (int r = bottom; r - n >= top; --r) std::copy_n(row(r - n), kColumns, row(r));
      for (int r = top; r < top + n; ++r) std::fill_n(row(r), kColumns, Cell{' ', blankAttr});
    }
    writer_->Scrolled(top, bottom, delta);
  }

  // Every cell of the emulator against the cells of the last frame; the first difference,
  // or "".
  std::string Difference() {
    const CellBuffer& shown = *shown_;
    Looks looks;
    BuildAttrLooks(caps_, settings_, bright_, &looks);
    for (int row = 1; row <= shown.rows; ++row) {
      for (int col = 1; col <= std::min(kColumns, setup_.cols); ++col) {
        // Writing the last cell of a terminal that wraps at once would scroll: left alone.
        if (caps_.am && !caps_.xenl && col == setup_.cols && row == setup_.rows) continue;
        const Cell& want = shown.At(col, row);
        Expected e = Expect(looks.Of(want.attr));
        VTermScreenCell got = emulator_->CellAt(col, row);
        uint32_t ch = e.blank ? U' ' : ExpectedChar(col, row);
        uint32_t seen = got.chars[0] == 0 ? U' ' : got.chars[0];
        std::string where = "(" + std::to_string(col) + ", " + std::to_string(row) + ")";
        if (seen != ch)
          return where + " shows U+" + std::to_string(seen) + " for byte " +
                 std::to_string(want.ch) + " of kind " + std::to_string(want.kind);
        if (seen == 0xFFFFFFFFu) continue;  // libvterm keeps no pen for a right half
        if (!ColourIs(got.fg, e.kind, e.fg, true) || !ColourIs(got.bg, e.kind, e.bg, false))
          return where + " colours " + Describe(got.fg) + " on " + Describe(got.bg) +
                 " for attribute " + std::to_string(want.attr);
        if ((got.attrs.bold != 0) != e.bold || (got.attrs.blink != 0) != e.blink ||
            (got.attrs.reverse != 0) != e.reverse || (got.attrs.underline != 0) != e.underline)
          return where + " attributes for " + std::to_string(want.attr);
      }
      for (int col = kColumns + 1; col <= setup_.cols; ++col)
        if (emulator_->CellAt(col, row).chars[0] > U' ')
          return "(" + std::to_string(col) + ", " + std::to_string(row) + ") past 80 columns";
    }
    // A terminal that cannot hide the cursor shows it.
    if (emulator_->CursorVisible() != (cursor_.visible || !caps_.Has(Cap::kCivis)))
      return "cursor visibility";
    if (cursor_.visible) {
      VTermPos p = emulator_->Cursor();
      if (p.row != cursor_.row - 1 || p.col != cursor_.col - 1) return "cursor position";
    }
    return "";
  }

  // What column `col` of `row` of the last frame shows: its cell's character, or either
  // column of the two-column character that its cell and its neighbour make (libvterm
  // reports the right one as U+FFFFFFFF), or a blank for a half without its other half.
  uint32_t ExpectedChar(int col, int row) const {
    const Cell& c = shown_->At(col, row);
    auto pairAt = [&](int left) {
      return left >= 1 && left < std::min(kColumns, setup_.cols) &&
             shown_->At(left, row).kind == kWideLeftCell &&
             shown_->At(left + 1, row).kind == kWideRightCell;
    };
    auto decoded = [](const char* text, size_t n) {
      size_t at = 0;
      char32_t u = U' ';
      DecodeUtf8(std::string_view(text, strnlen(text, n)), &at, &u);
      return static_cast<uint32_t>(u);
    };
    if (c.kind == kWideLeftCell || c.kind == kWideRightCell) {
      const bool left = c.kind == kWideLeftCell;
      if (!pairAt(left ? col : col - 1)) return U' ';
      const Cell& lead = left ? c : shown_->At(col - 1, row);
      const Cell& trail = left ? shown_->At(col + 1, row) : c;
      const GlyphEntry* g = page_.Wide(lead.ch, trail.ch);
      if (!settings_.documentGlyphs) return static_cast<uint8_t>(g->fallback[left ? 0 : 1]);
      return left ? decoded(g->utf8, sizeof g->utf8) : 0xFFFFFFFFu;
    }
    if (c.kind == kNarrowCell) {
      const GlyphEntry* g = page_.Narrow(c.ch);
      return settings_.documentGlyphs ? decoded(g->utf8, sizeof g->utf8)
                                      : static_cast<uint8_t>(g->fallback[0]);
    }
    return c.ch == 0 ? U' ' : Cp437ToUnicode(c.ch);
  }

  // An extended document's code page: narrow characters outside code page 437 and
  // two-column ones, with their fallbacks.
  static constexpr int kNarrowCount = 4, kWideCount = 4;
  static GlyphEntry Glyph(std::string_view utf8, std::string_view fallback) {
    GlyphEntry g{};
    std::memcpy(g.utf8, utf8.data(), utf8.size());
    std::memcpy(g.fallback, fallback.data(), fallback.size());
    return g;
  }
  GlyphEntry narrow_[kNarrowCount] = {Glyph("\u0142", "l"), Glyph("\u044f", "?"),
                                      Glyph("\u2713", "v"), Glyph("\u00f8", "o")};
  GlyphEntry wide_[kWideCount] = {Glyph("\u4e2d", "??"), Glyph("\u6587", "??"),
                                  Glyph("\U0001F44D", "??"), Glyph("\uff21", "A ")};
  CodePage page_;

  Terminal setup_{};
  TermCaps caps_;
  RenderSettings settings_;
  std::unique_ptr<Emulator> emulator_;
  std::unique_ptr<FrameWriter> writer_;
  std::unique_ptr<CellBuffer> cells_;  // the next frame
  std::unique_ptr<CellBuffer> shown_;  // the last one
  CursorState cursor_{1, 1, false};
  bool bright_ = false;
};

// ---- random frames ----

constexpr uint8_t kAttrs[] = {0x07, 0x07, 0x07, 0x1F, 0x1E, 0x70, 0x71, 0x09, 0x4F,
                              0x0F, 0x00, 0x01, 0x87, 0xF0, 0x9A, 0x2A, 0x17, 0x08};

class RandomFrames : public WriterTest, public ::testing::WithParamInterface<Terminal> {};

TEST_P(RandomFrames, EveryFrameShowsExactlyItsCells) {
  const Terminal& s = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(s));
  std::mt19937 rng(20241);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int rows = cells_->rows;
  // Letters, spaces and a few glyphs; without Unicode only those the line-drawing set or
  // plain ASCII shows the same.
  const std::string glyphs = s.unicode ? std::string("\x01\xB2\xC4\xC9\x7F\xE0\x82\xFE\xDB")
                                       : std::string("\xC4\xB3\xDA\xBF\xC0\xD9");
  auto randomChar = [&]() -> uint8_t {
    int k = pick(0, 9);
    if (k < 3) return ' ';
    if (k < 8) return static_cast<uint8_t>(pick('a', 'z'));
    return static_cast<uint8_t>(glyphs[pick(0, static_cast<int>(glyphs.size()) - 1)]);
  };
  // A cell of a frame: mostly code page 437, sometimes an extended document's one-column
  // character.
  auto randomCell = [&](uint8_t attr) {
    if (pick(0, 11) > 0) return Cell{randomChar(), attr};
    return Cell{FreeByte(1 + pick(0, kNarrowCount - 1)), attr, kNarrowCell};
  };
  // A two-column character at cell `index` (its right half in the next cell, when there
  // is one: in the last column the left half stands alone), over whatever was there, half
  // of an earlier one included.
  auto putWide = [&](int index, uint8_t attr) {
    const auto trail = static_cast<uint8_t>(128 + pick(0, kWideCount - 1));
    cells_->cells[index] = Cell{FreeByte(0), attr, kWideLeftCell};
    if (index % kColumns < kColumns - 1 && index + 1 < rows * kColumns)
      cells_->cells[index + 1] = Cell{trail, attr, kWideRightCell};
  };
  auto textLine = [&](int row, uint8_t attr) {
    std::fill_n(&cells_->At(1, row), kColumns, Cell{' ', attr});
    int col = 1 + pick(0, 4), end = pick(0, 79);
    while (col <= end) {
      int word = pick(1, 9);
      uint8_t a = pick(0, 6) == 0 ? kAttrs[pick(0, sizeof kAttrs - 1)] : attr;
      for (int i = 0; i < word && col <= end; ++i)
        cells_->At(col++, row) = Cell{static_cast<uint8_t>(pick('a', 'z')), a};
      ++col;
    }
  };
  for (int r = 1; r <= rows; ++r) textLine(r, r == 1 || r == rows ? 0x71 : 0x07);
  Frame();
  ASSERT_EQ(Difference(), "") << "first frame";

  for (int frame = 0; frame < 300; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    int ops = pick(1, 3);
    for (int op = 0; op < ops; ++op) {
      switch (pick(0, 10)) {
        case 0:
        case 1: {  // a string somewhere, wrapping like WriteAt
          int col = pick(1, kColumns), row = pick(1, rows), n = pick(1, 90);
          uint8_t attr = kAttrs[pick(0, sizeof kAttrs - 1)];
          for (int i = 0; i < n; ++i) {
            int index = (row - 1) * kColumns + col - 1 + i;
            if (index >= rows * kColumns) break;
            if (pick(0, 9) == 0) {
              putWide(index, attr);
              ++i;
            } else {
              cells_->cells[index] = randomCell(attr);
            }
          }
          break;
        }
        case 2:
        case 3: {  // the text area moves a line, as Down and Up do
          int delta = pick(0, 1) ? -1 : 1;
          uint8_t attr = pick(0, 3) ? 0x07 : 0x1F;
          Scroll(2, rows - 1, delta, attr);
          textLine(delta < 0 ? rows - 1 : 2, attr);
          break;
        }
        case 4: {  // some region moves several lines
          int top = pick(1, rows - 1), bottom = pick(top + 1, rows);
          Scroll(top, bottom, pick(0, 1) ? -pick(1, 4) : pick(1, 4), kAttrs[pick(0, 4)]);
          break;
        }
        case 5: {  // a new page, sharing a line with the old one or not
          int shift = pick(0, 2) == 0 ? 0 : pick(-(rows - 3), rows - 3);
          if (shift != 0) {
            CellBuffer old = *cells_;
            for (int r = 2; r <= rows - 1; ++r) {
              int from = r - shift;
              if (from >= 2 && from <= rows - 1) {
                std::copy_n(&old.At(1, from), kColumns, &cells_->At(1, r));
              } else {
                textLine(r, 0x07);
              }
            }
          } else {
            for (int r = 2; r <= rows - 1; ++r) textLine(r, 0x07);
          }
          textLine(rows, 0x71);
          break;
        }
        case 6: {  // a box with a shadow, like the help screen
          int top = pick(2, rows - 6), left = pick(1, 50);
          for (int r = top; r < top + 5; ++r)
            for (int c = left; c < left + 30; ++c) cells_->At(c, r) = randomCell(0x1F);
          for (int c = left + 1; c <= left + 30 && c <= kColumns; ++c)
            cells_->At(c, top + 5) = Cell{0xB2, 0x08};
          break;
        }
        case 7:
          if (pick(0, 9) == 0) {
            bright_ = !bright_;
            writer_->SetBrightBackgrounds(bright_);
          } else {
            for (int r = 1; r <= rows; ++r)
              std::fill_n(&cells_->At(1, r), kColumns, Cell{' ', 0x07});
          }
          break;
        case 8:
          if (pick(0, 4) == 0) {
            writer_->Repaint();
            ASSERT_EQ(Difference(), "") << "repaint";
          }
          break;
        case 9:  // two-column characters anywhere, the last column included
          for (int i = pick(1, 6); i > 0; --i)
            putWide((pick(1, rows) - 1) * kColumns + pick(kColumns - 3, kColumns) - 1 -
                        (pick(0, 1) ? pick(0, kColumns - 4) : 0),
                    kAttrs[pick(0, sizeof kAttrs - 1)]);
          break;
        default:
          textLine(rows, 0x71);
          break;
      }
    }
    CursorState cursor{pick(1, kColumns), pick(1, rows), pick(0, 3) == 0};
    Frame(cursor);
    std::string diff = Difference();
    ASSERT_EQ(diff, "") << testing::PrintToString(emulator_->Take());
    emulator_->Take();
  }
  writer_->Leave();
}

INSTANTIATE_TEST_SUITE_P(Terminals, RandomFrames,
                         ::testing::Values(Terminal{"xterm-256color", true, false, true, 25, 80},
                                           Terminal{"xterm-256color", true, true, true, 25, 80},
                                           Terminal{"xterm-256color", false, false, true, 25, 80},
                                           Terminal{"xterm-256color", true, false, false, 25, 80},
                                           Terminal{"xterm-256color", true, false, true, 50, 100},
                                           Terminal{"xterm", true, false, true, 25, 80},
                                           Terminal{"tmux-256color", true, false, false, 25, 80},
                                           Terminal{"screen-256color", true, false, true, 30, 80},
                                           Terminal{"linux", true, false, false, 25, 80},
                                           Terminal{"vt100", false, false, false, 24, 80},
                                           // They claim a wrap at once; libvterm delays it.
                                           Terminal{"ansi", true, false, false, 25, 80},
                                           Terminal{"pcansi", false, false, false, 25, 80}),
                         [](const ::testing::TestParamInfo<Terminal>& p) {
                           std::string name = p.param.term;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           if (p.param.truecolour) name += "_truecolour";
                           if (!p.param.colour) name += "_mono";
                           if (!p.param.unicode) name += "_ascii";
                           return name + "_" + std::to_string(p.param.rows) + "x" +
                                  std::to_string(p.param.cols);
                         });

// ---- bytes ----

// The reader's page: a title line, a text area of short lines and the command line with
// the number of the bottom line at its right end.
class PageBytes : public WriterTest {
 protected:
  static std::string Line(int n) {
    return "line " + std::to_string(n) + " of the text, long enough to be seen";
  }
  void ShowPage(int bottom) {
    for (int r = 2; r <= 24; ++r) {
      std::fill_n(&cells_->At(1, r), kColumns, Cell{' ', 0x07});
      Put(3, r, Line(bottom - 24 + r), 0x07);
    }
    Status(bottom);
  }
  void Status(int bottom) {
    std::fill_n(&cells_->At(1, 25), kColumns, Cell{' ', 0x71});
    Put(2, 25, "More..", 0x71);
    Put(18, 25, "<F>ind, <R>epeat, F1: Help, Esc: quit", 0x71);
    char num[8];
    std::snprintf(num, sizeof num, "%4d", bottom);
    Put(76, 25, num, 0x71);
  }
  void Down(int newBottom) {
    Scroll(2, 24, -1, 0x07);
    Put(3, 24, Line(newBottom), 0x07);
    Status(newBottom);
    Frame();
  }
  void Up(int newBottom) {
    Scroll(2, 24, +1, 0x07);
    Put(3, 2, Line(newBottom - 22), 0x07);
    Status(newBottom);
    Frame();
  }
};

TEST_F(PageBytes, OneLineMoveIsTheLineAScrollAndTheNumber) {
  ASSERT_NO_FATAL_FAILURE(Start(Terminal{"xterm-256color", true, false, true, 25, 80}));
  Put(1, 1, "  folio  -  a title", 0x71);
  std::fill_n(&cells_->At(20, 1), 61, Cell{' ', 0x71});
  ShowPage(23);
  Frame();
  emulator_->Take();

  // The first move also sets the scroll region; the ones after it send only the scroll,
  // the new line with its position, and the changed digits of the number.
  int bottom = 23;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("down " + std::to_string(i));
    Down(++bottom);
    std::string out = emulator_->Take();
    size_t allowance = i == 0 ? 40 : 22;
    EXPECT_LE(out.size(), Line(bottom).size() + allowance) << testing::PrintToString(out);
    EXPECT_EQ(Difference(), "");
    if (i > 0) {
      EXPECT_EQ(out.find("\x1b[2;24r"), std::string::npos) << "the region is kept";
    }
    // The pen goes from one colour to the next; it is never reset.
    EXPECT_EQ(out.find("\x1b[m"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[0"), std::string::npos);
    EXPECT_EQ(out.find("\x1b(B"), std::string::npos);
  }
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("up " + std::to_string(i));
    Up(--bottom);
    std::string out = emulator_->Take();
    // The scroll at the top of the region, the line, and the number in its own pen.
    EXPECT_LE(out.size(), Line(bottom - 22).size() + 28) << testing::PrintToString(out);
    EXPECT_EQ(Difference(), "");
  }
  // Nothing changed: nothing written.
  Frame();
  EXPECT_EQ(emulator_->Take(), "");
}

TEST_F(PageBytes, PageMovesCostAboutTheirText) {
  ASSERT_NO_FATAL_FAILURE(Start(Terminal{"xterm-256color", true, false, true, 25, 80}));
  ShowPage(23);
  Frame();
  emulator_->Take();
  size_t text = 0;
  for (int r = 2; r <= 24; ++r) text += Line(45 - 24 + r).size();
  // PgDn: the old bottom line becomes the top line. The rows go out as their text, a line
  // feed and a carriage return each, and little else.
  ShowPage(45);
  Frame();
  std::string out = emulator_->Take();
  EXPECT_EQ(Difference(), "");
  EXPECT_LE(out.size(), text + 4 * 23 + 24) << testing::PrintToString(out);
  // Back: the same.
  ShowPage(23);
  Frame();
  out = emulator_->Take();
  EXPECT_EQ(Difference(), "");
  EXPECT_LE(out.size(), text + 4 * 23 + 24) << testing::PrintToString(out);
}

// A page of new text with the viewer's hint that the text moved by a page or more (PgDn):
// the rows are erased in one scroll and each gets its text and a line feed, with no erase
// of its own.
TEST_F(PageBytes, NewPageIsDrawnOnErasedRows) {
  ASSERT_NO_FATAL_FAILURE(Start(Terminal{"xterm-256color", true, false, true, 25, 80}));
  auto page = [&](char letter, int base) {
    size_t text = 0;
    for (int r = 2; r <= 24; ++r) {
      std::fill_n(&cells_->At(1, r), kColumns, Cell{' ', 0x07});
      const std::string line(static_cast<size_t>(base + r % 7), letter);
      Put(1, r, line, 0x07);
      text += line.size();
    }
    return text;
  };
  page('a', 60);
  Frame();
  emulator_->Take();
  writer_->Scrolled(2, 24, -30);
  const size_t text = page('b', 20);
  Frame();
  std::string out = emulator_->Take();
  EXPECT_EQ(Difference(), "");
  EXPECT_LE(out.size(), text + 3 * 23 + 20) << testing::PrintToString(out);
}

// A page hint whose rows come in like those they replace (a table, lines that repeat) is
// left unused: only the cells that differ are written.
TEST_F(PageBytes, PageHintIsLeftUnusedWhereTheRowsAreAlike) {
  ASSERT_NO_FATAL_FAILURE(Start(Terminal{"xterm-256color", true, false, true, 25, 80}));
  auto page = [&](char number) {
    for (int r = 2; r <= 24; ++r) Put(1, r, std::string("| row ") + number + " | 12.5 | 7 |", 0x07);
  };
  page('1');
  Frame();
  emulator_->Take();
  writer_->Scrolled(2, 24, -22);
  page('2');
  Frame();
  std::string out = emulator_->Take();
  EXPECT_EQ(Difference(), "");
  EXPECT_LE(out.size(), 23u * 4) << testing::PrintToString(out);  // a digit and a move a row
}

// Where the terminal cannot scroll a part of the screen (lines are deleted and inserted
// instead), cannot erase in colour (blanks are written) or pads its cursor strings, the
// frames are still right.
TEST_F(PageBytes, WithoutRegionsOrColourErasingFramesStayRight) {
  struct Case {
    const char* name;
    const char* term;
    void (*change)(TermCaps*);
  } cases[] = {
      {"no scroll region", "xterm-256color", [](TermCaps* c) { (*c)[Cap::kCsr].clear(); }},
      {"no scroll region, no parameters", "xterm-256color",
       [](TermCaps* c) {
         (*c)[Cap::kCsr].clear();
         (*c)[Cap::kDl].clear();
         (*c)[Cap::kIl].clear();
       }},
      {"no colour erasing", "screen-256color", nullptr},
      {"padding in the cursor strings", "xterm-256color",
       [](TermCaps* c) {
         for (Cap cap : {Cap::kCup, Cap::kCud, Cap::kCuu, Cap::kCuf, Cap::kHpa, Cap::kIndn,
                         Cap::kRin, Cap::kCsr})
           (*c)[cap] += "$<2>";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Start(Terminal{c.term, true, false, true, 25, 80}, c.change));
    ShowPage(23);
    Frame();
    for (int b = 24; b < 30; ++b) {
      Down(b);
      ASSERT_EQ(Difference(), "") << testing::PrintToString(emulator_->Take());
    }
    for (int b = 28; b > 24; --b) {
      Up(b);
      ASSERT_EQ(Difference(), "") << testing::PrintToString(emulator_->Take());
    }
    ShowPage(60);
    Frame();
    ASSERT_EQ(Difference(), "");
    writer_->Leave();
    EXPECT_EQ(emulator_->Take().find("$<"), std::string::npos);  // padding never written
  }
}

// Changed text with cells between that the terminal already shows: the bytes of the row
// are the new text, with the cells between written again where that is the shortest way
// over them, and a cursor move where it is not.
TEST_F(WriterTest, CellsBetweenChangesAreWrittenOnlyWhereThatIsShortest) {
  struct Case {
    const char* name;
    const char* before;  // row 5 from column 1, in 0x07
    const char* after;
    uint8_t gapAttr;  // the attribute of the unchanged cells between the words, both times
    const char* expected;
  };
  const Case cases[] = {
      // One and two spaces: written again (a move is three bytes or more).
      {"single spaces", "aaaa bbbb cccc", "xxxx yyyy zzzz", 0x07, "\rxxxx yyyy zzzz"},
      {"two spaces", "aaaa  bbbb", "xxxx  yyyy", 0x07, "\rxxxx  yyyy"},
      // Three unchanged letters cost three bytes either way: written again (the tie).
      {"three letters", "aaaa123bbbb", "xxxx123yyyy", 0x07, "\rxxxx123yyyy"},
      // Eight unchanged cells: a move forward is shorter.
      {"eight cells", "aaaa12345678bbbb", "xxxx12345678yyyy", 0x07, "\rxxxx\x1b[8Cyyyy"},
      // Cells between in another colour would need two pen changes: moved over.
      {"other colour", "aaaa bbbb", "xxxx yyyy", 0x1E, "\rxxxx\x1b[Cyyyy"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_NO_FATAL_FAILURE(Start(Terminal{"xterm-256color", true, false, true, 25, 80}));
    auto row = [&](const char* text) {
      std::string t = text;
      for (size_t i = 0; i < t.size(); ++i) {
        bool word = t[i] >= 'a' && t[i] <= 'z';
        Put(static_cast<int>(i) + 1, 5, std::string(1, t[i]), word ? 0x07 : k.gapAttr);
      }
    };
    row(k.before);
    Frame({1, 1, false});
    emulator_->Take();
    row(k.after);
    Frame({1, 1, false});
    std::string out = emulator_->Take();
    EXPECT_EQ(testing::PrintToString(out), testing::PrintToString(std::string(k.expected)));
    EXPECT_EQ(Difference(), "");
    writer_->Leave();
  }
}

// Frames whose tried-out ways of drawing outgrow their buffers: the chosen way is drawn
// again, and the output buffer is flushed on the way.
TEST_F(WriterTest, FramesLargerThanTheBuffersComeOutWhole) {
  ASSERT_NO_FATAL_FAILURE(Start(Terminal{"xterm-256color", true, true, true, 60, 80}));
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    // A colour change at every cell: about 35 bytes a cell in 24-bit colour.
    for (int r = 1; r <= 60; ++r)
      for (int c = 1; c <= kColumns; ++c)
        cells_->At(c, r) = Cell{static_cast<uint8_t>('a' + (r + c + frame) % 26),
                                kAttrs[(r * 7 + c + frame) % sizeof kAttrs]};
    Frame({3, 4, frame == 1});
    std::string bytes = emulator_->Take();
    EXPECT_GT(bytes.size(), size_t{1} << 16);
    ASSERT_EQ(Difference(), "");
  }
}

// A frame cut short leaves the terminal in any state: after Forget the next frame, the
// same cells as before, draws everything again.
TEST_F(WriterTest, AfterForgetTheNextFrameDrawsEverything) {
  ASSERT_NO_FATAL_FAILURE(Start(Terminal{"xterm-256color", true, false, true, 25, 80}));
  Put(1, 1, "title", 0x70);
  Put(3, 7, "text", 0x1E);
  Frame({4, 25, true});
  ASSERT_EQ(Difference(), "");
  // What part of a frame may have left: a cleared screen, a scroll region, a pen, a
  // hidden cursor somewhere else.
  const char kCut[] = "\x1b[2J\x1b[3;9r\x1b[1;31;44m\x1b[?25l\x1b[12;40Hxy";
  Emulator::Sink(emulator_.get(), kCut, sizeof kCut - 1);
  writer_->Forget();
  Frame({4, 25, true});
  EXPECT_EQ(Difference(), "");
}

// ---- the way in and out ----

TEST_F(WriterTest, EnterAndLeaveSetAndResetEveryMode) {
  ASSERT_NO_FATAL_FAILURE(Start(Terminal{"xterm-256color", true, false, true, 25, 80}));
  Put(1, 1, "x", 0x1E);
  Frame({5, 5, true});
  std::string in = emulator_->Take();
  for (const char* s : {"\x1b[?1049h", "\x1b[?1h\x1b=", "\x1b[?1007h", "\x1b[4 q"})
    EXPECT_NE(in.find(s), std::string::npos) << testing::PrintToString(s);
  Scroll(2, 24, -1, 0x07);
  Frame({1, 1, false});
  writer_->Leave();
  std::string out = emulator_->Take();
  // Pen, region, cursor shape and visibility, alternate scroll, keypad, then the screen.
  const char* order[] = {"\x1b(B\x1b[m", "\x1b[1;25r",    "\x1b[0 q",   "\x1b[?25h",
                         "\x1b[?1007l",  "\x1b[?1l\x1b>", "\x1b[?1049l"};
  size_t at = 0;
  for (const char* s : order) {
    size_t found = out.find(s, at);
    EXPECT_NE(found, std::string::npos)
        << testing::PrintToString(s) << " in " << testing::PrintToString(out);
    if (found != std::string::npos) at = found;
  }
  // The emergency way out holds the same, whatever state the terminal is in.
  const std::string emergency = writer_->EmergencyLeave();
  for (const char* s : order)
    EXPECT_NE(emergency.find(s), std::string::npos) << testing::PrintToString(s);
}

}  // namespace
}  // namespace folio
