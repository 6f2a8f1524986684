// The terminal's output: a model of what the terminal shows (its cells, SGR pen, cursor,
// scroll region and modes) and the fewest bytes that turn it into the next frame, built
// from terminfo strings into one buffer.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "screen/cell_buffer.h"
#include "screen/surface.h"
#include "terminal/terminfo_caps.h"

namespace folio {

/// How attributes and glyphs are shown, decided when the terminal opens.
struct RenderSettings {
  bool colour = true;        ///< else monochrome: bold, underline, reverse and blink only
  bool truecolour = false;   ///< attributes as the exact PC palette in 24-bit SGR
  bool unicode = false;      ///< glyphs as UTF-8; else the locale's characters or fallbacks
  bool wheel = false;        ///< alternate-scroll mode (the wheel sends cursor keys)
  bool cursorShape = false;  ///< the underline cursor through DECSCUSR
};

/// The console's start-up attribute: a cleared screen and the columns past 80 show it.
inline constexpr uint8_t kBlankAttr = 0x07;

/// The PC palette as 24-bit colours, by PC colour number.
inline constexpr uint32_t kPcPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

/// One renderer per terminal. Output collects in a fixed buffer that goes to the sink on
/// `Flush` (or earlier, only when a frame outgrows the buffer).
class Renderer {
 public:
  using Sink = void (*)(void* context, const char* data, size_t size);

  /// Takes the terminal's capabilities and the way to show things. Call once, first.
  void Configure(const TermCaps& caps, const RenderSettings& settings);
  void SetSink(Sink sink, void* context);
  /// The terminal's size. After a change nothing on the terminal is known: the next frame
  /// clears it and draws everything.
  void SetSize(int rows, int cols);
  /// Attribute bit 7: bright backgrounds when true, blinking when false.
  void SetBrightBackgrounds(bool on);

  /// Enters the full-screen mode (alternate screen, keypad, alternate scroll); the next
  /// frame starts with a cleared screen.
  void Enter();
  /// Gives the terminal back: pen, charset, scroll region, cursor and modes as they were
  /// before `Enter`, then the normal screen.
  void Leave();
  bool Entered() const { return entered_; }

  /// Rows `top`..`bottom` (1-based) of the next frame are those of the last one moved by
  /// `delta` rows; the terminal scrolls them in the next `Frame`.
  void Scrolled(int top, int bottom, int delta);
  /// Adds what turns the terminal into `cells` with `cursor`, and flushes.
  void Frame(const CellBuffer& cells, const CursorState& cursor);
  /// Draws the last frame again on a cleared screen (after the terminal was given away).
  void Repaint();
  /// Hands the buffered bytes to the sink.
  void Flush();
  /// Forgets buffered bytes (the terminal is gone).
  void Discard() { length_ = 0; }

  /// The bytes that leave the full-screen mode whatever state the terminal is in, for a
  /// handler that cannot ask the renderer; returns their length (at most `size`).
  size_t EmergencyLeave(char* out, size_t size) const;

 private:
  static constexpr uint32_t kUnknown = 0xFFFFFFFFu;  // a cell whose look is not known
  static constexpr uint32_t kDefaultColour = 0xFFFFFFFFu;
  static constexpr uint32_t kRgbColour = 0x1000000u;  // | 0xRRGGBB
  static constexpr int kInfinite = 1 << 20;
  static constexpr int kMaxParam = 256;
  static constexpr size_t kBufferSize = 1 << 15;
  static constexpr int kMaxPending = 16;

  enum Flag : uint8_t { kBold = 1, kBlink = 2, kReverse = 4, kUnderline = 8 };
  struct Pen {
    uint32_t fg = kDefaultColour, bg = kDefaultColour;
    uint8_t flags = 0;
    bool operator==(const Pen&) const = default;
  };
  struct Look {
    Pen pen;
    bool blank = false;     // drawn as a space (black on black of a monochrome screen)
    bool erasable = false;  // erasing in this pen gives exactly its blank cell
  };
  struct Glyph {
    char bytes[4];
    uint8_t length;
    bool acs;      // from the line-drawing set
    bool neutral;  // a space: the same in either character set
  };
  // What the terminal is known to be in, besides its cells.
  struct Modes {
    Pen pen;
    bool penKnown = false;
    bool acs = false, acsKnown = false;
    int row = 0, col = 0;
    bool rowKnown = false, colKnown = false;
    int top = 0, bottom = 0;  // scroll region, 0-based inclusive
    bool regionKnown = false;
    bool cursorVisible = true, cursorShaped = false;
    bool operator==(const Modes&) const = default;
  };
  // Parametrised strings with a cost table.
  enum Param : uint8_t { kCud, kCuu, kCuf, kCub, kHpa, kVpa, kEch, kIndn, kRin, kDl, kIl, kParams };
  enum class Method : uint8_t { kParam, kMargin, kLines };  // SU/SD, IND/RI at a margin, DL/IL
  struct ScrollOp {
    int top, bottom, delta;  // 0-based rows; delta < 0 moves the content up
    uint8_t blankAttr;
  };
  struct Plan {
    bool hints = false;     // the pending scrolls
    bool detected = false;  // `op`
    ScrollOp op{};
    Method method = Method::kParam;
    bool backwards = false;     // rows bottom to top
    bool outsideFirst = false;  // rows the scrolls leave alone before scrolling
    bool edgesFirst = false;    // the first and last rows before the others
  };

