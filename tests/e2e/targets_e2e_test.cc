// End-to-end: one document packed by folio-pack for this machine and for the other machine
// under test (FOLIO_TARGET, run under its emulator). Both readers write the same text into
// a pipe and show the same screens, cell for cell, after the same keys. Runs only as
// TARGET.TargetsE2eTest.* (tests/e2e/CMakeLists.txt).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "e2e/pty_term.h"
#include "e2e/reader.h"

namespace folio::e2e {
namespace {

constexpr size_t npos = std::string::npos;

// 100 lines whose first is a menu of links to lines 40 and 60, in colours of its own.
constexpr char kColours[] = "--colours 1f,1e,70";
std::string Document() {
  std::string text = "fEverywhere\nMenu: [1{link 40}] forty, [2{link 60}] sixty\n";
  for (int i = 2; i <= 100; ++i) text += "Line " + std::to_string(i) + " {b}bold{/b}\n";
  return text;
}

// Every cell (its text, colours and attributes) and the cursor, one row a line.
std::string Cells(const PtyTerm& t) {
  std::string s;
  for (int row = 1; row <= t.Rows(); ++row) {
    for (int col = 1; col <= t.Cols(); ++col) {
      Cell c = t.CellAt(col, row);
      s += c.text + "{" + c.fg.ToString() + "/" + c.bg.ToString() + (c.bold ? "b" : "") +
           (c.underline ? "u" : "") + (c.reverse ? "r" : "") + (c.blink ? "k" : "") + "}";
    }
    s += "\n";
  }
  // A hidden cursor's place is not on the screen (wine leaves it where it last wrote).
  Cursor k = t.CursorState();
  if (!k.visible) return s + "cursor hidden";
  return s + "cursor " + std::to_string(k.col) + "," + std::to_string(k.row) + " visible";
}

// Standard output of `argv` into a pipe.
std::string IntoAPipe(std::vector<std::string> argv) {
  PtyTerm t;
  Options o;
  o.argv = std::move(argv);
  o.out = ToPipe();
  StartReader(&t, o);
  std::optional<ExitStatus> status = t.WaitExit();
  EXPECT_TRUE(status && status->exited && status->code == 0) << t.Stderr();
  return t.Stdout();
}

class TargetsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::optional<OtherTarget> target = TargetUnderTest();
    if (!target) GTEST_SKIP() << "runs against another machine's engine (FOLIO_TARGET)";
    target_ = *target;
    std::ofstream(dir_ / "doc.txt", std::ios::binary) << Document();
    // Both engines found by folio-pack itself, from the build tree.
    const std::string pack =
        BuildDir() + "/folio-pack --markup " + kColours + " " + dir_ / "doc.txt";
    ASSERT_EQ(std::system((pack + " -o " + native_ + " >/dev/null").c_str()), 0);
    ASSERT_EQ(
        std::system((pack + " --target " + target_.name + " -o " + other_ + " >/dev/null").c_str()),
        0);
  }

  TempDir dir_;
  OtherTarget target_;
  const std::string native_ = dir_ / "native";
  const std::string other_ = dir_ / "other";
};

TEST_F(TargetsE2eTest, SameTextIntoAPipe) {
  EXPECT_EQ(IntoAPipe({other_}), IntoAPipe({native_}));
  // The engines themselves, with the guide.
  EXPECT_EQ(IntoAPipe({target_.engine}), IntoAPipe({BuildDir() + "/folio"}));
}

TEST_F(TargetsE2eTest, SameScreensAfterTheSameKeys) {
  PtyTerm native, other;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&native, Reader(native_)));
  ASSERT_NO_FATAL_FAILURE(StartReader(&other, Reader(other_)));
  // Keys are typed once the reader has the terminal in its own modes: until then the
  // terminal echoes them (wine's console takes the modes when the program first reads).
  ASSERT_TRUE(other.WaitFor([&] { return (other.Modes().c_lflag & ECHO) == 0; }))
      << ModesString(other.Modes());
  auto top = [&](const std::string& text) {
    return native.Text(1, 2, static_cast<int>(text.size())) == text;
  };
  std::string shadow;
  for (int i = 0; i < 50; ++i) shadow += "\u2593";
  // Each key, and what shows that this machine's reader has drawn all of its answer.
  struct Step {
    const char* name;
    std::function<void(PtyTerm*)> key;
    std::function<bool()> done;
  };
  const Step kSteps[] = {
      {"first page", [](PtyTerm*) {}, [&] { return ShowsFirstPage(native); }},
      {"PgDn", [](PtyTerm* t) { t->Press(TermKey::kPgDn); },
       [&] { return ShowsBottom(native, 45); }},
      {"Down", [](PtyTerm* t) { t->Press(TermKey::kDown); },
       [&] { return ShowsBottom(native, 46); }},
      {"Alt-1", [](PtyTerm* t) { t->PressChar('1', kAlt); }, [&] { return top("Line 40 "); }},
      {"Alt-0", [](PtyTerm* t) { t->PressChar('0', kAlt); }, [&] { return top("Menu: "); }},
      {"digit 2", [](PtyTerm* t) { t->PressChar('2'); }, [&] { return top("Line 60 "); }},
      {"F1", [](PtyTerm* t) { t->Press(TermKey::kF1); },
       [&] { return native.Text(14, 23, 50) == shadow; }},
      {"Esc closes the help", [](PtyTerm* t) { t->Press(TermKey::kEsc); },
       [&] { return native.Text(14, 23, 50) != shadow; }},
      {"Find", [](PtyTerm* t) { t->Send("fLine 95\r"); },
       [&] { return ShowsKeySummary(native) && native.Screen().find("Line 95 ") != npos; }},
      {"End", [](PtyTerm* t) { t->Press(TermKey::kEnd); },
       [&] { return ShowsBottom(native, 100); }},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    step.key(&native);
    step.key(&other);
    ASSERT_TRUE(native.WaitFor(step.done)) << native.Screen();
    const std::string want = Cells(native);
    EXPECT_TRUE(other.WaitFor([&] { return Cells(other) == want; })) << "this machine's reader:\n"
                                                                     << native.Screen() << "\n"
                                                                     << target_.name << " reader:\n"
                                                                     << other.Screen();
  }
  for (PtyTerm* t : {&native, &other}) {
    t->Press(TermKey::kEsc);
    std::optional<ExitStatus> status = t->WaitExit();
    ASSERT_TRUE(status.has_value()) << t->Screen();
    EXPECT_EQ(status->ToString(), "exit code 0") << t->Stderr();
  }
}

}  // namespace
}  // namespace folio::e2e
