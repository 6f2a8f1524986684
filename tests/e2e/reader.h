// What the end-to-end tests share to run a reader on the pseudo-terminal: where the built
// programs are, packing a test document into a reader of its own, starting a reader and
// waiting for its first page, and reading the command line.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "e2e/pty_term.h"

namespace folio::e2e {

/// The build directory that ctest names in FOLIO_BUILD_DIR, or "." outside ctest.
inline std::string BuildDir() {
  const char* dir = std::getenv("FOLIO_BUILD_DIR");
  return dir == nullptr ? std::string(".") : std::string(dir);
}

/// The reader engine of that build; outside ctest, `folio` from PATH.
inline std::string FolioPath() {
  const char* dir = std::getenv("FOLIO_BUILD_DIR");
  return dir == nullptr ? std::string("folio") : std::string(dir) + "/folio";
}

/// A new folder under /tmp (short, so that its paths fit the reader's fields), removed with
/// everything in it at the end of the test.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char name[] = "/tmp/fo.XXXXXX";
    if (mkdtemp(name) != nullptr) path = name;
    EXPECT_FALSE(path.empty()) << "no temporary folder";
  }
  ~TempDir() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

/// The whole file, "" when it cannot be read.
inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Writes `text` to `dir`/`name`.txt and packs it with the built folio-pack and engine and
/// `options` into the reader `dir`/`name`. Returns the reader's path; "" and a test failure
/// when folio-pack fails.
inline std::string PackReader(const TempDir& dir, const std::string& name, const std::string& text,
                              const std::string& options = "--markup") {
  const std::string doc = dir / (name + ".txt");
  const std::string reader = dir / name;
  std::ofstream(doc, std::ios::binary) << text;
  const std::string command = BuildDir() + "/folio-pack --engine " + FolioPath() + " " + options +
                              " '" + doc + "' -o '" + reader + "' >/dev/null";
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "folio-pack failed: " << command;
    return "";
  }
  return reader;
}

/// `s` and blanks to 80 cells; `s` is UTF-8, one cell to a character.
inline std::string Padded(const std::string& s) {
  int cells = 0;
  for (char c : s) cells += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return s + std::string(static_cast<size_t>(80 - cells), ' ');
}

/// The status number as the command line shows it: `n` right-aligned in four cells.
inline std::string StatusNumber(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%4d", n);
  return buf;
}

/// The command line starts with `text`.
inline bool CommandLineStarts(const PtyTerm& t, std::string_view text) {
  return t.Text(1, t.Rows(), static_cast<int>(text.size())) == text;
}

/// The command line shows the key summary.
inline bool ShowsKeySummary(const PtyTerm& t) { return t.Text(18, t.Rows(), 8) == "<F>ind, "; }

/// The status number at the end of the command line reads `bottom`.
inline bool ShowsBottom(const PtyTerm& t, int bottom) {
  return t.Text(76, t.Rows(), 4) == StatusNumber(bottom);
}

/// A first page is up: the alternate screen, the key summary and the page's last text row
/// (rows - 2) as the status number.
inline bool ShowsFirstPage(const PtyTerm& t) {
  return t.AltScreen() && ShowsKeySummary(t) && ShowsBottom(t, t.Rows() - 2);
}

/// Starts `o` on `t`: the built reader when `o.argv` is empty. A failed start fails the test.
inline void StartReader(PtyTerm* t, Options o = {}) {
  if (o.argv.empty()) o.argv = {FolioPath()};
  std::string err;
  ASSERT_TRUE(t->Start(o, &err)) << err << " (is the reader built?)";
}

/// The reader `program` with the harness's default options.
inline Options Reader(std::string program) {
  Options o;
  o.argv = {std::move(program)};
  return o;
}

/// StartReader, then waits for the first page.
inline void StartAndWaitForFirstPage(PtyTerm* t, Options o = {}) {
  ASSERT_NO_FATAL_FAILURE(StartReader(t, std::move(o)));
  ASSERT_TRUE(t->WaitFor([&] { return ShowsFirstPage(*t); })) << t->Screen() << t->Stderr();
}

}  // namespace folio::e2e