  // Output.
  void Put(const char* s, size_t n) {
    if (!counting_) return PutOut(s, n);
    // A dry run: mostly a glyph or a short sequence, copied here rather than by a call.
    if (counted_ + n <= kBufferSize)
      for (size_t i = 0; i < n; ++i) trialBytes_[counted_ + i] = s[i];
    counted_ += n;
  }
  void PutOut(const char* s, size_t n);
  void Put(const std::string& s) { Put(s.data(), s.size()); }
  void PutParam(Param p, int value);
  void PutCup(int row, int col);
  void PutCsr(int top, int bottom);
  void PutShape(int shape);
  // The lengths are looked up where known (0: not yet), and worked out otherwise.
  int ParamCost(Param p, int value) const {
    if (static_cast<unsigned>(value) < kMaxParam && paramCost_[p][value] != 0)
      return paramCost_[p][value];
    return WorkOutParamCost(p, value);
  }
  int CupCost(int row, int col) const {
    if (cupAdditive_ && static_cast<unsigned>(row) < kMaxParam &&
        static_cast<unsigned>(col) < kMaxParam && cupRowCost_[row] != 0 && cupColCost_[col] != 0)
      return cupRowCost_[row] + cupColCost_[col] - cupBase_;
    return WorkOutCupCost(row, col);
  }
  int WorkOutParamCost(Param p, int value) const;
  int WorkOutCupCost(int row, int col) const;
  int CupRowCost(int row) const;
  int CupColCost(int col) const;

  // Building blocks.
  void BuildLooks();
  void BuildGlyphs(const TermCaps& caps);
  void BuildCosts();
  void AddColourParams(uint32_t colour, bool fg, char* buf, size_t* n) const;
  void SetPen(const Pen& pen);
  void SetAcs(bool on);
  void WriteCell(int row, int col, const Cell& cell);
  void MoveTo(int row, int col, const Cell* wantRow);
  int MoveCost(int row, int col, const Cell* wantRow, int* how) const;
  int HorizontalCost(int row, int from, bool known, int to, const Cell* wantRow, int* how) const;
  int RewriteCost(int row, int from, int to, const Cell* wantRow) const;
  bool RewriteIsBestMove(int row, int to, const Cell* wantRow) const;
  bool CornerRow(int row) const;
  bool VerticalSafe(int from, int to) const;
  void Clear();
  // Draws `row` where the terminal does not show it already (RowShown, inline: most rows of
  // most frames are).
  void RenderRow(int row, const Cell* want) {
    if (!RowShown(row)) RenderChangedRow(row, want);
  }
  bool RowShown(int row);
  void RenderChangedRow(int row, const Cell* want);
  void DrawRow(int row, const Cell* want, int first);
  void RenderRows(const CellBuffer& cells, int rows, bool backwards, size_t limit);
  bool CanScroll(Method m, int delta) const;
  void Scroll(const ScrollOp& op, Method m);
  void ShiftCells(const ScrollOp& op, bool erased);
  void MarkUnknown(int top, int bottom);
  void RunPlan(const Plan& plan, const CellBuffer& cells, int rows, size_t limit);
  bool Scrolls(const Plan& plan, int row) const;
  size_t DryRun(const Plan& plan, const CellBuffer& cells, int rows, size_t limit);
  int ChangedRows(const CellBuffer& cells, int rows);
  void Examine(int r, const Cell* want);
  int CellsLeft(int rows, const ScrollOp* op) const;
  int DetectScrolls(const CellBuffer& cells, int rows, ScrollOp* ops, int max);
  void KeepTrial(int slot);
  // A row of the terminal's cells as known: during a dry run through its trial's map, so
  // that the dry run reads the real rows and writes only copies.
  const uint32_t* HaveRow(int row) const {
    return counting_ ? MappedRow(trials_[trial_].rowMap[row]) : &cells_[row * kColumns];
  }
  uint32_t* WritableRow(int row);
  const uint32_t* MappedRow(int index) const {
    return index < kMaxRows ? &cells_[index * kColumns]
                            : &trials_[trial_].cells[(index - kMaxRows) * kColumns];
  }
  uint32_t Pack(const Cell& c) const { return c.ch | (static_cast<uint32_t>(c.attr) << 8); }
  // A row of kColumns cells packed; on a little-endian machine a cell's two bytes already
  // are its packed value, so the row is only widened (which vectorises).
  static void PackRow(const Cell* row, uint32_t* out) {
    if constexpr (std::endian::native == std::endian::little && sizeof(Cell) == 2) {
      uint16_t raw[kColumns];
      std::memcpy(raw, row, sizeof raw);
      for (int c = 0; c < kColumns; ++c) out[c] = raw[c];
    } else {
      for (int c = 0; c < kColumns; ++c)
        out[c] = row[c].ch | (static_cast<uint32_t>(row[c].attr) << 8);
    }
  }
  const Glyph& GlyphOf(const Cell& c) const { return glyphs_[looks_[c.attr].blank ? ' ' : c.ch]; }
  bool IsBlank(const Cell& c) const { return GlyphOf(c).neutral; }

