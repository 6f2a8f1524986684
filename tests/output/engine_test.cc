// The output engine: the byte streams to the printer and to a file, pagination, the pause
// between pages, Esc, and write failures.
#include "output/engine.h"

#include <gtest/gtest.h>

#include "output_fixture.h"
#include "viewer/dialog.h"

namespace folio::testing {
namespace {

// Three lines with every kind of markup: style codes, a TAB, a link with its digits.
constexpr std::string_view kWorkedExample =
    "fT\r"
    "Ab\x03"
    "c\x04\r"
    "\td\x06"
    "e\x05\x10"
    "f\x11\r"
    "\x0f"
    "25Go\r";

TEST(Engine, WorkedExampleByteForByte) {
  struct Case {
    const char* name;
    const char* keys;  // after P: channel, range, then the channel's answers
    bool file;
    std::string bytes;
  };
  const std::string epson = std::string("Ab\x1b-\x01") + "c\x1b-" + std::string(1, '\0') + "\r\n" +
                            "        d\x1b"
                            "Ee\x1b"
                            "F\x1b"
                            "4f\x1b"
                            "5\r\n" +
                            "Go\r\n";
  const Case cases[] = {
      {"printer, Epson codes", "pw\rny", false,
       PageLengthCode(66) + Header(1) + epson + LineEnds(57)},
      {"printer, no codes", "pw\rnn", false,
       PageLengthCode(66) + Header(1) + "Abc\r\n        def\r\nGo\r\n" + LineEnds(57)},
      {"file, style characters", "fwy\r", true,
       "Ab\x03"
       "c\x04\r\n        d\x06"
       "e\x05\x10"
       "f\x11\r\nGo\r\n"},
      {"file, no style characters", "fwn\r", true, "Abc\r\n        def\r\nGo\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(kWorkedExample);
    s.Keys(std::string("p") + c.keys);
    if (c.file) {
      EXPECT_TRUE(s.ch().printerJobs.empty());
      EXPECT_EQ(s.ch().files["OUTFILE"], c.bytes);
    } else {
      ASSERT_EQ(s.ch().printerJobs.size(), 1u);
      EXPECT_EQ(s.ch().LastJob(), c.bytes);
      EXPECT_TRUE(s.ch().files.empty());
    }
    EXPECT_FALSE(s.ch().open);
    EXPECT_EQ(s.ch().closes, 1);
    EXPECT_EQ(s.Row(25).substr(8, 25), "<P>rint, <F>ind, <R>epeat");
  }
}

// Prints lines "L1".."Ln" of a printer-only document, whole, at `pageLength`.
std::string PrintLines(int lines, int pageLength) {
  Harness h(NumberedLines(lines, "pT"));
  h.Run();
  h.v.output = {.OutputToFile = false,
                .PauseEachPage = false,
                .RangeStart = h.v.doc.TextStart,
                .RangeEnd = h.v.doc.DocEnd};
  h.v.PageLength = static_cast<uint8_t>(pageLength);
  EXPECT_TRUE(h.channels.OpenPrinter());
  RunOutput(h.v);
  EXPECT_FALSE(h.channels.open);
  return h.channels.LastJob();
}

TEST(Engine, Pagination) {
  struct Case {
    const char* name;
    int lines, pageLength;
    std::string bytes;
  };
  const Case cases[] = {
      {"120 lines at 66: pages of 54, 54 and 12, then 48 line ends", 120, 66,
       Header(1) + Printed(1, 54) + "\f" + Header(2) + Printed(55, 108) + "\f" + Header(3) +
           Printed(109, 120) + LineEnds(48)},
      {"page length 13: one line a page", 3, 13,
       Header(1) + Printed(1, 1) + "\f" + Header(2) + Printed(2, 2) + "\f" + Header(3) +
           Printed(3, 3) + LineEnds(59)},
      {"ends on a full page: no form feed, 6 line ends", 54, 66,
       Header(1) + Printed(1, 54) + LineEnds(6)},
      {"two full pages", 108, 66,
       Header(1) + Printed(1, 54) + "\f" + Header(2) + Printed(55, 108) + LineEnds(6)},
      {"60 lines at 72: nothing to fill up", 60, 72, Header(1) + Printed(1, 60)},
      {"65 lines at 80: more than 60 on the last page", 65, 80, Header(1) + Printed(1, 65)},
      {"nothing after the title line", 0, 66, Header(1) + LineEnds(60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PrintLines(c.lines, c.pageLength), c.bytes);
  }
}

TEST(Engine, PageNumbersKeepTheirPeriodInColumn74) {
  std::string job = PrintLines(1300, 13);  // 1300 pages: a four-digit number
  std::string last = job.substr(job.rfind('\f') + 1, 74);
  EXPECT_EQ(last, std::string(69, ' ') + "1300.");
}

TEST(Engine, LinksTabsAndOtherBytes) {
  // A link with style codes between the marker and its digits, a TAB in mid-line, a link
  // right before a line end, and bytes that pass unchanged.
  const std::string text = std::string("fT\r") +
                           "a\tb\x0f\x03"
                           "12x\x04\r" +
                           "\x0f"
                           "7\r" +
                           "~5\xb2\x01\r";
  struct Case {
    const char* name;
    const char* keys;
    bool file;
    std::string bytes;
  };
  const Case cases[] = {
      {"printer", "pw\rny", false,
       PageLengthCode(66) + Header(1) + "a        b\x1b-\x01x\x1b-" + std::string(1, '\0') +
           "\r\n\r\n~5\xb2\x01\r\n" + LineEnds(57)},
      {"file", "fwy\r", true, "a        b\x03x\x04\r\n\r\n~5\xb2\x01\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(text);
    s.Keys(std::string("p") + c.keys);
    EXPECT_EQ(c.file ? s.ch().files["OUTFILE"] : s.ch().LastJob(), c.bytes);
  }
}

TEST(Engine, EscStopsBetweenCharactersAndOtherKeysAreSwallowed) {
  Session s(NumberedLines(5, "pT"));
  // The 'x' is read and dropped before the first character, the Esc before the second.
  s.Keys("pw\rnnx\x1b");
  EXPECT_EQ(s.ch().LastJob(), PageLengthCode(66) + Header(1) + "L");
  EXPECT_FALSE(s.ch().open);
  EXPECT_EQ(s.Row(25).substr(8, 9), "<P>rint, ");
}

TEST(Engine, PauseAsksAfterTheFormFeedAndBeforeTheNextHeader) {
  {
    SCOPED_TRACE("No stops the job at once");
    Session s(NumberedLines(56, "pT"));
    s.t.typeAhead = false;
    s.Keys("pw\rynn");  // whole manuscript, 66, pause, no Epson codes; No at the page break
    EXPECT_EQ(s.ch().LastJob(), PageLengthCode(66) + Header(1) + Printed(1, 54) + "\f");
    EXPECT_EQ(CountAsked(s.t, "Continue with next page ? (Y/N) "), 1);
    EXPECT_FALSE(s.ch().open);
  }
  {
    SCOPED_TRACE("Yes goes on and puts the banner back");
    Session s(NumberedLines(56, "pT"));
    s.h.v.output = {.OutputToFile = false,
                    .PauseEachPage = true,
                    .RangeStart = s.h.v.doc.TextStart,
                    .RangeEnd = s.h.v.doc.DocEnd};
    ASSERT_TRUE(s.ch().OpenPrinter());
    s.t.typeAhead = false;
    s.t.Type("q");  // not an answer: ignored
    s.t.Type("y");
    RunOutput(s.h.v);
    EXPECT_EQ(s.ch().LastJob(),
              Header(1) + Printed(1, 54) + "\f" + Header(2) + Printed(55, 56) + LineEnds(58));
    Sync(s.h.con);
    EXPECT_EQ(s.Row(25).substr(0, 34), "  PRINTING (press Esc to cancel)  ");
    for (int col = 1; col <= 34; ++col) EXPECT_EQ(s.t.At(col, 25).attr, 0x1E);
  }
}

TEST(Engine, FailedFileWriteStopsWithTheMessage) {
  Session s(NumberedLines(20, "fT"));
  s.ch().failAfter = 7;
  s.Keys("pfwy\r");
  EXPECT_EQ(s.ch().files["OUTFILE"], "L1\r\nL2\r");  // what was taken stays
  EXPECT_EQ(s.ch().offered, 8);                      // nothing after the failed write
  ASSERT_EQ(s.t.rung.size(), 1u);
  EXPECT_EQ(s.t.rung[0].substr(0, 18), "  SENDING TO FILE ");
  ASSERT_EQ(s.t.held.size(), 1u);
  EXPECT_EQ(s.t.held[0].substr(0, 18), "Out of disk space ");
  EXPECT_FALSE(s.ch().open);
}

TEST(Engine, FailedFileWriteInsideALinkStops) {
  Session s(
      std::string("fT\rab\x0f\x03\x06"
                  "12c\r"));
  s.ch().failAfter = 3;  // 'a', 'b', the underline code; the bold code fails
  s.Keys("pfwy\r");
  EXPECT_EQ(s.ch().files["OUTFILE"], "ab\x03");
  EXPECT_EQ(s.ch().offered, 4);
  EXPECT_EQ(s.t.held.size(), 1u);
}

TEST(Engine, FailedCloseOfAFileIsReported) {
  Session s(NumberedLines(3, "fT"));
  s.ch().closeFails = true;
  s.Keys("pfwn\r");
  EXPECT_EQ(s.ch().files["OUTFILE"], Printed(1, 3));
  ASSERT_EQ(s.t.held.size(), 1u);
  EXPECT_EQ(s.t.held[0].substr(0, 18), "Out of disk space ");
  EXPECT_EQ(s.t.bells, 1);
}

TEST(Engine, FailedPrinterWritesAreIgnored) {
  Session s(NumberedLines(3, "pT"));
  s.ch().failAfter = 10;
  s.Keys("pw\rnn");
  std::string all = PageLengthCode(66) + Header(1) + Printed(1, 3) + LineEnds(57);
  EXPECT_EQ(s.ch().offered, static_cast<long>(all.size()));  // the whole stream was offered
  EXPECT_EQ(s.ch().LastJob(), all.substr(0, 10));
  EXPECT_TRUE(s.t.held.empty());
  EXPECT_EQ(s.t.bells, 0);
}

}  // namespace
}  // namespace folio::testing
