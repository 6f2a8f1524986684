// The splitter's view of the source: the parser's block pass over a window of it, and what
// a probe saw of its lines. Shared by the cutting (chunks.cc) and the reading of the
// definitions (definitions.cc).
#pragma once

#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folio {

// What the probe saw of the lines of one parse, by the parser's line numbers.
struct Probe {
  cmark_node* root = nullptr;
  std::vector<int> fresh;   // blank lines after which no block is open
  std::vector<int> starts;  // other lines where a top-level paragraph may start
};

// The parser's block pass over `text`, after one blank line (so that the probe sees the
// document) and with a blank line after it (so that a last paragraph gives up its
// definitions): line n of `text` is the parser's line n + 1.
class BlockPass {
 public:
  explicit BlockPass(std::string_view text);
  ~BlockPass();
  BlockPass(const BlockPass&) = delete;
  BlockPass& operator=(const BlockPass&) = delete;

  Probe probe;

 private:
  cmark_syntax_extension* probe_ext_;
  cmark_parser* parser_;
};

// One window of the source, from a place where the parser starts afresh.
class Window {
 public:
  Window(std::string_view markdown, size_t begin, size_t size, int firstLine);

  bool Last() const { return last_; }
  int Lines() const { return static_cast<int>(starts_.size()) - 1; }
  // Line n of the window (from 1), by the parser's numbers (from 2).
  size_t Begin(int p) const { return starts_[static_cast<size_t>(p - 2)]; }
  std::string_view Line(int p) const { return src_.substr(Begin(p), Begin(p + 1) - Begin(p)); }
  std::string_view Text(int from, int to) const {
    return src_.substr(Begin(from), Begin(to) - Begin(from));
  }
  int SourceLine(int p) const { return first_ + p - 2; }
  const Probe& probe() const { return pass_->probe; }

 private:
  std::string_view src_;
  int first_;
  std::vector<size_t> starts_;
  bool last_ = false;
  std::optional<BlockPass> pass_;
};

// The end of the line that holds `at`, its line end included.
size_t LineEnd(std::string_view s, size_t at);

int CountLines(std::string_view s);

bool IsBlankLine(std::string_view line);

// Appends `text` (whole lines, the last perhaps without its line end) with "\n" ending
// each line, and a blank line.
void AppendBlock(std::string* out, std::string_view text);

}  // namespace folio