  // The terminal description, with padding taken out of the fixed strings.
  TermCaps caps_;
  RenderSettings settings_;
  std::string capParam_[kParams];
  // Lengths of expanded strings, worked out when first asked for (0: not yet).
  mutable std::array<std::array<int, kMaxParam>, kParams> paramCost_{};
  mutable std::array<int, kMaxParam> cupRowCost_{}, cupColCost_{};
  // A string that is its parameters in decimal between fixed texts ("\e[%p1%dC") is put
  // together here instead of expanded each time; it is checked against the expansion of
  // each value when its length is first worked out, and used only for values that matched.
  struct DecimalForm {
    bool ok = false;
    bool exact = false;  // right for every value, as the string itself shows
    int base = 0;        // added to each parameter (%i)
    int fields = 0;      // parameters in the string: 1 or 2
    // Before the first, between, after the last: at most 16 bytes each.
    char text[3][16] = {};
    uint8_t textLength[3] = {};
    void SetText(const std::string (&parts)[3]);
    int Format(int p1, int p2, char* out) const;
    // The length of `cap`'s expansion for the values, and in `*fast` whether Format gives
    // that expansion.
    int Length(const std::string& cap, int p1, int p2, bool* fast) const;
    static DecimalForm Find(const std::string& cap, int fields);
    bool Parse(const std::string& cap, int count);
  };
  DecimalForm paramForm_[kParams], cupForm_, csrForm_;
  mutable std::array<std::array<bool, kMaxParam>, kParams> paramFast_{};
  mutable std::array<bool, kMaxParam> cupRowFast_{}, cupColFast_{};
  int cupBase_ = 0;
  bool cupAdditive_ = false;
  bool mergeSgr_ = false;  // attributes as one SGR sequence with all parameters
  std::string flagParams_[4], flagCaps_[4];
  std::string fgSeq_[16], bgSeq_[16];        // colour strings by terminal colour number
  std::string fgParams_[16], bgParams_[16];  // ... as SGR parameters
  bool ansiColours_ = true;                  // setaf (ANSI order), else setf (PC order)
  bool sgr0EndsAcs_ = false;
  bool sixteen_ = false;
  bool bright_ = false;

  std::array<Look, 256> looks_{};
  std::array<Glyph, 256> glyphs_{};

  int rows_ = 25, cols_ = 80;
  int modelRows_ = 25;  // rows kept in the model (at most kMaxRows)
  int drawCols_ = 80;   // columns of the cell screen that the terminal has

  // The terminal as far as it is known.
  Modes modes_;
  // The large arrays have no initialisers: every row is written before it is read, and a
  // global renderer's untouched rows then stay out of memory (static storage is zero).
  std::array<uint32_t, kColumns * kMaxRows> cells_;
  bool entered_ = false;
  bool needClear_ = true;

