// The output dialog: its questions and keys, Esc at each question, the page-length field,
// the visible-page range, the printer's readiness and the file questions.
#include "viewer/dialog.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "output/output_fixture.h"
#include "screen/keys.h"
#include "viewer/number.h"

namespace folio::testing {
namespace {

// Feeds scripted keys to the viewer and judges its output dialog by the rows shown while a key was
// awaited, the messages held on screen, and what the output channel opened, printed or stored. A
// test builds a Session from a document, sets up the channel through ch() if the printer or a file
// is to behave specially, and only then calls Keys, which runs the viewer. The first letter of the
// document decides the questions: f offers printer and file, p the printer alone.
bool StartsWith(const std::string& s, std::string_view prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

TEST(Dialog, EachAnswerLeadsToTheNextQuestion) {
  struct Case {
    const char* doc;
    const char* keys;
    const char* next;  // the command line while the next key is awaited
  };
  // The first p opens the dialog and the keys after it answer in turn. With "pps" on an f
  // document, the second p picks the printer and s the screen only, so page length and pause are
  // passed over and the Epson question comes next.
  const Case cases[] = {
      {"fT", "p", "Send to <P>rinter or <F>ile ? "},
      {"fT", "px1 q\r", "Send to <P>rinter or <F>ile ? "},  // keys outside the set are ignored
      {"pT", "p", "<S>creen only or <W>hole manuscript ? "},
      {"fT", "pP", "<S>creen only or <W>hole manuscript ? "},
      {"fT", "ppw", "Printing page length:  66   "},
      {"fT", "ppw\r", "Pause after each page ? (Y/N) "},
      {"fT",
       "ppw\r\x1b"
       "q",
       "Pause after each page ? (Y/N) "},  // Esc does not answer Yes/No
      {"fT", "ppw\rn", "Send standard Epson printer codes ? (Y/N) "},
      {"fT", "pps", "Send standard Epson printer codes ? (Y/N) "},  // screen only: no length
      {"fT", "pfw", "Send special style characters to file ? (Y/N) "},
      {"fT", "pfsY", "Send to file: OUTFILE "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.doc) + " " + c.keys);
    Session s(NumberedLines(3, c.doc));
    s.Keys(c.keys);
    EXPECT_TRUE(StartsWith(s.t.LastAsked(), c.next)) << s.t.LastAsked();
    EXPECT_EQ(s.ch().opens, 0);
  }
}

TEST(Dialog, QuestionsCoverOnlyTheirOwnCells) {
  Session s(NumberedLines(3, "fT"));
  s.Keys("p");
  // The question is 30 characters long with its closing blank, so cell 31 must still have the
  // command line's attribute.
  for (int col = 1; col <= 30; ++col) EXPECT_EQ(s.t.At(col, 25).attr, 0x1E) << col;
  EXPECT_EQ(s.t.At(31, 25).attr, 0x71);
  EXPECT_EQ(s.Row(25).substr(30, 10), "eat, F1: H");  // the rest of the command line
}

// Only a plain key may answer: matching on the code alone would take Down, scan code 80, for a
// typed P.
TEST(Dialog, ExtendedKeysAnswerNoQuestion) {
  // Scan codes that read as answers: Down 'P', Del 'S', Shift-F6 'Y', keypad + 'N', F11 'W',
  // Scroll Lock 'F', and Alt-] 27, the code of Esc.
  const uint8_t scans[] = {scan::kDown, scan::kDel, 89, 78, 87, 70, 27};
  struct Case {
    const char* keys;      // leading to the question
    const char* question;  // still asked after the extended keys
    const char* answer;    // a typed key that answers it
    const char* next;      // asked next ("": the job runs)
  };
  const Case cases[] = {
      {"p", "Send to <P>rinter or <F>ile ? ", "p", "<S>creen only or <W>hole manuscript ? "},
      {"pp", "<S>creen only or <W>hole manuscript ? ", "s", "Send standard Epson"},
      {"pps", "Send standard Epson printer codes ? (Y/N) ", "n", ""},
      {"pfw", "Send special style characters to file ? (Y/N) ", "y", "Send to file: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    // The first pass shows the question still waiting after the extended keys, the second that it
    // still takes a typed answer.
    for (bool answered : {false, true}) {
      Session s(NumberedLines(3, "fT"));
      s.t.Type(c.keys);
      for (uint8_t code : scans) s.Ext(code);
      if (answered) s.t.Type(c.answer);
      s.Run();
      if (!answered) {
        EXPECT_TRUE(StartsWith(s.t.LastAsked(), c.question)) << s.t.LastAsked();
        EXPECT_EQ(s.ch().opens, 0);
      } else if (*c.next == '\0') {
        // An empty prefix matches any row, so the case where no question follows is judged by the
        // finished print job.
        EXPECT_EQ(s.ch().printerJobs.size(), 1u);
      } else {
        EXPECT_TRUE(StartsWith(s.t.LastAsked(), c.next)) << s.t.LastAsked();
      }
    }
  }
}

TEST(Dialog, EscEndsTheDialogWithNothingOpened) {
  struct Case {
    const char* doc;
    const char* keys;   // the last one is the Esc
    const char* where;  // the question it answered
    int pageLength;
  };
  // In the "ppw12" case Enter stores 12 although it is too short to be accepted, and the field is
  // asked again; the Esc after that leaves the 12 in place.
  const Case cases[] = {
      {"fT", "p\x1b", "Send to <P>rinter or <F>ile ? ", 66},
      {"pT", "p\x1b", "<S>creen only or <W>hole manuscript ? ", 66},
      {"fT", "pp\x1b", "<S>creen only or <W>hole manuscript ? ", 66},
      {"fT", "ppw\x1b", "Printing page length:  ", 66},
      {"fT", "ppw12\r\x1b", "Printing page length:  12", 12},  // keeps the length it had
      {"fT", "pfwy\x1b", "Send to file: ", 66},
      {"fT", "pfwyname\x1b", "Send to file: name", 66},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.doc) + " " + c.keys);
    Session s(NumberedLines(3, c.doc));
    s.Keys(c.keys);
    // The last row recorded is the key loop waiting again, so the question Esc answered is the one
    // before it; with fewer than two rows the index below would wrap around.
    ASSERT_GE(s.t.asked.size(), 2u);
    EXPECT_TRUE(StartsWith(s.t.asked[s.t.asked.size() - 2], c.where));
    EXPECT_EQ(s.Row(25).substr(8, 9), "<P>rint, ");  // back at the key loop
    EXPECT_EQ(s.ch().opens, 0);
    EXPECT_TRUE(s.ch().files.empty());
    EXPECT_EQ(s.h.v.PageLength, c.pageLength);
  }
}

// 13 and 199 go on to the next question. 12 and 200 are stored but refused, 300 and -5 are refused
// and leave the earlier 12, and a text that is no number sets 66 and asks again. "$42" is
// hexadecimal, 4 * 16 + 2 = 66, and is accepted; "66 " fails because of its trailing blank.
TEST(Dialog, PageLengthEntries) {
  struct Case {
    const char* entry;
    int pageLength;  // afterwards, and the field's default when asked again
    bool accepted;
  };
  // Each entry follows a first entry of 12, which is stored and asked again.
  const Case cases[] = {
      {"13", 13, true},   {"199", 199, true},  {"12", 12, false},  {"200", 200, false},
      {"abc", 66, false}, {"\b\b", 66, false}, {"66 ", 66, false}, {" 50", 50, true},
      {"+50", 50, true},  {"$42", 66, true},   {"300", 12, false}, {"-5", 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.entry + "\"");
    Session s(NumberedLines(3, "pT"));
    // Starting from 12 tells a kept length (12) from the fallback (66).
    s.Keys(std::string("pw12\r") + c.entry + "\r");
    EXPECT_EQ(s.h.v.PageLength, c.pageLength);
    const std::string& row = s.t.LastAsked();
    if (c.accepted) {
      EXPECT_TRUE(StartsWith(row, "Pause after each page ? (Y/N) ")) << row;
    } else {
      // The field is five cells wide, so the padding also shows that nothing of a longer entry is
      // left behind.
      std::string field = std::to_string(c.pageLength);
      field.resize(5, ' ');
      EXPECT_EQ(row.substr(0, 28), "Printing page length:  " + field);
    }
  }
}

// Leading blanks, one sign and a $ for hexadecimal may come before the digits, and at least one
// digit is needed: "-$10" gives -(1 * 16 + 0) = -16. The page-length limits are not applied here,
// so 99999 comes through.
TEST(Dialog, NumberConversion) {
  struct Case {
    const char* text;
    bool ok;
    long value;
  };
  const Case cases[] = {
      {"66", true, 66},  {"  7", true, 7},  {"-$10", true, -16}, {"$fF", true, 255},
      {"$", false, 0},   {"+", false, 0},   {"", false, 0},      {"1 2", false, 0},
      {"$1G", false, 0}, {"+-1", false, 0}, {"0", true, 0},      {"99999", true, 99999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<int32_t> value = ParseNumber(c.text);
    EXPECT_EQ(value.has_value(), c.ok);
    if (c.ok && value) {
      EXPECT_EQ(*value, c.value);
    }
  }
}

TEST(Dialog, PrinterNotReady) {
  {
    SCOPED_TRACE("not ready: asked nothing more");
    Session s(NumberedLines(3, "fT"));
    // Readiness is checked once w is typed, before the page length is asked.
    s.ch().printerReady = false;
    s.Keys("ppw");
    EXPECT_EQ(s.t.bells, 1);
    ASSERT_EQ(s.t.held.size(), 1u);
    EXPECT_EQ(s.t.held[0].substr(0, 24), "   PRINTER NOT READY    ");
    EXPECT_EQ(CountAsked(s.t, "Printing page length"), 0);
    EXPECT_EQ(s.ch().opens, 0);
  }
  {
    SCOPED_TRACE("ready, but the printer will not open");
    Session s(NumberedLines(3, "fT"));
    // The readiness check passes here and the questions are answered; the failure comes when the
    // job is opened, with the same message and bell.
    s.ch().printerOpens = false;
    s.Keys("ppsy");
    EXPECT_EQ(s.t.bells, 1);
    ASSERT_EQ(s.t.held.size(), 1u);
    EXPECT_EQ(s.t.held[0].substr(0, 24), "   PRINTER NOT READY    ");
    EXPECT_TRUE(s.ch().printerJobs.empty());
  }
}

TEST(Dialog, ScreenOnlyPrintsTheTextRows) {
  struct Case {
    const char* name;
    std::string text;
    int rows;
    std::vector<uint8_t> moves;  // navigation keys before the print
    std::string lines;           // the text as printed
    int lineCount;
  };
  // The text area is the screen less the title row and the command line: 23 lines of 25 rows, 41
  // of 43. A page down keeps one line, so 23 to 45 follow 1 to 23. lineCount counts line ends and
  // not texts: "L1\r\nL2" counts as 1 and gets 60 - 1 = 59 more.
  const Case cases[] = {
      {"one page down", NumberedLines(100, "pT"), 25, {scan::kPgDn}, Printed(23, 45), 23},
      {"43 rows", NumberedLines(100, "pT"), 43, {}, Printed(1, 41), 41},
      {"at the end", NumberedLines(30, "pT"), 25, {scan::kEnd}, Printed(8, 30), 23},
      {"exactly one page", NumberedLines(23, "pT"), 25, {}, Printed(1, 23), 23},
      {"blank rows after a short text", NumberedLines(5, "pT"), 25, {}, Printed(1, 5), 5},
      {"last line without its line end", "pT\rL1\rL2", 25, {}, "L1\r\nL2", 1},
      {"nothing after the title line", "pT\r", 25, {}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(c.text, nullptr, c.rows);
    for (uint8_t m : c.moves) s.Ext(m);
    s.Keys("psn");
    EXPECT_EQ(s.ch().LastJob(),
              PageLengthCode(66) + Header(1) + c.lines + LineEnds(60 - c.lineCount));
  }
}

TEST(Dialog, ScreenOnlyUsesTheStoredPageLength) {
  Session s(NumberedLines(100, "pT"));
  s.Keys("pw20\rnn");  // a whole print at page length 20
  ASSERT_EQ(s.ch().printerJobs.size(), 1u);
  // A starting count, so the check below holds however many rows the first print's length field
  // left in the record.
  int asked = CountAsked(s.t, "Printing page length");
  s.Ext(scan::kPgDn);
  s.Keys("psn");
  EXPECT_EQ(CountAsked(s.t, "Printing page length"), asked);
  EXPECT_EQ(CountAsked(s.t, "Pause after each page"), 1);
  // At page length 20 a page takes 8 lines, so the 23 on the screen split into 8, 8 and 7.
  EXPECT_EQ(s.ch().LastJob(), PageLengthCode(20) + Header(1) + Printed(23, 30) + "\f" + Header(2) +
                                  Printed(31, 38) + "\f" + Header(3) + Printed(39, 45) +
                                  LineEnds(53));
}

TEST(Dialog, FileQuestions) {
  {
    SCOPED_TRACE("an existing file and No");
    Session s(NumberedLines(3, "fT"));
    s.ch().files["OUTFILE"] = "old";
    s.Keys("pfwy\rn");
    EXPECT_EQ(CountAsked(s.t, "File already exists.  Overwrite ? (Y/N) "), 1);
    EXPECT_EQ(s.ch().files["OUTFILE"], "old");
    EXPECT_EQ(s.ch().opens, 0);
  }
  {
    SCOPED_TRACE("an existing file and Yes");
    Session s(NumberedLines(3, "fT"));
    // Longer than the new text, because a tail would stay behind if the file were written over
    // without being emptied.
    s.ch().files["OUTFILE"] = "old contents, longer than the new";
    s.Keys("pfwy\ry");
    EXPECT_EQ(s.ch().files["OUTFILE"], Exported(1, 3));
  }
  {
    SCOPED_TRACE("a typed name, no question for a new file");
    Session s(NumberedLines(3, "fT"));
    // The first n answers the style question; the rest is the name, which replaces the default.
    s.Keys("pfwnnotes.txt\r");
    EXPECT_EQ(s.ch().files["notes.txt"], Exported(1, 3));
    EXPECT_EQ(CountAsked(s.t, "File already exists"), 0);
  }
  {
    SCOPED_TRACE("cannot be created");
    Session s(NumberedLines(3, "fT"));
    s.ch().createFails = true;
    s.Keys("pfwy\r");
    ASSERT_EQ(s.t.held.size(), 1u);
    EXPECT_EQ(s.t.held[0].substr(0, 15), "File not found ");
    EXPECT_EQ(s.t.bells, 0);
    EXPECT_EQ(s.ch().opens, 0);
  }
}

}  // namespace
}  // namespace folio::testing
