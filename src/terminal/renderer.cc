// The renderer: looks and glyphs from the terminal description, cursor motion by cost,
// attribute changes as SGR deltas, scrolling with a region, and the choice among ways of
// drawing a frame by counting the bytes each would take.
#include "terminal/renderer.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "document/cp437.h"
#include "terminal/glyphs.h"

namespace folio {
namespace {

constexpr char kWheelOn[] = "\x1b[?1007h";
constexpr char kWheelOff[] = "\x1b[?1007l";
constexpr int kUnderlineCursor = 4;  // DECSCUSR shapes
constexpr int kDefaultCursor = 0;
constexpr int kMaxRewrite = 12;  // cells rewritten at most instead of moving over them

// PC colour order (blue = 1, red = 4) to ANSI order (red = 1, blue = 4).
int AnsiColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8); }

std::string Expand(const std::string& cap, int p1, int p2 = 0) {
  char buf[256];
  int n = ExpandCap(cap, p1, p2, buf, sizeof buf);
  return std::string(buf, static_cast<size_t>(n));
}

// The parameters of an "Esc [ parameters m" sequence.
bool SgrParams(const std::string& seq, std::string* params) {
  if (seq.size() < 3 || seq[0] != '\x1b' || seq[1] != '[' || seq.back() != 'm') return false;
  for (size_t i = 2; i + 1 < seq.size(); ++i)
    if (!((seq[i] >= '0' && seq[i] <= '9') || seq[i] == ';')) return false;
  *params = seq.substr(2, seq.size() - 3);
  return true;
}

// A row's hash, only to pass over rows that cannot be equal before comparing them.
uint64_t Hash(const uint32_t* cells) {
  // Eight pairs of cells spread over the row: rows of text that differ almost always differ
  // in one of them, and equal hashes are compared in full anyway.
  static_assert(kColumns == 80);
  constexpr int kAt[8] = {0, 2, 4, 6, 16, 32, 54, 78};
  uint64_t h = 1469598103934665603ull;
  for (int at : kAt) {
    uint64_t word;
    std::memcpy(&word, &cells[at], sizeof word);
    h = (h ^ word) * 1099511628211ull;
  }
  return h;
}

// Four cells, compared in one instruction (a lane of the result is all ones where equal).
typedef uint32_t Four __attribute__((vector_size(16)));
typedef int32_t Lanes __attribute__((vector_size(16)));  // what a compare of Fours gives

Four LoadFour(const uint32_t* p) {
  Four x;
  std::memcpy(&x, p, sizeof x);
  return x;
}

// Whether every lane of a compare's result is set.
bool AllLanes(Lanes eq) {
  uint64_t half[2];
  std::memcpy(half, &eq, sizeof half);
  return (half[0] & half[1]) == ~uint64_t{0};
}

bool FourSame(const uint32_t* a, const uint32_t* b) { return AllLanes(LoadFour(a) == LoadFour(b)); }

// The first and the last of the `n` cells where two rows differ (-1: nowhere), passing
// over equal cells four at a time.
int FirstDifference(const uint32_t* a, const uint32_t* b, int n) {
  int c = 0;
  while (c + 4 <= n && FourSame(a + c, b + c)) c += 4;
  for (; c < n; ++c)
    if (a[c] != b[c]) return c;
  return -1;
}

int LastDifference(const uint32_t* a, const uint32_t* b, int n) {
  int c = n;
  while (c >= 4 && FourSame(a + c - 4, b + c - 4)) c -= 4;
  while (c > 0) {
    --c;
    if (a[c] != b[c]) return c;
  }
  return -1;
}

// Where the run of cells that end `row` (before `end`) with `value` under `mask` begins,
// looked at four at a time in one vector compare; the caller looks at the cells before.
int SameFrom(const uint32_t* row, int end, uint32_t mask, uint32_t value) {
  const Four m = {mask, mask, mask, mask}, v = {value, value, value, value};
  // Sixteen at a time while all are the same, then four.
  auto same = [&](int at) { return (LoadFour(row + at) & m) == v; };
  while (end >= 16 && AllLanes(same(end - 16) & same(end - 12) & same(end - 8) & same(end - 4)))
    end -= 16;
  while (end >= 4 && AllLanes(same(end - 4))) end -= 4;
  return end;
}

// Whether all `n` cells of `row` are `value`.
bool AllAre(const uint32_t* row, int n, uint32_t value) {
  if (n <= 0) return true;
  int from = SameFrom(row, n, ~uint32_t{0}, value);
  while (from > 0 && row[from - 1] == value) --from;
  return from == 0;
}

}  // namespace

// ---- set-up ----

void Renderer::Configure(const TermCaps& caps, const RenderSettings& settings) {
  knownRows_ = 0;
  modelIsFrame_ = false;
  caps_ = caps;
  settings_ = settings;
  for (std::string* s :
       {&caps_.smcup, &caps_.rmcup, &caps_.enacs, &caps_.smkx, &caps_.rmkx, &caps_.clear,
        &caps_.bel,   &caps_.civis, &caps_.cnorm, &caps_.se,   &caps_.home, &caps_.cr,
        &caps_.cud1,  &caps_.cuu1,  &caps_.cuf1,  &caps_.cub1, &caps_.el,   &caps_.ind,
        &caps_.ri,    &caps_.il1,   &caps_.dl1,   &caps_.sgr0, &caps_.bold, &caps_.blink,
        &caps_.rev,   &caps_.smul,  &caps_.smacs, &caps_.rmacs})
    *s = WithoutPadding(*s);
  capParam_[kCud] = caps_.cud;
  capParam_[kCuu] = caps_.cuu;
  capParam_[kCuf] = caps_.cuf;
  capParam_[kCub] = caps_.cub;
  capParam_[kHpa] = caps_.hpa;
  capParam_[kVpa] = caps_.vpa;
  capParam_[kEch] = caps_.ech;
  capParam_[kIndn] = caps_.indn;
  capParam_[kRin] = caps_.rin;
  capParam_[kDl] = caps_.dl;
  capParam_[kIl] = caps_.il;
  sixteen_ = caps_.colors >= 16;
  if (settings_.colour && !settings_.truecolour && caps_.setaf.empty() && caps_.setf.empty())
    settings_.colour = false;                    // no way to set a colour
  if (caps_.cnorm.empty()) caps_.civis.clear();  // never hide what cannot be shown again

  // Attributes go out as one SGR sequence when every string the looks use is one.
  const std::string* flagCaps[4] = {&caps_.bold, &caps_.blink, &caps_.rev, &caps_.smul};
  const char* standard[4] = {"1", "5", "7", "4"};
  mergeSgr_ = caps_.sgr0.find("\x1b[m") != std::string::npos ||
              caps_.sgr0.find("\x1b[0m") != std::string::npos;
  for (int i = 0; i < 4; ++i) {
    flagCaps_[i] = *flagCaps[i];
    flagParams_[i].clear();
    if (!flagCaps_[i].empty() && !SgrParams(flagCaps_[i], &flagParams_[i])) mergeSgr_ = false;
  }
  bool ansi = !caps_.setaf.empty();
  for (int i = 0; i < 16; ++i) {
    fgSeq_[i] = Expand(ansi ? caps_.setaf : caps_.setf, i);
    bgSeq_[i] = Expand(ansi ? caps_.setab : caps_.setb, i);
    if (settings_.colour && !settings_.truecolour && (i < 8 || sixteen_) &&
        (!SgrParams(fgSeq_[i], &fgParams_[i]) || !SgrParams(bgSeq_[i], &bgParams_[i])))
      mergeSgr_ = false;
  }
  if (settings_.truecolour) {
    // The 24-bit form is SGR itself: a terminal that takes it takes the standard numbers.
    mergeSgr_ = true;
    for (int i = 0; i < 4; ++i)
      if (flagParams_[i].empty()) flagParams_[i] = standard[i];
  }
  ansiColours_ = ansi;
  sgr0EndsAcs_ = !caps_.rmacs.empty() && caps_.sgr0.find(caps_.rmacs) != std::string::npos;
  BuildCosts();
  BuildLooks();
  BuildGlyphs(caps);
}

void Renderer::SetSink(Sink sink, void* context) {
  sink_ = sink;
  sinkContext_ = context;
}

void Renderer::SetSize(int rows, int cols) {
  knownRows_ = 0;
  modelIsFrame_ = false;
  rows_ = std::max(rows, 1);
  cols_ = std::max(cols, 1);
  modelRows_ = std::min(rows_, kMaxRows);
  drawCols_ = std::min(cols_, kColumns);
  needClear_ = true;
  pendingCount_ = 0;
  // The terminal may have reset its scroll region, and moved the cursor.
  modes_.regionKnown = caps_.csr.empty();
  modes_.top = 0;
  modes_.bottom = rows_ - 1;
  modes_.rowKnown = modes_.colKnown = false;
}

