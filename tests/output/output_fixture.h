// Shared pieces of the output tests: a surface that records the command line at every key
// wait and every pause, the expected printer header and text lines.
#pragma once

#include <string>
#include <vector>

#include "support/viewer_harness.h"

namespace folio::testing {

/// The in-memory surface, also keeping the command line as it stood each time a key was
/// awaited (the question being asked) and each time the program paused (a message).
struct Transcript : MemorySurface {
  const Console* con = nullptr;  ///< whose cells are read when the bell sounds
  std::vector<std::string> asked;
  std::vector<std::string> held;
  std::vector<std::string> rung;  ///< the command line at each bell
  /// False: keys arrive only when the program waits for one, never while it polls, as
  /// when the user answers a question only once it is asked.
  bool typeAhead = true;
  bool PollKey(Key* key) override { return typeAhead && MemorySurface::PollKey(key); }
  InputEvent WaitKey(Key* key) override {
    asked.push_back(Row(rows));
    return MemorySurface::WaitKey(key);
  }
  bool Delay(int ms) override {
    held.push_back(Row(rows));
    return MemorySurface::Delay(ms);
  }
  void Bell() override {
    // The bell comes before any presenting: read the cells as written so far.
    std::string s;
    for (int col = 1; col <= kColumns; ++col)
      s.push_back(static_cast<char>(con->screen.At(col, rows).ch));
    rung.push_back(s);
    MemorySurface::Bell();
  }
  /// The last question, or "" when none was asked.
  std::string LastAsked() const { return asked.empty() ? "" : asked.back(); }
};

/// A viewer on `text`, started and showing its first page, then switched to a Transcript
/// so that the keys typed next are recorded with what they answered.
struct Session {
  Harness h;
  Transcript t;
  /// `channels` replaces the harness's in-memory ones when given.
  explicit Session(std::string_view text, OutputChannels* channels = nullptr, int rows = 25)
      : h(text, rows) {
    h.v.channels = channels;
    h.Run();
    t.rows = rows;
    t.con = &h.con;
    h.con.surface = &t;
    h.con.dirty = true;
  }
  /// Types `keys` (ordinary keys) and runs the key loop until they are used up.
  void Keys(std::string_view keys) {
    t.Type(keys);
    h.Resume();
  }
  void Ext(uint8_t scan) { t.PressExt(scan); }
  void Run() { h.Resume(); }
  MemoryChannels& ch() { return h.channels; }
  std::string Row(int row) const { return t.Row(row); }
};

/// How many times the program waited for a key with `prompt` at the start of the command line.
inline int CountAsked(const Transcript& t, std::string_view prompt) {
  int n = 0;
  for (const std::string& row : t.asked)
    if (row.compare(0, prompt.size(), prompt) == 0) ++n;
  return n;
}

/// The printer page header for page `n`: the number ending in column 73, a period, six line ends.
inline std::string Header(int n) {
  std::string num = std::to_string(n);
  return std::string(73 - num.size(), ' ') + num + "." + std::string("\r\n") +
         "\r\n\r\n\r\n\r\n\r\n";
}

/// `n` line ends.
inline std::string LineEnds(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\r\n";
  return s;
}

/// Lines "L<from>".."L<to>" as the printer or a file receives them.
inline std::string Printed(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "L" + std::to_string(i) + "\r\n";
  return s;
}

/// Lines "L<from>".."L<to>" as an export file receives them.
inline std::string Exported(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "L" + std::to_string(i) + "\n";
  return s;
}

/// The page-length sequence a printer job starts with.
inline std::string PageLengthCode(int n) {
  return std::string(
             "\x1b"
             "C") +
         static_cast<char>(n);
}

}  // namespace folio::testing
