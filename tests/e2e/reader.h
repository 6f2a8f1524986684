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
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/pty_term.h"

namespace folio::e2e {

/// The build directory that ctest names in FOLIO_BUILD_DIR, or "." outside ctest.
inline std::string BuildDir() {
  const char* dir = std::getenv("FOLIO_BUILD_DIR");
  return dir == nullptr ? std::string(".") : std::string(dir);
}

/// Another machine's engine that the tests run in place of this machine's, under its
/// emulator: FOLIO_TARGET, "NAME=ENGINE=EMULATOR" (see cmake/FolioTargets.cmake).
struct OtherTarget {
  std::string name, engine, emulator;
};
inline std::optional<OtherTarget> TargetUnderTest() {
  const char* env = std::getenv("FOLIO_TARGET");
  std::string s = env == nullptr ? "" : env;
  size_t a = s.find('='), b = s.find('=', a == std::string::npos ? a : a + 1);
  if (b == std::string::npos) return std::nullopt;
  return OtherTarget{s.substr(0, a), s.substr(a + 1, b - a - 1), s.substr(b + 1)};
}

/// The reader engine of that build, or the other machine's under test; outside ctest,
/// `folio` from PATH.
inline std::string FolioPath() {
  if (std::optional<OtherTarget> t = TargetUnderTest()) return t->engine;
  const char* dir = std::getenv("FOLIO_BUILD_DIR");
  return dir == nullptr ? std::string("folio") : std::string(dir) + "/folio";
}

/// Whether this machine runs the program at `path` itself: a script, or an ELF executable
/// for the machine these tests are built for.
inline bool RunsHere(const std::string& path) {
#if defined(__x86_64__)
  constexpr unsigned kMachine = 62;
#elif defined(__aarch64__)
  constexpr unsigned kMachine = 183;
#else
  constexpr unsigned kMachine = 0;
#endif
  std::ifstream in(path, std::ios::binary);
  char h[20] = {};
  in.read(h, sizeof h);
  if (h[0] == '#' && h[1] == '!') return true;
  unsigned machine = static_cast<unsigned char>(h[18]) | static_cast<unsigned char>(h[19]) << 8;
  return std::string_view(h, 4) ==
             "\x7F"
             "ELF" &&
         machine == kMachine;
}

/// `argv` as this machine starts it: while another machine's engine is under test, a
/// program that does not run here (that engine, a reader packed from it) goes through the
/// emulator, as the kernel would start it with binfmt_misc set up.
inline std::vector<std::string> RunHere(std::vector<std::string> argv) {
  std::optional<OtherTarget> t = TargetUnderTest();
  if (t && !argv.empty() && argv[0].find('/') != std::string::npos && !RunsHere(argv[0]))
    argv.insert(argv.begin(), t->emulator);
  return argv;
}

/// What goes before a reader in a shell command: the emulator of the other machine under
/// test and a blank, or nothing.
inline std::string ShellPrefix() {
  std::optional<OtherTarget> t = TargetUnderTest();
  return t ? t->emulator + " " : "";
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

/// The standard output of `command`, run by the shell.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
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
  o.argv = RunHere(std::move(o.argv));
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