void Renderer::SetBrightBackgrounds(bool on) {
  if (on == bright_) return;
  bright_ = on;
  BuildLooks();
  knownRows_ = 0;
  modelIsFrame_ = false;
  // Cells with bit 7 change their look: the next frame writes them again.
  // Only the rows in the model: the others are written before they are next read.
  for (size_t i = 0; i < static_cast<size_t>(modelRows_) * kColumns; ++i)
    if (cells_[i] != kUnknown && (cells_[i] & 0x8000u)) cells_[i] = kUnknown;
}

// The lengths of the parameterised strings are left to be worked out when first asked for:
// expanding every value of every one here took thousands of terminfo calls, about a
// millisecond at every start.
void Renderer::BuildCosts() {
  for (auto& costs : paramCost_) costs.fill(0);
  cupRowCost_.fill(0);
  cupColCost_.fill(0);
  for (auto& fast : paramFast_) fast.fill(false);
  cupRowFast_.fill(false);
  cupColFast_.fill(false);
  for (int p = 0; p < kParams; ++p) paramForm_[p] = DecimalForm::Find(capParam_[p], 1);
  cupForm_ = DecimalForm::Find(caps_.cup, 2);
  csrForm_ = DecimalForm{};
  csrForm_.Parse(caps_.csr, 2);
  cupBase_ = static_cast<int>(Expand(caps_.cup, 0, 0).size());
  // Decimal fields make the length of a position the sum of its parts; check on a few.
  cupAdditive_ = true;
  const int samples[][2] = {{1, 1}, {9, 9}, {9, 99}, {99, 9}, {24, 79}, {254, 255}, {100, 100}};
  for (const auto& s : samples)
    if (static_cast<int>(Expand(caps_.cup, s[0], s[1]).size()) !=
        CupRowCost(s[0]) + CupColCost(s[1]) - cupBase_)
      cupAdditive_ = false;
}

void Renderer::BuildLooks() {
  for (int a = 0; a < 256; ++a) {
    Look look;
    int fg = a & 0x0F, bg = (a >> 4) & 0x07;
    bool bit7 = (a & 0x80) != 0;
    uint8_t flags = 0;
    if (!settings_.colour) {
      // A monochrome display: reverse for black on grey, underline for "blue" on black,
      // nothing for black on black, intensity as bold, bit 7 as blinking.
      int fg3 = a & 0x07;
      if (bg == 7 && fg3 == 0) {
        flags |= kReverse;
      } else if (bg == 0 && fg3 == 0) {
        look.blank = true;
      } else if (bg == 0 && fg3 == 1) {
        flags |= kUnderline;
      }
      if ((a & 0x08) && !look.blank) flags |= kBold;
      if (bit7) flags |= kBlink;
    } else {
      int bg16 = bg;
      if (bit7) {
        if (bright_) {
          bg16 |= 8;
        } else {
          flags |= kBlink;
        }
      }
      auto colour = [&](int pc) {
        return static_cast<uint32_t>(ansiColours_ ? AnsiColour(pc) : pc);
      };
      if (settings_.truecolour) {
        look.pen.fg = kRgbColour | kPcPalette[fg];
        look.pen.bg = kRgbColour | kPcPalette[bg16];
      } else if (sixteen_) {
        look.pen.fg = colour(fg);
        look.pen.bg = colour(bg16);
      } else {
        // Eight colours: bold gives the bright foreground; a bright background is shown
        // as its dark colour, the nearest a basic terminal has.
        if (fg & 8) flags |= kBold;
        look.pen.fg = colour(fg & 7);
        look.pen.bg = colour(bg16 & 7);
      }
    }
    look.pen.flags = flags;
    look.erasable = (flags & (kReverse | kUnderline)) == 0 &&
                    (caps_.bce || (look.pen.fg == kDefaultColour && look.pen.bg == kDefaultColour));
    looks_[a] = look;
  }
}

void Renderer::BuildGlyphs(const TermCaps& caps) {
  char acsMap[128] = {};
  if (!caps.smacs.empty())
    for (size_t i = 0; i + 1 < caps.acsc.size(); i += 2) {
      unsigned char from = static_cast<unsigned char>(caps.acsc[i]);
      if (from < 128) acsMap[from] = caps.acsc[i + 1];
    }
  for (int b = 0; b < 256; ++b) {
    uint32_t cp = b == 0 ? ' ' : kCp437Glyphs[b];
    Glyph g{};
    if (settings_.unicode || (cp >= 32 && cp < 127)) {
      g.length = static_cast<uint8_t>(EncodeUtf8(cp, g.bytes));
    } else {
      // A locale with its own 8-bit character set may still hold the glyph (é in Latin-1).
      char mb[MB_LEN_MAX];
      std::mbstate_t st = {};
      size_t n = static_cast<size_t>(-1);
      if (cp >= 128 && std::iswprint(static_cast<wint_t>(cp)))
        n = std::wcrtomb(mb, static_cast<wchar_t>(cp), &st);
      if (n != static_cast<size_t>(-1) && n >= 1 && n <= sizeof g.bytes) {
        std::memcpy(g.bytes, mb, n);
        g.length = static_cast<uint8_t>(n);
      } else {
        FallbackGlyph fb = FallbackFor(static_cast<uint8_t>(b));
        unsigned char letter = static_cast<unsigned char>(fb.acs);
        if (letter != 0 && letter < 128 && acsMap[letter] != 0) {
          g.bytes[0] = acsMap[letter];
          g.acs = true;
        } else {
          g.bytes[0] = fb.ascii;
        }
        g.length = 1;
      }
    }
    g.neutral = !g.acs && g.length == 1 && g.bytes[0] == ' ';
    glyphs_[b] = g;
  }
}

// ---- output ----

void Renderer::PutOut(const char* s, size_t n) {
  if (length_ + n > buffer_.size()) Flush();
  if (n > buffer_.size()) {
    if (sink_ != nullptr) sink_(sinkContext_, s, n);
    return;
  }
  std::memcpy(buffer_.data() + length_, s, n);
  length_ += n;
}

void Renderer::Flush() {
  if (length_ > 0 && sink_ != nullptr) sink_(sinkContext_, buffer_.data(), length_);
  length_ = 0;
}

void Renderer::DecimalForm::SetText(const std::string (&parts)[3]) {
  for (int i = 0; i < 3; ++i) {
    textLength[i] = static_cast<uint8_t>(std::min(parts[i].size(), sizeof text[i]));
    std::memcpy(text[i], parts[i].data(), textLength[i]);
  }
}

