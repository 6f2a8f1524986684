// Rendered Markdown text on its way to the reader's markup: characters with their emphasis,
// reflowed into lines of a given width and written out with balanced style tags.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace folio {

inline constexpr uint8_t kStrong = 1;    ///< shown with {b}
inline constexpr uint8_t kEmphasis = 2;  ///< shown with {i}

/// The text of a unit: up to 13 bytes held in place (a character, a short anchor), longer
/// markup on the heap. A paragraph is a unit a character, and a few copies of it live at
/// once while it is reflowed, so a unit takes 16 bytes where a std::string took 40.
class UnitText {
 public:
  UnitText() = default;
  UnitText(std::string_view s) { Assign(s); }  // NOLINT: implicit, as std::string's
  UnitText(const char* s) : UnitText(std::string_view(s)) {}
  UnitText(const std::string& s) : UnitText(std::string_view(s)) {}
  UnitText(const UnitText& o) { Assign(o); }
  UnitText(UnitText&& o) noexcept : size_(o.size_) {
    std::memcpy(bytes_, o.bytes_, sizeof bytes_);
    o.size_ = 0;
  }
  UnitText& operator=(const UnitText& o) {
    if (this != &o) {
      UnitText copy(o);
      *this = std::move(copy);
    }
    return *this;
  }
  UnitText& operator=(UnitText&& o) noexcept {
    if (this != &o) {
      Free();
      size_ = o.size_;
      std::memcpy(bytes_, o.bytes_, sizeof bytes_);
      o.size_ = 0;
    }
    return *this;
  }
  ~UnitText() { Free(); }

  size_t size() const { return size_ == kOnHeap ? HeapSize() : size_; }
  bool empty() const { return size() == 0; }
  const char* data() const { return size_ == kOnHeap ? HeapData() : bytes_; }
  char operator[](size_t i) const { return data()[i]; }
  operator std::string_view() const { return {data(), size()}; }  // NOLINT: implicit
  bool operator==(std::string_view s) const { return std::string_view(*this) == s; }

 private:
  static constexpr uint8_t kOnHeap = 0xFF;  // bytes_ holds a pointer and a 32-bit size
  void Assign(std::string_view s) {
    if (s.size() <= sizeof bytes_) {
      size_ = static_cast<uint8_t>(s.size());
      std::memcpy(bytes_, s.data(), s.size());
      return;
    }
    char* p = new char[s.size()];
    std::memcpy(p, s.data(), s.size());
    auto n = static_cast<uint32_t>(s.size());
    std::memcpy(bytes_, &p, sizeof p);
    std::memcpy(bytes_ + sizeof p, &n, sizeof n);
    size_ = kOnHeap;
  }
  char* HeapData() const {
    char* p;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  size_t HeapSize() const {
    uint32_t n;
    std::memcpy(&n, bytes_ + sizeof(char*), sizeof n);
    return n;
  }
  void Free() {
    if (size_ == kOnHeap) delete[] HeapData();
    size_ = 0;
  }
  uint8_t size_ = 0;
  char bytes_[13];
};

/// One character of rendered text, a place where a line may break, a hard line break, or
/// markup that takes no column (the hidden part of a link, an anchor).
struct TextUnit {
  enum Kind : uint8_t { kChar, kSpace, kBreak, kRaw };
  Kind kind = kChar;
  uint8_t style = 0;  ///< kStrong | kEmphasis
  UnitText text;      ///< one UTF-8 character (kChar), or the markup itself (kRaw)
};
static_assert(sizeof(TextUnit) == 16);
using TextUnits = std::vector<TextUnit>;

/// Appends `utf8` in `style`: blanks, tabs and line ends become break points, every other
/// character one glyph, or the glyphs of its stand-in when it is typography code page 437
/// has no glyph for ("(c)" for the copyright sign).
void AppendText(std::string_view utf8, uint8_t style, TextUnits* out);
/// Appends `utf8` as characters that never break, blanks included.
void AppendFixed(std::string_view utf8, uint8_t style, TextUnits* out);
void AppendRaw(std::string markup, TextUnits* out);

/// The columns the glyphs take on the screen.
int Width(const TextUnits& g);
/// The characters of the glyphs without their emphasis or hidden markup.
std::string PlainText(const TextUnits& g);

/// Reflows `g` into lines of at most `width` columns, breaking at break points: runs of
/// them become one blank, and none is left at either end of a line. A hard break ends a
/// line. No line starts with closing punctuation: the break point before it holds. A
/// word wider than `width` is broken after its last '/', '?', '&', '#' or '-' that fits,
/// as an address breaks, and only at the edge when it has none.
std::vector<TextUnits> Wrap(TextUnits g, int width);

/// The line in the reader's markup: braces doubled, emphasis opened and closed around the
/// characters that carry it, and every tag closed at the end of the line so that no state
/// runs on into the next one.
std::string EmitMarkup(const TextUnits& line);

/// The anchor name a heading gets from its text, as GitHub makes it: lower
/// case, letters, digits, '-' and '_' kept, blanks made '-', everything else dropped.
std::string HeadingSlug(std::string_view text);

}  // namespace folio