  // Scrolls told since the last frame.
  std::array<ScrollOp, kMaxPending> pending_{};
  int pendingCount_ = 0;

  // The last frame, for Repaint: kept packed in `wantPacked_`, its rows here.
  int lastRows_ = 0;
  CursorState lastCursor_{1, 1, false};
  bool haveLast_ = false;

  // Plans are tried out on copies: a dry run writes its bytes into its trial's buffer
  // instead of the output, and the rows it writes into its trial's rows. The best trial so
  // far is kept while the next one runs in the other slot, and the winner's bytes and rows
  // are then taken over as they are instead of drawing the frame once more.
  struct Trial {
    // Model row r is row rowMap[r] of cells_ (below kMaxRows) or of `cells` (from kMaxRows
    // on), so that trying out a plan copies no rows.
    std::array<uint32_t, kColumns * kMaxRows> cells;
    std::array<uint16_t, kMaxRows> rowMap;
    int used;                             // rows of `cells` in use
    std::array<char, kBufferSize> bytes;  // what it wrote, up to the size of the buffer
    size_t length;                        // bytes it took, including any past the buffer
    Modes modes;                          // the terminal's state after it
  };
  bool counting_ = false;
  size_t counted_ = 0;
  int trial_ = 0;      // the slot of the dry run under way
  int rowsDrawn_ = 0;  // rows RenderRow found changed, in the pass under way
  // Rows drawn in this frame's dry runs, with the state that the move to their first
  // changed cell left: another dry run that reaches that state over the same cells writes
  // the same bytes after its own move.
  static constexpr int kDrawnMax = 8;
  struct Drawn {
    int row;
    Modes before, after;  // after the move to the first changed cell; after the row
    std::array<uint32_t, kColumns> have, result;  // the row's cells before and after
    size_t length;
    std::array<char, 512> bytes;
  };
  std::array<Drawn, kDrawnMax> drawn_;
  int drawnCount_ = 0;
  int passRowsMax_ = 0;         // the most in one pass of the plan last run
  bool stoppedEarly_ = false;   // that dry run stopped before its last row
  char* trialBytes_ = nullptr;  // its bytes
  std::array<Trial, 2> trials_;
  std::array<uint32_t, kColumns * kMaxRows> wantPacked_;  // the frame being drawn, packed
  // Scroll detection.
  std::array<uint64_t, kMaxRows> wantHash_, haveHash_;
  static constexpr int kHashSlots = 512;
  std::array<int16_t, kHashSlots> hashHead_;  // the first terminal row with a hash, or -1
  std::array<int16_t, kMaxRows> hashNext_;    // the next row in the same slot
  std::array<bool, kMaxRows> changedRow_, blankRow_;
  std::array<uint8_t, kMaxRows> erasableFrom_;  // where RenderRow may erase to the end
  // The rows of the last frame (in wantPacked_) whose ends above are worked out for the
  // looks and the size in force.
  int knownRows_ = 0;
  int firstChanged_ = -1, lastChanged_ = -1;
  // Whether row `rowSameFrom_[r]` of cells_ holds row r of the frame, as last compared: the
  // dry runs read cells_ unchanged, so each pair of rows is compared once a frame.
  std::array<uint16_t, kMaxRows> rowSameFrom_;
  std::array<bool, kMaxRows> rowSame_;
  // Whether cells_ holds the last frame (rows below knownRows_): true once a frame is drawn,
  // until the model or the looks change otherwise. While it holds, a row the viewer told of
  // moving is known to be in cells_ where it was, and movedSame_ tells whether that row of
  // cells_ (movedFrom_) holds the frame's row, without comparing them again.
  bool modelIsFrame_ = false;
  std::array<uint16_t, kMaxRows> movedFrom_;
  std::array<bool, kMaxRows> movedSame_;
  // CellsLeft's count for a row where it stays (-1: not yet) and where a scroll frees it
  // (with the blank it then holds), worked out once a frame.
  mutable std::array<int, kMaxRows> stayLeft_, freedLeft_;
  mutable std::array<uint32_t, kMaxRows> freedBlank_;
  mutable std::array<bool, kMaxRows> freedKnown_;
  std::array<uint8_t, kMaxRows> blankFrom_;  // where each row's blank end begins
  std::array<int, 2 * kMaxRows + 1> votes_, voteLow_, voteHigh_;

  Sink sink_ = nullptr;
  void* sinkContext_ = nullptr;
  std::array<char, kBufferSize> buffer_;
  size_t length_ = 0;
};

}  // namespace folio