int Renderer::DecimalForm::Format(int p1, int p2, char* out) const {
  int n = 0;
  auto add = [&](int part) {
    for (int i = 0; i < textLength[part]; ++i) out[n++] = text[part][i];
  };
  auto number = [&](int v) {
    char digits[12];
    int d = 0;
    unsigned u = static_cast<unsigned>(v + base);
    do {
      digits[d++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0);
    while (d > 0) out[n++] = digits[--d];
  };
  add(0);
  number(p1);
  add(1);
  if (fields == 2) {
    number(p2);
    add(2);
  }
  return n;
}

// The form of a string made only of fixed text ("%%" for a per cent sign), an optional
// "%i", and "%p1%d" (then "%p2%d") in order: its expansion is that text with the values in
// decimal, for every value, so none needs to be checked.
bool Renderer::DecimalForm::Parse(const std::string& cap, int count) {
  // Padding ("$<5>") is taken out of the expansion: such strings are checked value by value.
  if (cap.find("$<") != std::string::npos) return false;
  std::string parts[3];
  int part = 0;
  bool inc = false;
  for (size_t i = 0; i < cap.size();) {
    if (cap[i] != '%') {
      parts[part] += cap[i++];
      continue;
    }
    std::string_view rest(cap.data() + i, cap.size() - i);
    if (rest.starts_with("%%")) {
      parts[part] += '%';
      i += 2;
    } else if (rest.starts_with("%i") && !inc && part == 0) {
      inc = true;
      i += 2;
    } else if (part < count && rest.starts_with(part == 0 ? "%p1%d" : "%p2%d")) {
      ++part;
      i += 5;
    } else {
      return false;
    }
  }
  if (part != count) return false;
  for (const std::string& t : parts)
    if (t.size() > 16) return false;
  ok = exact = true;
  base = inc ? 1 : 0;
  fields = count;
  SetText(parts);
  return true;
}

// The form of `cap` when its expansion for the sample values shows them in decimal
// between fixed texts; unless the string itself shows that, the values are checked one by
// one before use.
Renderer::DecimalForm Renderer::DecimalForm::Find(const std::string& cap, int fields) {
  DecimalForm form;
  if (cap.empty() || form.Parse(cap, fields)) return form;
  const int samples[2] = {137, 219};
  std::string e = Expand(cap, samples[0], samples[1]);
  size_t at = 0;
  std::string parts[3];
  int base = -1;
  for (int f = 0; f < fields; ++f) {
    size_t found = std::string::npos;
    for (int b = 0; b <= 1 && found == std::string::npos; ++b) {
      if (base >= 0 && b != base) continue;
      found = e.find(std::to_string(samples[f] + b), at);
      if (found != std::string::npos) base = b;
    }
    if (found == std::string::npos) return form;
    parts[f] = e.substr(at, found - at);
    at = found + 3;
  }
  parts[fields] = e.substr(at);
  for (const std::string& t : parts)
    if (t.size() > 16) return form;
  form.ok = true;
  form.base = base;
  form.fields = fields;
  form.SetText(parts);
  return form;
}

int Renderer::DecimalForm::Length(const std::string& cap, int p1, int p2, bool* fast) const {
  char buf[64];
  if (exact) {
    *fast = true;
    return Format(p1, p2, buf);
  }
  std::string e = Expand(cap, p1, p2);
  *fast = ok && e == std::string_view(buf, static_cast<size_t>(Format(p1, p2, buf)));
  return static_cast<int>(e.size());
}

int Renderer::WorkOutParamCost(Param p, int value) const {
  if (value < 0 || value >= kMaxParam) {
    return capParam_[p].empty() ? kInfinite : static_cast<int>(Expand(capParam_[p], value).size());
  }
  int& cost = paramCost_[p][value];
  if (capParam_[p].empty()) {
    cost = kInfinite;
  } else if (cost == 0) {
    cost = paramForm_[p].Length(capParam_[p], value, 0, &paramFast_[p][value]);
  }
  return cost;
}

int Renderer::CupRowCost(int row) const {
  int& cost = cupRowCost_[row];
  if (cost == 0) cost = cupForm_.Length(caps_.cup, row, 0, &cupRowFast_[row]);
  return cost;
}

int Renderer::CupColCost(int col) const {
  int& cost = cupColCost_[col];
  if (cost == 0) cost = cupForm_.Length(caps_.cup, 0, col, &cupColFast_[col]);
  return cost;
}

void Renderer::PutParam(Param p, int value) {
  if (value >= 0 && value < kMaxParam && ParamCost(p, value) > 0 && paramFast_[p][value]) {
    char buf[64];
    Put(buf, static_cast<size_t>(paramForm_[p].Format(value, 0, buf)));
    return;
  }
  Put(Expand(capParam_[p], value));
}

int Renderer::WorkOutCupCost(int row, int col) const {
  if (cupAdditive_ && row >= 0 && col >= 0 && row < kMaxParam && col < kMaxParam)
    return CupRowCost(row) + CupColCost(col) - cupBase_;
  return static_cast<int>(Expand(caps_.cup, row, col).size());
}

void Renderer::PutCup(int row, int col) {
  if (cupAdditive_ && row >= 0 && col >= 0 && row < kMaxParam && col < kMaxParam &&
      CupRowCost(row) > 0 && CupColCost(col) > 0 && cupRowFast_[row] && cupColFast_[col]) {
    char buf[64];
    Put(buf, static_cast<size_t>(cupForm_.Format(row, col, buf)));
  } else {
    Put(Expand(caps_.cup, row, col));
  }
  modes_.row = row;
  modes_.col = col;
  modes_.rowKnown = modes_.colKnown = true;
}

void Renderer::PutCsr(int top, int bottom) {
  if (csrForm_.exact) {
    char buf[64];
    Put(buf, static_cast<size_t>(csrForm_.Format(top, bottom, buf)));
  } else {
    Put(Expand(caps_.csr, top, bottom));
  }
  modes_.top = top;
  modes_.bottom = bottom;
  modes_.regionKnown = true;
  // Setting the region homes the cursor on some terminals and leaves it on others.
  modes_.rowKnown = modes_.colKnown = false;
}

void Renderer::PutShape(int shape) {
  if (!caps_.ss.empty()) {
    Put(Expand(caps_.ss, shape));
  } else {
    char buf[16];
    int n = std::snprintf(buf, sizeof buf, "\x1b[%d q", shape);
    Put(buf, static_cast<size_t>(n));
  }
}

// ---- attributes ----

void Renderer::AddColourParams(uint32_t colour, bool fg, char* buf, size_t* n) const {
  char part[32];
  int len = 0;
  if (colour & kRgbColour) {
    len = std::snprintf(part, sizeof part, "%d;2;%u;%u;%u", fg ? 38 : 48, (colour >> 16) & 0xFF,
                        (colour >> 8) & 0xFF, colour & 0xFF);
  } else {
    const std::string& p = fg ? fgParams_[colour & 15] : bgParams_[colour & 15];
    len = static_cast<int>(std::min(p.size(), sizeof part));
    std::memcpy(part, p.data(), static_cast<size_t>(len));
  }
  if (*n > 2) buf[(*n)++] = ';';
  std::memcpy(buf + *n, part, static_cast<size_t>(len));
  *n += static_cast<size_t>(len);
}

void Renderer::SetPen(const Pen& want) {
  Modes& m = modes_;
  if (m.penKnown && m.pen == want) return;
  bool reset = !m.penKnown || (m.pen.flags & ~want.flags) != 0 ||
               (want.fg == kDefaultColour && m.pen.fg != kDefaultColour) ||
               (want.bg == kDefaultColour && m.pen.bg != kDefaultColour);
  uint8_t flags = reset ? want.flags : static_cast<uint8_t>(want.flags & ~m.pen.flags);
  bool fg = want.fg != kDefaultColour && (reset || want.fg != m.pen.fg);
  bool bg = want.bg != kDefaultColour && (reset || want.bg != m.pen.bg);
  if (mergeSgr_) {
    char buf[160];
    size_t n = 2;
    buf[0] = '\x1b';
    buf[1] = '[';
    if (reset && (flags != 0 || fg || bg)) buf[n++] = '0';
    for (int i = 0; i < 4; ++i) {
      const std::string& p = flagParams_[i];
      if (!(flags & (1 << i)) || p.empty() || p.size() > 16) continue;
      if (n > 2) buf[n++] = ';';
      std::memcpy(buf + n, p.data(), p.size());
      n += p.size();
    }
    if (fg) AddColourParams(want.fg, true, buf, &n);
    if (bg) AddColourParams(want.bg, false, buf, &n);
    buf[n++] = 'm';
    Put(buf, n);
  } else {
    if (reset) {
      Put(caps_.sgr0);
      if (sgr0EndsAcs_) {
        m.acs = false;
        m.acsKnown = true;
      }
    }
    for (int i = 0; i < 4; ++i)
      if (flags & (1 << i)) Put(flagCaps_[i]);
    if (fg) Put(fgSeq_[want.fg & 15]);
    if (bg) Put(bgSeq_[want.bg & 15]);
  }
  m.pen = want;
  m.penKnown = true;
}

void Renderer::SetAcs(bool on) {
  Modes& m = modes_;
  if (m.acsKnown && m.acs == on) return;
  Put(on ? caps_.smacs : caps_.rmacs);
  m.acs = on;
  m.acsKnown = true;
}

void Renderer::WriteCell(int row, int col, const Cell& cell) {
  const Look& look = looks_[cell.attr];
  const Glyph& g = GlyphOf(cell);
  SetPen(look.pen);
  if (!g.neutral) SetAcs(g.acs);
  Put(g.bytes, g.length);
  WritableRow(row)[col] = Pack(cell);
  Modes& m = modes_;
  m.col = col + 1;
  if (m.col >= cols_) {
    if (!caps_.am) {
      m.col = cols_ - 1;
    } else if (caps_.xenl) {
      m.colKnown = false;  // the wrap waits: where the cursor is depends on the terminal
    } else {
      ++m.row;
      m.col = 0;
    }
  }
}

// ---- cursor motion ----

bool Renderer::VerticalSafe(int from, int to) const {
  const Modes& m = modes_;
  if (!m.regionKnown) return false;
  // Relative moves stop at the scroll region's margins (and line feed scrolls there).
  if (to > from) return !(from <= m.bottom && to > m.bottom);
  return !(from >= m.top && to < m.top);
}

int Renderer::RewriteCost(int row, int from, int to, const Cell* wantRow) const {
  const Modes& m = modes_;
  if (wantRow == nullptr || to - from > kMaxRewrite || to > drawCols_ || !m.penKnown)
    return kInfinite;
  int cost = 0;
  for (int k = from; k < to; ++k) {
    const Cell& c = wantRow[k];
    if (HaveRow(row)[k] != Pack(c) || !(looks_[c.attr].pen == m.pen)) return kInfinite;
    const Glyph& g = GlyphOf(c);
    if (!g.neutral && (!m.acsKnown || g.acs != m.acs)) return kInfinite;
    cost += g.length;
  }
  return cost;
}

// How = 1 rewrite, 2 cuf1 * n, 3 cuf, 4 cub1 * n, 5 cub, 6 hpa, 7 cr, 8 cr + rewrite,
// 9 cr + cuf1 * n, 10 cr + cuf.
int Renderer::HorizontalCost(int row, int from, bool known, int to, const Cell* wantRow,
                             int* how) const {
  int best = kInfinite;
  auto take = [&](int cost, int h) {
    if (cost < best) {
      best = cost;
      *how = h;
    }
  };
  int cuf1 = caps_.cuf1.empty() ? kInfinite : static_cast<int>(caps_.cuf1.size());
  int cub1 = caps_.cub1.empty() ? kInfinite : static_cast<int>(caps_.cub1.size());
  if (known) {
    if (from == to) {
      *how = 0;
      return 0;
    }
    if (to > from) {
      int n = to - from;
      take(RewriteCost(row, from, to, wantRow), 1);
      take(n * cuf1, 2);
      take(ParamCost(kCuf, n), 3);
    } else {
      int n = from - to;
      take(n * cub1, 4);
      take(ParamCost(kCub, n), 5);
    }
  }
  take(ParamCost(kHpa, to), 6);
  if (!caps_.cr.empty()) {
    int cr = static_cast<int>(caps_.cr.size());
    if (to == 0) {
      take(cr, 7);
    } else {
      take(cr + RewriteCost(row, 0, to, wantRow), 8);
      take(cr + to * cuf1, 9);
      take(cr + ParamCost(kCuf, to), 10);
    }
  }
  return best;
}

// How = vertical * 16 + horizontal; vertical 0 none, 1 cud1 * n, 2 cud, 3 cuu1 * n, 4 cuu,
// 5 vpa, 6 cup, 7 home.
int Renderer::MoveCost(int row, int col, const Cell* wantRow, int* how) const {
  const Modes& m = modes_;
  int best = CupCost(row, col);
  *how = 6 << 4;
  if (row == 0 && col == 0 && !caps_.home.empty() && static_cast<int>(caps_.home.size()) < best) {
    best = static_cast<int>(caps_.home.size());
    *how = 7 << 4;
  }
  if (!m.rowKnown) return best;
  int vCost[4], vHow[4], nv = 0;
  if (row == m.row) {
    vCost[nv] = 0;
    vHow[nv++] = 0;
  } else if (VerticalSafe(m.row, row)) {
    int n = std::abs(row - m.row);
    const std::string& one = row > m.row ? caps_.cud1 : caps_.cuu1;
    if (!one.empty()) {
      vCost[nv] = n * static_cast<int>(one.size());
      vHow[nv++] = row > m.row ? 1 : 3;
    }
    vCost[nv] = ParamCost(row > m.row ? kCud : kCuu, n);
    vHow[nv++] = row > m.row ? 2 : 4;
  }
  vCost[nv] = ParamCost(kVpa, row);
  vHow[nv++] = 5;
  // The horizontal part is the same whichever way the row is reached: worked out once.
  int h = 0, hCost = -1;
  for (int i = 0; i < nv; ++i) {
    if (vCost[i] >= best) continue;
    if (hCost < 0) hCost = HorizontalCost(row, m.col, m.colKnown, col, wantRow, &h);
    int cost = vCost[i] + hCost;
    if (cost < best) {
      best = cost;
      *how = vHow[i] << 4 | h;
    }
  }
  return best;
}

// Whether MoveCost would reach `to` on the cursor's row by writing out the cells between
// (the same answer, without working out the costs of every other way).
bool Renderer::RewriteIsBestMove(int row, int to, const Cell* wantRow) const {
  const Modes& m = modes_;
  if (!m.rowKnown || !m.colKnown || m.row != row || to <= m.col) return false;
  const int cost = RewriteCost(row, m.col, to, wantRow);
  if (cost >= kInfinite || cost >= CupCost(row, to)) return false;
  // Every other horizontal way is taken only when it is strictly shorter; a carriage return
  // and a rewrite from the first column costs more than this rewrite.
  const int n = to - m.col;
  const int cuf1 = caps_.cuf1.empty() ? kInfinite : static_cast<int>(caps_.cuf1.size());
  if (n * cuf1 < cost || ParamCost(kCuf, n) < cost || ParamCost(kHpa, to) < cost) return false;
  if (!caps_.cr.empty()) {
    const int cr = static_cast<int>(caps_.cr.size());
    if (cr + to * cuf1 < cost || cr + ParamCost(kCuf, to) < cost) return false;
  }
  return true;
}

void Renderer::MoveTo(int row, int col, const Cell* wantRow) {
  Modes& m = modes_;
  if (m.rowKnown && m.colKnown && m.row == row && m.col == col) return;
  int how = 0;
  MoveCost(row, col, wantRow, &how);
  int v = how >> 4, h = how & 15;
  if (v == 6) {
    PutCup(row, col);
    return;
  }
  if (v == 7) {
    Put(caps_.home);
    m.row = m.col = 0;
    m.rowKnown = m.colKnown = true;
    return;
  }
  int n = std::abs(row - m.row);
  switch (v) {
    case 1:
      for (int i = 0; i < n; ++i) Put(caps_.cud1);
      break;
    case 2:
      PutParam(kCud, n);
      break;
    case 3:
      for (int i = 0; i < n; ++i) Put(caps_.cuu1);
      break;
    case 4:
      PutParam(kCuu, n);
      break;
    case 5:
      PutParam(kVpa, row);
      break;
    default:
      break;
  }
  m.row = row;
  auto rewrite = [&](int from) {
    for (int k = from; k < col; ++k) {
      const Glyph& g = GlyphOf(wantRow[k]);
      Put(g.bytes, g.length);
    }
  };
  switch (h) {
    case 1:
      rewrite(m.col);
      break;
    case 2:
      for (int i = m.col; i < col; ++i) Put(caps_.cuf1);
      break;
    case 3:
      PutParam(kCuf, col - m.col);
      break;
    case 4:
      for (int i = col; i < m.col; ++i) Put(caps_.cub1);
      break;
    case 5:
      PutParam(kCub, m.col - col);
      break;
    case 6:
      PutParam(kHpa, col);
      break;
    case 7:
      Put(caps_.cr);
      break;
    case 8:
      Put(caps_.cr);
      rewrite(0);
      break;
    case 9:
      Put(caps_.cr);
      for (int i = 0; i < col; ++i) Put(caps_.cuf1);
      break;
    case 10:
      Put(caps_.cr);
      PutParam(kCuf, col);
      break;
    default:
      break;
  }
  m.col = col;
  m.rowKnown = m.colKnown = true;
}

// ---- drawing ----

void Renderer::Clear() {
  needClear_ = false;
  modelIsFrame_ = false;
  pendingCount_ = 0;  // scrolls of what is cleared away
  if (caps_.clear.empty()) {
    MarkUnknown(0, modelRows_ - 1);
    return;
  }
  const Look& blank = looks_[kBlankAttr];
  SetPen(blank.pen);
  Put(caps_.clear);
  modes_.row = modes_.col = 0;
  modes_.rowKnown = modes_.colKnown = true;
  uint32_t value = blank.erasable ? Pack(Cell{' ', kBlankAttr}) : kUnknown;
  std::fill_n(cells_.begin(), modelRows_ * kColumns, value);
}

void Renderer::MarkUnknown(int top, int bottom) {
  top = std::max(top, 0);
  bottom = std::min(bottom, modelRows_ - 1);
  for (int r = top; r <= bottom; ++r) std::fill_n(WritableRow(r), kColumns, kUnknown);
}

bool Renderer::RowShown(int row) {
  const int cols = drawCols_;
  const uint32_t* packed = &wantPacked_[row * kColumns];
  const int from = counting_ ? trials_[trial_].rowMap[row] : kMaxRows;
  if (from < kMaxRows) {
    // A row of cells_ that this dry run has not written: the answer may be known.
    if (rowSameFrom_[row] != from) {
      rowSameFrom_[row] = static_cast<uint16_t>(from);
      rowSame_[row] = movedFrom_[row] == from ? movedSame_[row]
                                              : std::memcmp(&cells_[from * kColumns], packed,
                                                            sizeof(uint32_t) * cols) == 0;
    }
    return rowSame_[row];
  }
  return std::memcmp(HaveRow(row), packed, sizeof(uint32_t) * cols) == 0;
}

void Renderer::RenderChangedRow(int row, const Cell* want) {
  const int cols = drawCols_;
  const uint32_t* packed = &wantPacked_[row * kColumns];
  ++rowsDrawn_;
  const uint32_t* current = HaveRow(row);
  const int first = FirstDifference(current, packed, cols);
  if (!counting_) return DrawRow(row, want, first);
  // DrawRow begins with the move to the row's first changed cell (but for the corner cell
  // that cannot be written): made here, so that what follows it depends only on the state
  // it leaves, and a dry run takes over the bytes of the rest of a row drawn from that state
  // in an earlier one.
  const size_t rowBytes = sizeof(uint32_t) * cols;
  if (!(CornerRow(row) && first == cols - 1)) MoveTo(row, first, want);
  for (int i = 0; i < drawnCount_; ++i) {
    const Drawn& d = drawn_[i];
    if (d.row != row || !(d.before == modes_) || std::memcmp(d.have.data(), current, rowBytes) != 0)
      continue;
    std::memcpy(WritableRow(row), d.result.data(), rowBytes);
    Put(d.bytes.data(), d.length);
    modes_ = d.after;
    return;
  }
  Drawn* d = drawnCount_ < kDrawnMax ? &drawn_[drawnCount_] : nullptr;
  const size_t start = counted_;
  if (d != nullptr) {
    d->row = row;
    d->before = modes_;
    std::memcpy(d->have.data(), current, rowBytes);
  }
  DrawRow(row, want, first);
  const size_t length = counted_ - start;
  if (d != nullptr && length <= d->bytes.size() && counted_ <= kBufferSize) {
    d->after = modes_;
    d->length = length;
    std::memcpy(d->bytes.data(), trialBytes_ + start, length);
    std::memcpy(d->result.data(), HaveRow(row), rowBytes);
    ++drawnCount_;
  }
}

// Without a delayed wrap, writing the last column of the bottom row would scroll.
bool Renderer::CornerRow(int row) const {
  return caps_.am && !caps_.xenl && drawCols_ == cols_ &&
         (row == rows_ - 1 || (modes_.regionKnown && row == modes_.bottom));
}

// Draws the cells of `row` that differ from what the terminal shows, the first of them at
// `first`.
void Renderer::DrawRow(int row, const Cell* want, int first) {
  const int cols = drawCols_;
  const uint32_t* packed = &wantPacked_[row * kColumns];
  uint32_t* have = WritableRow(row);
  int last = first < 0 ? -1 : LastDifference(have, packed, cols);
  const int tail = erasableFrom_[row];  // worked out once a frame (ChangedRows)
  const Look& tailLook = looks_[want[cols - 1].attr];
  const bool corner = CornerRow(row);
  const int elCost = static_cast<int>(caps_.el.size());
  for (int c = first; c <= last;) {
    if (have[c] == packed[c]) {
      ++c;
      continue;
    }
    if (c >= tail && (last - c + 1 > elCost || (corner && last == cols - 1))) {
      MoveTo(row, c, want);
      SetPen(tailLook.pen);
      Put(caps_.el);
      for (int k = c; k < cols; ++k) have[k] = Pack(want[k]);
      return;
    }
    if (corner && c == cols - 1) {
      have[c] = Pack(want[c]);  // cannot be written; left as it is
      break;
    }
    // A run of blanks in one attribute: erasing it may be shorter than writing it.
    if (!capParam_[kEch].empty() && IsBlank(want[c]) && looks_[want[c].attr].erasable) {
      int n = 1;
      while (c + n < cols && IsBlank(want[c + n]) && want[c + n].attr == want[c].attr) ++n;
      int onward = 0;
      if (c + n <= last) {
        onward = std::min(ParamCost(kCuf, n), ParamCost(kHpa, c + n));
      } else if (corner && c + n == cols) {
        onward = kInfinite;
      }
      if (n > 3 && ParamCost(kEch, n) + onward < n) {
        MoveTo(row, c, want);
        SetPen(looks_[want[c].attr].pen);
        PutParam(kEch, n);
        for (int k = c; k < c + n; ++k) have[k] = Pack(want[k]);
        c += n;
        continue;
      }
    }
    MoveTo(row, c, want);
    WriteCell(row, c, want[c]);
    ++c;
    // The rest of a run of changed characters in the same attribute and character set
    // needs no move and no change of pen: only their glyphs.
    const uint8_t attr = want[c - 1].attr;
    const Modes& m = modes_;
    for (;;) {
      while (c <= last && c + 1 < cols_ && m.colKnown && m.col == c && have[c] != packed[c] &&
             want[c].attr == attr) {
        const Glyph& g = GlyphOf(want[c]);
        if (g.neutral || g.acs != m.acs) break;
        Put(g.bytes, g.length);
        have[c] = packed[c];
        modes_.col = ++c;
      }
      // A few cells the terminal already shows before the next changed one (the space
      // between two words): where the move over them would be to write them out, and the
      // changed cell is written plainly, they are written here without working out the move.
      if (c > last || !m.colKnown || m.col != c || have[c] != packed[c]) break;
      int next = c + 1;
      while (next <= last && next - c <= kMaxRewrite && have[next] == packed[next]) ++next;
      if (next > last || have[next] == packed[next] || next >= tail ||
          (corner && next == cols - 1) ||
          (!capParam_[kEch].empty() && IsBlank(want[next]) && looks_[want[next].attr].erasable) ||
          !RewriteIsBestMove(row, next, want))
        break;
      for (; c < next; ++c) {
        const Glyph& g = GlyphOf(want[c]);
        Put(g.bytes, g.length);
      }
      modes_.col = c;
    }
  }
}

void Renderer::RenderRows(const CellBuffer& cells, int rows, bool backwards, size_t limit) {
  for (int i = 0; i < rows; ++i) {
    int r = backwards ? rows - 1 - i : i;
    RenderRow(r, &cells.cells[r * kColumns]);
    if (counting_ && counted_ >= limit) {
      stoppedEarly_ = i + 1 < rows;
      return;
    }
  }
}

// ---- scrolling ----

bool Renderer::CanScroll(Method method, int delta) const {
  switch (method) {
    case Method::kParam:
      return !caps_.csr.empty() && !capParam_[delta < 0 ? kIndn : kRin].empty();
    case Method::kMargin:
      return !caps_.csr.empty() && !(delta < 0 ? caps_.ind : caps_.ri).empty();
    case Method::kLines:
      return (!capParam_[kDl].empty() || !caps_.dl1.empty()) &&
             (!capParam_[kIl].empty() || !caps_.il1.empty());
  }
  return false;
}

void Renderer::ShiftCells(const ScrollOp& op, bool erased) {
  int height = op.bottom - op.top + 1;
  int n = std::min(std::abs(op.delta), height);
  uint32_t blank = erased ? Pack(Cell{' ', op.blankAttr}) : kUnknown;
  if (counting_) {
    // A dry run moves the rows' places, not their cells; the freed rows get copies.
    auto* map = trials_[trial_].rowMap.data();
    if (op.delta < 0) {
      std::rotate(map + op.top, map + op.top + n, map + op.bottom + 1);
    } else {
      std::rotate(map + op.top, map + op.bottom + 1 - n, map + op.bottom + 1);
    }
    int from = op.delta < 0 ? op.bottom - n + 1 : op.top;
    for (int r = from; r < from + n; ++r) std::fill_n(WritableRow(r), kColumns, blank);
    return;
  }
  auto row = [&](int r) { return &cells_[r * kColumns]; };
  if (op.delta < 0) {
    for (int r = op.top; r + n <= op.bottom; ++r) std::copy_n(row(r + n), kColumns, row(r));
    for (int r = op.bottom - n + 1; r <= op.bottom; ++r) std::fill_n(row(r), kColumns, blank);
  } else {
    for (int r = op.bottom; r - n >= op.top; --r) std::copy_n(row(r - n), kColumns, row(r));
    for (int r = op.top; r < op.top + n; ++r) std::fill_n(row(r), kColumns, blank);
  }
}

void Renderer::Scroll(const ScrollOp& op, Method method) {
  Modes& m = modes_;
  int height = op.bottom - op.top + 1;
  int n = std::min(std::abs(op.delta), height);
  const Look& blank = looks_[op.blankAttr];
  // New lines come in the current background (where the terminal erases in colour).
  if (blank.erasable) SetPen(blank.pen);
  auto keepColumn = [&]() { return m.colKnown ? std::min(m.col, kMaxParam - 1) : 0; };
  if (method == Method::kLines) {
    // Lines move between the cursor and the bottom of the whole screen: take the lines
    // out at one end of the block and put new ones in at the other.
    if (!m.regionKnown || m.top != 0 || m.bottom != rows_ - 1) PutCsr(0, rows_ - 1);
    auto lines = [&](Param p, const std::string& one) {
      if (!capParam_[p].empty()) {
        PutParam(p, n);
      } else {
        for (int i = 0; i < n; ++i) Put(one);
      }
      m.colKnown = false;
    };
    bool below = op.bottom < rows_ - 1;
    if (op.delta < 0) {
      MoveTo(op.top, keepColumn(), nullptr);
      lines(kDl, caps_.dl1);
      if (below) {
        MoveTo(op.bottom - n + 1, keepColumn(), nullptr);
        lines(kIl, caps_.il1);
      }
    } else {
      if (below) {
        MoveTo(op.bottom - n + 1, keepColumn(), nullptr);
        lines(kDl, caps_.dl1);
      }
      MoveTo(op.top, keepColumn(), nullptr);
      lines(kIl, caps_.il1);
    }
  } else {
    if (!m.regionKnown || m.top != op.top || m.bottom != op.bottom) PutCsr(op.top, op.bottom);
    if (method == Method::kParam) {
      PutParam(op.delta < 0 ? kIndn : kRin, n);
    } else {
      MoveTo(op.delta < 0 ? op.bottom : op.top, keepColumn(), nullptr);
      for (int i = 0; i < n; ++i) Put(op.delta < 0 ? caps_.ind : caps_.ri);
    }
  }
  ShiftCells(op, blank.erasable);
}

void Renderer::Scrolled(int top, int bottom, int delta) {
  if (!entered_ || needClear_) return;  // the next frame draws everything anyway
  if (top < 1 || top > bottom || delta == 0) return;
  ScrollOp op{top - 1, bottom - 1, delta, kBlankAttr};
  if (op.bottom >= modelRows_) {
    op.delta = 0;  // not all on the terminal: rewrite those rows
    op.bottom = modelRows_ - 1;
    if (op.top > op.bottom) return;
  }
  if (pendingCount_ == kMaxPending) {
    pending_[0] = ScrollOp{0, modelRows_ - 1, 0, kBlankAttr};
    pendingCount_ = 1;
    return;
  }
  pending_[pendingCount_++] = op;
}

// ---- frames ----

bool Renderer::Scrolls(const Plan& plan, int row) const {
  if (plan.detected && row >= plan.op.top && row <= plan.op.bottom) return true;
  if (plan.hints)
    for (int i = 0; i < pendingCount_; ++i)
      if (row >= pending_[i].top && row <= pending_[i].bottom) return true;
  return false;
}

void Renderer::RunPlan(const Plan& plan, const CellBuffer& cells, int rows, size_t limit) {
  rowsDrawn_ = 0;
  passRowsMax_ = 0;
  stoppedEarly_ = false;
  if (plan.outsideFirst) {
    for (int i = 0; i < rows; ++i) {
      int r = plan.backwards ? rows - 1 - i : i;
      if (!Scrolls(plan, r)) RenderRow(r, &cells.cells[r * kColumns]);
    }
    passRowsMax_ = rowsDrawn_;
    rowsDrawn_ = 0;
  }
  if (plan.edgesFirst) {
    RenderRow(0, &cells.cells[0]);
    if (rows > 1) RenderRow(rows - 1, &cells.cells[(rows - 1) * kColumns]);
  }
  if (plan.hints) {
    for (int i = 0; i < pendingCount_; ++i) {
      const ScrollOp& op = pending_[i];
      if (op.delta != 0 && CanScroll(plan.method, op.delta)) {
        Scroll(op, plan.method);
      } else {
        MarkUnknown(op.top, op.bottom);
      }
    }
  }
  if (plan.detected) Scroll(plan.op, plan.method);
  rowsDrawn_ = 0;
  RenderRows(cells, rows, plan.backwards, limit);
  passRowsMax_ = std::max(passRowsMax_, rowsDrawn_);
}

size_t Renderer::DryRun(const Plan& plan, const CellBuffer& cells, int rows, size_t limit) {
  Trial& t = trials_[trial_];
  Modes saved = modes_;
  for (int r = 0; r < modelRows_; ++r) t.rowMap[r] = static_cast<uint16_t>(r);
  t.used = 0;
  trialBytes_ = t.bytes.data();
  counting_ = true;
  counted_ = 0;
  RunPlan(plan, cells, rows, limit);
  t.length = counted_;
  t.modes = modes_;
  counting_ = false;
  modes_ = saved;
  return t.length;
}

// The row to write: in a dry run a copy of the real one, made the first time (each real
// row leaves the map at most once, so there are never more copies than rows).
uint32_t* Renderer::WritableRow(int row) {
  if (!counting_) return &cells_[row * kColumns];
  Trial& t = trials_[trial_];
  if (t.rowMap[row] < kMaxRows) {
    uint32_t* copy = &t.cells[t.used * kColumns];
    std::copy_n(&cells_[t.rowMap[row] * kColumns], kColumns, copy);
    t.rowMap[row] = static_cast<uint16_t>(kMaxRows + t.used++);
  }
  return &t.cells[(t.rowMap[row] - kMaxRows) * kColumns];
}

// Takes a finished dry run as the frame drawn: its bytes go out and its rows and modes
// become the terminal's.
void Renderer::KeepTrial(int slot) {
  Trial& t = trials_[slot];
  // Rows that a scroll moved to another real row's place. When they are one block moved by
  // one distance (with only written rows among them), the block moves in one go.
  auto moved = [&](int r) { return t.rowMap[r] < kMaxRows && t.rowMap[r] != r; };
  int first = -1, last = -1, by = 0;
  bool block = true;
  for (int r = 0; r < modelRows_ && block; ++r) {
    if (!moved(r)) continue;
    if (first < 0) {
      first = r;
      by = t.rowMap[r] - r;
    }
    block = t.rowMap[r] - r == by;
    last = r;
  }
  for (int r = first; block && r >= 0 && r <= last; ++r)
    block = t.rowMap[r] >= kMaxRows || t.rowMap[r] - r == by;
  if (first >= 0 && block) {
    std::memmove(&cells_[first * kColumns], &cells_[(first + by) * kColumns],
                 sizeof(uint32_t) * kColumns * (last - first + 1));
  } else {
    // Otherwise they are set aside first, as the rows are put back in place (a map holds
    // each real row once, so the copies always fit).
    for (int r = 0; r < modelRows_; ++r) {
      if (!moved(r)) continue;
      std::copy_n(&cells_[t.rowMap[r] * kColumns], kColumns, &t.cells[t.used * kColumns]);
      t.rowMap[r] = static_cast<uint16_t>(kMaxRows + t.used++);
    }
  }
  for (int r = 0; r < modelRows_; ++r)
    if (t.rowMap[r] >= kMaxRows)
      std::copy_n(&t.cells[(t.rowMap[r] - kMaxRows) * kColumns], kColumns, &cells_[r * kColumns]);
  modes_ = t.modes;
  Put(t.bytes.data(), t.length);
}

int Renderer::ChangedRows(const CellBuffer& cells, int rows) {
  // A row that the last frame had, where it was or moved by the scroll the viewer told of,
  // keeps what was worked out for it then. The rows are gone through in the direction that
  // reads each old row before its place is written.
  int top = 0, bottom = -1, delta = 0;
  if (pendingCount_ == 1) {
    top = pending_[0].top;
    bottom = pending_[0].bottom;
    delta = pending_[0].delta;
  }
  int changed = 0;
  firstChanged_ = lastChanged_ = -1;
  auto countChanged = [&](int r) {
    ++changed;
    firstChanged_ = firstChanged_ < 0 ? r : std::min(firstChanged_, r);
    lastChanged_ = std::max(lastChanged_, r);
  };
  // Rows compared with the last frame's over every column are compared with cells_ too.
  const bool trusted = modelIsFrame_ && drawCols_ == kColumns;
  for (int i = 0; i < rows; ++i) {
    const int r = delta > 0 ? rows - 1 - i : i;
    uint32_t* packed = &wantPacked_[r * kColumns];
    const Cell* want = &cells.cells[r * kColumns];
    int from = r;
    if (r >= top && r <= bottom && r - delta >= top && r - delta <= bottom) from = r - delta;
    if (from != r) {
      // The old row r has been read already (as the source of a row before it): the new
      // one is packed in its place, then compared with the row it came from.
      PackRow(want, packed);
      const bool sameAsFrom =
          from < knownRows_ &&
          std::memcmp(packed, &wantPacked_[from * kColumns], sizeof(uint32_t) * kColumns) == 0;
      if (sameAsFrom) {
        blankFrom_[r] = blankFrom_[from];
        blankRow_[r] = blankRow_[from];
        erasableFrom_[r] = erasableFrom_[from];
      } else {
        Examine(r, want);
      }
      if (trusted && from < knownRows_) {
        // The terminal shows the last frame's row `from` there; whether this row is the one
        // it shows where it is now is not needed: every way of drawing a told scroll moves
        // it first (or draws it anew). Counted as changed.
        movedFrom_[r] = static_cast<uint16_t>(from);
        movedSame_[r] = sameAsFrom;
        changedRow_[r] = true;
        rowSameFrom_[r] = kMaxRows;  // not compared
        stayLeft_[r] = -1;
        freedKnown_[r] = false;
        countChanged(r);
        continue;
      }
    } else {
      uint32_t fresh[kColumns];
      PackRow(want, fresh);
      if (r >= knownRows_ || std::memcmp(fresh, packed, sizeof fresh) != 0) {
        std::memcpy(packed, fresh, sizeof fresh);
        Examine(r, want);
      }
    }
    movedFrom_[r] = kMaxRows;
    bool same = std::memcmp(&cells_[r * kColumns], packed, sizeof(uint32_t) * drawCols_) == 0;
    changedRow_[r] = !same;
    rowSameFrom_[r] = static_cast<uint16_t>(r);
    rowSame_[r] = same;
    stayLeft_[r] = -1;
    freedKnown_[r] = false;
    if (!same) countChanged(r);
  }
  knownRows_ = rows;
  return changed;
}

// What is worked out for the frame's row `r` (packed in wantPacked_): where its blank end
// begins, whether it is all blank, and where RenderRow may erase to the end.
void Renderer::Examine(int r, const Cell* want) {
  const uint32_t* packed = &wantPacked_[r * kColumns];
  // The cells that end the row as copies of its last cell when that is a space: looked
  // at once for both ends below.
  const uint32_t lastCell = packed[drawCols_ - 1];
  const int run =
      (lastCell & 0xFF) == ' ' ? SameFrom(packed, drawCols_, 0xFFFF, lastCell) : drawCols_;
  // A space is blank in every look; other characters are looked up.
  int tail = SameFrom(packed, run, 0xFF, ' ');
  while (tail > 0 && ((packed[tail - 1] & 0xFF) == ' ' || IsBlank(want[tail - 1]))) --tail;
  blankFrom_[r] = static_cast<uint8_t>(tail);
  // A row of blanks in one attribute (the cells past drawCols_ are looked at too).
  bool blank = tail == 0;
  for (int c = drawCols_; c < kColumns && blank; ++c) blank = IsBlank(want[c]);
  if (blank) blank = SameFrom(packed, kColumns, 0xFF00, packed[0] & 0xFF00) == 0;
  blankRow_[r] = blank;
  // The blank end of the row in one attribute that erasing to the end of the line gives
  // (past 80 columns only in the start-up attribute that the columns there keep).
  int erasable = drawCols_;
  const uint8_t tailAttr = want[drawCols_ - 1].attr;
  const Look& tailLook = looks_[tailAttr];
  if (!caps_.el.empty() && IsBlank(want[drawCols_ - 1]) && tailLook.erasable &&
      (cols_ <= kColumns || tailLook.pen == looks_[kBlankAttr].pen)) {
    erasable = std::min(run, drawCols_ - 1);
    while (erasable > 0 && want[erasable - 1].attr == tailAttr &&
           (want[erasable - 1].ch == ' ' || IsBlank(want[erasable - 1])))
      --erasable;
  }
  erasableFrom_[r] = static_cast<uint8_t>(erasable);
}

namespace {

// CellsLeft's count for one row: the cells of `want` that differ from `have` (or from
// `blank` everywhere when `have` is null), three for a blank end that differs, and two for
// the move to the row if anything differs.
int RowLeft(const uint32_t* have, uint32_t blank, const uint32_t* want, int tail, int cols) {
  // Four cells to a vector compare; a lane is all ones (-1) where the cells differ.
  const Four b = {blank, blank, blank, blank};
  Four differ = {0, 0, 0, 0};
  int c = 0;
  for (; c + 4 <= tail; c += 4)
    differ -=
        have == nullptr ? (LoadFour(want + c) != b) : (LoadFour(want + c) != LoadFour(have + c));
  int row = static_cast<int>(differ[0] + differ[1] + differ[2] + differ[3]);
  for (; c < tail; ++c) row += (have == nullptr ? blank : have[c]) != want[c];
  // The blank end, compared four cells at a time.
  bool endDiffers = have != nullptr ? FirstDifference(have + tail, want + tail, cols - tail) >= 0
                                    : !AllAre(want + tail, cols - tail, blank);
  if (endDiffers) row += 3;
  return row > 0 ? row + 2 : 0;
}

}  // namespace

int Renderer::CellsLeft(int rows, const ScrollOp* op) const {
  // Roughly the bytes that writing would still take after `op`: the cells that differ, an
  // erase (three bytes) for a blank end that differs, a move (two) to each row written.
  // The counts for rows that stay or are freed are the same for every `op`: kept a frame.
  int left = 0;
  for (int r = 0; r < rows; ++r) {
    if (!changedRow_[r] && (op == nullptr || r < op->top || r > op->bottom)) continue;
    const uint32_t* want = &wantPacked_[r * kColumns];
    const int tail = blankFrom_[r];
    int from = r;
    if (op != nullptr && r >= op->top && r <= op->bottom) from = r - op->delta;
    if (op != nullptr && from != r && (from < op->top || from > op->bottom)) {
      uint32_t blank = looks_[op->blankAttr].erasable ? Pack(Cell{' ', op->blankAttr}) : kUnknown;
      if (!freedKnown_[r] || freedBlank_[r] != blank) {
        freedLeft_[r] = RowLeft(nullptr, blank, want, tail, drawCols_);
        freedBlank_[r] = blank;
        freedKnown_[r] = true;
      }
      left += freedLeft_[r];
    } else if (from == r) {
      if (stayLeft_[r] < 0) stayLeft_[r] = RowLeft(&cells_[r * kColumns], 0, want, tail, drawCols_);
      left += stayLeft_[r];
    } else {
      left += RowLeft(&cells_[from * kColumns], 0, want, tail, drawCols_);
    }
  }
  return left;
}

int Renderer::DetectScrolls(const CellBuffer& cells, int rows, ScrollOp* ops, int max) {
  // Rows of the new frame that the terminal already shows elsewhere vote for moving the
  // text by that distance; a block of changed rows may also be cleared in one go.
  const int first = firstChanged_, last = lastChanged_;
  // The terminal's rows by hash: a table of chains, so that each row of the frame looks
  // only at the rows with its hash.
  static_assert(kMaxRows <= kHashSlots / 2);
  hashHead_.fill(-1);
  for (int r = rows - 1; r >= 0; --r) {
    wantHash_[r] = Hash(&wantPacked_[r * kColumns]);
    haveHash_[r] = Hash(&cells_[r * kColumns]);
    int slot = static_cast<int>(haveHash_[r] % kHashSlots);
    hashNext_[r] = hashHead_[slot];
    hashHead_[slot] = static_cast<int16_t>(r);
  }
  std::fill_n(votes_.begin(), 2 * rows + 1, 0);
  for (int r = 0; r < rows; ++r) {
    if (!changedRow_[r] || blankRow_[r]) continue;
    const uint32_t* row = &wantPacked_[r * kColumns];
    for (int j = hashHead_[wantHash_[r] % kHashSlots]; j >= 0; j = hashNext_[j]) {
      if (j == r || haveHash_[j] != wantHash_[r] ||
          std::memcmp(row, &cells_[j * kColumns], sizeof(uint32_t) * kColumns) != 0)
        continue;
      int d = r - j + rows;
      if (votes_[d]++ == 0) {
        voteLow_[d] = std::min(j, r);
        voteHigh_[d] = std::max(j, r);
      } else {
        voteLow_[d] = std::min(voteLow_[d], std::min(j, r));
        voteHigh_[d] = std::max(voteHigh_[d], std::max(j, r));
      }
    }
  }
  int count = 0;
  auto freedAttr = [&](int r) {
    return cols_ > kColumns ? kBlankAttr : cells.At(kColumns, r + 1).attr;
  };
  for (int pick = 0; pick < 2 && count < max; ++pick) {
    int best = -1;
    for (int d = 0; d <= 2 * rows; ++d)
      if (votes_[d] > 0 && (best < 0 || votes_[d] > votes_[best])) best = d;
    if (best < 0) break;
    votes_[best] = 0;
    ScrollOp op{voteLow_[best], voteHigh_[best], best - rows, 0};
    op.blankAttr = freedAttr(op.delta < 0 ? op.bottom : op.top);
    ops[count++] = op;
  }
  // Clearing a block of changed rows: all of them, or without the screen's first or last
  // row (a title or status line that changed a little).
  int spans[4][2] = {{first, last}, {first, last - 1}, {first + 1, last}, {first + 1, last - 1}};
  bool wanted[4] = {true, last == rows - 1, first == 0, first == 0 && last == rows - 1};
  for (int i = 0; i < 4 && count < max; ++i) {
    int height = spans[i][1] - spans[i][0] + 1;
    if (!wanted[i] || height < 3) continue;
    ops[count++] = ScrollOp{spans[i][0], spans[i][1], -height, freedAttr(spans[i][0])};
  }
  return count;
}

void Renderer::Frame(const CellBuffer& cells, const CursorState& cursor) {
  if (!entered_) return;
  const int rows = std::min(cells.rows, modelRows_);
  lastRows_ = rows;  // its cells stay packed in wantPacked_ (ChangedRows)
  lastCursor_ = cursor;
  haveLast_ = true;

  Modes& m = modes_;
  if (!cursor.visible && m.cursorVisible && !caps_.civis.empty()) {
    Put(caps_.civis);
    m.cursorVisible = false;
  }
  if (!m.regionKnown) PutCsr(0, rows_ - 1);
  // On a cleared screen nothing can be scrolled into place and every row is written: one
  // way, drawn at once.
  const bool cleared = needClear_;
  if (needClear_) Clear();
  drawnCount_ = 0;

  // The ways to draw this frame; the one with the fewest bytes is taken: first among the
  // ways of scrolling, likeliest first so that the others stop early, then among the
  // orders of drawing the rows for the way found.
  Plan plans[12];
  int count = 0;
  const Method methods[] = {Method::kParam, Method::kMargin, Method::kLines};
  // Line insertion only where there is no scroll region: it needs two moves.
  auto usableMethod = [&](Method method, int delta) {
    return CanScroll(method, delta) &&
           (method != Method::kLines || caps_.csr.empty() || !CanScroll(Method::kParam, delta));
  };
  const int changed = ChangedRows(cells, rows);
  if (pendingCount_ > 0) {
    for (int i = 0; i < pendingCount_; ++i) {
      ScrollOp& op = pending_[i];
      int freed = op.delta < 0 ? op.bottom : op.top;
      op.blankAttr =
          cols_ > kColumns || freed >= rows ? kBlankAttr : cells.At(kColumns, freed + 1).attr;
    }
    for (Method method : methods) {
      bool usable = true;
      for (int i = 0; i < pendingCount_; ++i)
        usable = usable && (pending_[i].delta == 0 || usableMethod(method, pending_[i].delta));
      if (!usable) continue;
      Plan p;
      p.hints = true;
      p.method = method;
      plans[count++] = p;
    }
    if (count == 0) {
      Plan p;
      p.hints = true;
      plans[count++] = p;
    }
  } else {
    ScrollOp ops[6];
    int found = changed >= 3 && !cleared ? DetectScrolls(cells, rows, ops, 6) : 0;
    // Only those that leave the fewest cells to write are tried out in full.
    int left[7];
    for (int i = 0; i < found; ++i) {
      Plan p;
      for (Method method : methods) {
        if (!usableMethod(method, ops[i].delta)) continue;
        p.detected = true;
        p.op = ops[i];
        p.method = method;
        break;
      }
      if (!p.detected) continue;
      left[count] = CellsLeft(rows, &p.op) + 8;  // and the scroll itself
      plans[count++] = p;
    }
    left[count] = CellsLeft(rows, nullptr);
    plans[count++] = Plan{};
    for (int keep = 0; keep < 3 && keep < count; ++keep) {
      int best = keep;
      for (int i = keep + 1; i < count; ++i)
        if (left[i] < left[best]) best = i;
      std::swap(plans[keep], plans[best]);
      std::swap(left[keep], left[best]);
    }
    // Up to three close ones are tried out; a clear winner needs no trying out.
    int close = 1;
    while (close < std::min(count, 3) && left[close] * 4 < left[0] * 5 + 40) ++close;
    count = close;
    // The rows a scroll leaves alone (the status line) go first, in the pen they had;
    // without a scroll, the first and last rows (a title and a status line in one pen).
    for (int i = 0; i < count; ++i) {
      plans[i].outsideFirst = plans[i].detected;
      plans[i].edgesFirst = !plans[i].detected;
    }
  }
  // A dry run that beats the best so far is kept whole (when its bytes fit its buffer),
  // and the next one runs in the other slot.
  int best = 0;
  size_t bestCost = SIZE_MAX;
  int kept = -1;            // the slot of the best dry run, if kept
  bool bestNarrow = false;  // the best dry run drew at most one row in each pass
  auto tryOut = [&](const Plan& plan) {
    size_t cost = DryRun(plan, cells, rows, bestCost);
    if (cost >= bestCost) return false;
    bestCost = cost;
    bestNarrow = passRowsMax_ <= 1;
    kept = -1;
    if (cost <= trials_[trial_].bytes.size()) {
      kept = trial_;
      trial_ ^= 1;
    }
    return true;
  };
  if (count > 1) {
    for (int i = 0; i < count; ++i)
      if (tryOut(plans[i])) best = i;
  }
  // Then the order of drawing the rows, which matters only where more than one changes:
  // around the told scrolls, top down or bottom up, with or without the rows they leave
  // alone first; without a scroll, top down or bottom up against edges first.
  Plan chosen = plans[best];
  Plan variants[3];
  int variantCount = 0;
  if (chosen.hints) {
    for (int v = 1; v < 4; ++v) {
      variants[variantCount] = chosen;
      variants[variantCount].backwards = (v & 1) != 0;
      variants[variantCount++].outsideFirst = (v & 2) != 0;
    }
  } else if (!chosen.detected && changed >= 2) {
    for (int v = 0; v < 2; ++v) {
      variants[variantCount] = chosen;
      variants[variantCount].edgesFirst = false;
      variants[variantCount++].backwards = v == 1;
    }
  }
  if (variantCount > 0 && bestCost == SIZE_MAX) tryOut(chosen);
  // A way whose passes over the rows each draw at most one row writes the same bytes drawn
  // bottom up as top down: the twin of a finished dry run like that is not tried out.
  Plan narrow[4];
  int narrowCount = 0;
  if (bestNarrow) narrow[narrowCount++] = chosen;
  for (int v = 0; v < variantCount; ++v) {
    const Plan& p = variants[v];
    bool twin = false;
    for (int i = 0; i < narrowCount; ++i)
      twin = twin || (narrow[i].outsideFirst == p.outsideFirst &&
                      narrow[i].edgesFirst == p.edgesFirst && narrow[i].backwards != p.backwards);
    if (twin) continue;
    if (tryOut(p)) chosen = p;
    if (!stoppedEarly_ && passRowsMax_ <= 1) narrow[narrowCount++] = p;
  }
  if (kept >= 0) {
    KeepTrial(kept);
  } else if (changed > 0 || pendingCount_ > 0) {
    RunPlan(chosen, cells, rows, SIZE_MAX);
  }
  pendingCount_ = 0;
  modelIsFrame_ = true;  // every row is drawn now

  if (cursor.visible) {
    int row = std::clamp(cursor.row, 1, std::min(rows_, kMaxParam)) - 1;
    int col = std::clamp(cursor.col, 1, std::min(cols_, kMaxParam)) - 1;
    MoveTo(row, col, row < rows && col <= drawCols_ ? &cells.cells[row * kColumns] : nullptr);
    if (!m.cursorVisible) {
      Put(caps_.cnorm);
      m.cursorVisible = true;
    }
    if (settings_.cursorShape && !m.cursorShaped) {
      PutShape(kUnderlineCursor);
      m.cursorShaped = true;
    }
  }
  Flush();
}

void Renderer::Repaint() {
  if (!entered_ || !haveLast_) return;
  needClear_ = true;
  // The last frame back from its packed cells; static, so that only the rows in use are
  // ever touched.
  static CellBuffer last;
  last.rows = lastRows_;
  for (int i = 0; i < lastRows_ * kColumns; ++i)
    last.cells[i] = Cell{static_cast<uint8_t>(wantPacked_[i] & 0xFF),
                         static_cast<uint8_t>(wantPacked_[i] >> 8)};
  Frame(last, lastCursor_);
}

// ---- entering and leaving ----

void Renderer::Enter() {
  if (entered_) return;
  Put(caps_.smcup);
  Put(caps_.enacs);
  Put(caps_.smkx);
  if (settings_.wheel) Put(kWheelOn, sizeof kWheelOn - 1);
  modes_ = Modes{};
  // Without Unicode the line-drawing set is used, and nobody knows which set is in use.
  modes_.acsKnown = settings_.unicode;
  modes_.regionKnown = true;  // a program that set a region gave it back
  modes_.top = 0;
  modes_.bottom = rows_ - 1;
  needClear_ = true;
  pendingCount_ = 0;
  entered_ = true;
}

void Renderer::Leave() {
  if (!entered_) return;
  Modes& m = modes_;
  if (!m.penKnown || !(m.pen == Pen{})) {
    Put(caps_.sgr0);
    if (sgr0EndsAcs_) {
      m.acs = false;
      m.acsKnown = true;
    }
  }
  if (!caps_.rmacs.empty() && !(m.acsKnown && !m.acs)) Put(caps_.rmacs);
  if (!caps_.csr.empty() && (!m.regionKnown || m.top != 0 || m.bottom != rows_ - 1))
    PutCsr(0, rows_ - 1);
  if (m.cursorShaped) PutShape(kDefaultCursor);
  if (!m.cursorVisible) Put(caps_.cnorm);
  if (settings_.wheel) Put(kWheelOff, sizeof kWheelOff - 1);
  Put(caps_.rmkx);
  Put(caps_.rmcup);
  m = Modes{};
  entered_ = false;
  Flush();
}

size_t Renderer::EmergencyLeave(char* out, size_t size) const {
  size_t n = 0;
  auto add = [&](const std::string& s) {
    if (n + s.size() > size) return;
    std::memcpy(out + n, s.data(), s.size());
    n += s.size();
  };
  add(caps_.sgr0);
  add(caps_.rmacs);
  if (!caps_.csr.empty()) add(Expand(caps_.csr, 0, rows_ - 1));
  if (settings_.cursorShape)
    add(caps_.ss.empty() ? std::string("\x1b[0 q") : Expand(caps_.ss, kDefaultCursor));
  add(caps_.cnorm);
  if (settings_.wheel) add(kWheelOff);
  add(caps_.rmkx);
  add(caps_.rmcup);
  return n;
}

}  // namespace folio
