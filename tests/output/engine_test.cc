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
    std::string_view lineEnd = "\n";  // the channel's for a file: Linux's, or Windows' CR LF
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
       "c\x04\n        d\x06"
       "e\x05\x10"
       "f\x11\nGo\n"},
      {"file, no style characters", "fwn\r", true, "Abc\n        def\nGo\n"},
      {"file, CR LF line ends", "fwy\r", true,
       "Ab\x03"
       "c\x04\r\n        d\x06"
       "e\x05\x10"
       "f\x11\r\nGo\r\n",
       "\r\n"},
      {"printer, CR LF whatever the file's", "pw\rnn", false,
       PageLengthCode(66) + Header(1) + "Abc\r\n        def\r\nGo\r\n" + LineEnds(57), "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(kWorkedExample);
    s.ch().lineEnd = c.lineEnd;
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
  RunOutputJob(h.v);
  EXPECT_FALSE(h.channels.open);
  std::string job = h.channels.LastJob();
  EXPECT_EQ(job.substr(0, 3), PageLengthCode(pageLength));
  return job.substr(3);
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
  // right before a line end, two links in a row (the second after a style code), and bytes
  // that the printer takes as they stand and a file as the glyphs the screen shows.
  const std::string text = std::string("fT\r") +
                           "a\tb\x0f\x03"
                           "12x\x04\r" +
                           "\x0f"
                           "7\r" +
                           "ab\x0f"
                           "3\x0f\x06"
                           "4cd\x05\r" +
                           "~5\xb2\x01\x82\x1b\x07\r";
  struct Case {
    const char* name;
    const char* keys;
    bool file;
    std::string bytes;
  };
  const Case cases[] = {
      {"printer", "pw\rny", false,
       PageLengthCode(66) + Header(1) + "a        b\x1b-\x01x\x1b-" + std::string(1, '\0') +
           "\r\n\r\nab\x1b" + "Ecd\x1b" + "F\r\n~5\xb2\x01\x82\x1b\x07\r\n" + LineEnds(56)},
      {"file", "fwy\r", true,
       "a        b\x03x\x04\n\nab\x06"
       "cd\x05\n~5\u2593\u263a\u00e9\u2190\u2022\n"},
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
    RunOutputJob(s.h.v);
    EXPECT_EQ(s.ch().LastJob(), PageLengthCode(66) + Header(1) + Printed(1, 54) + "\f" + Header(2) +
                                    Printed(55, 56) + LineEnds(58));
    Sync(s.h.con);
    EXPECT_EQ(s.Row(25).substr(0, 34), "  PRINTING (press Esc to cancel)  ");
    for (int col = 1; col <= 34; ++col) EXPECT_EQ(s.t.At(col, 25).attr, 0x1E);
  }
}

TEST(Engine, FailedFileWriteStopsWithTheMessage) {
  Session s(NumberedLines(20, "fT"));
  s.ch().failAfter = 7;
  s.Keys("pfwy\r");
  EXPECT_EQ(s.ch().files["OUTFILE"], "L1\nL2\nL");  // what was taken stays
  EXPECT_EQ(s.ch().offered, 8);                     // nothing after the failed write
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
  EXPECT_EQ(s.ch().files["OUTFILE"], Exported(1, 3));
  ASSERT_EQ(s.t.held.size(), 1u);
  EXPECT_EQ(s.t.held[0].substr(0, 18), "Out of disk space ");
  EXPECT_EQ(s.t.bells, 1);
}

TEST(Engine, FailedPrinterJobsAreReported) {
  const std::string all = PageLengthCode(66) + Header(1) + Printed(1, 3) + LineEnds(57);
  struct Case {
    const char* name;
    long failAfter;
    bool closeFails;  // as when the printer command ends with a status other than 0
    const char* keys;
    long offered;
    bool reported;
  };
  const Case cases[] = {
      {"a failed write stops the job", 10, false, "pw\rnn", 3 + 74, true},
      {"the command failed", -1, true, "pw\rnn", static_cast<long>(all.size()), true},
      {"cancelled with Esc: not reported", -1, true, "pw\rnn\x1b", 3 + 74 + 6 * 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(NumberedLines(3, "pT"));
    s.ch().failAfter = c.failAfter;
    s.ch().closeFails = c.closeFails;
    s.Keys(c.keys);
    EXPECT_EQ(s.ch().offered, c.offered);
    EXPECT_FALSE(s.ch().open);
    EXPECT_EQ(s.t.bells, c.reported ? 1 : 0);
    ASSERT_EQ(s.t.held.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_EQ(s.t.held[0].substr(0, 24), "   PRINTER NOT READY    ");
    }
  }
}

}  // namespace
}  // namespace folio::testing
