// folio-pack as a user runs it: packed readers that show their own documents, the block
// they carry, exit codes, and the files it writes or refuses to write.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "encode/encoder.h"
#include "pack.h"
#include "pack/pack_fixture.h"

namespace folio {
namespace {

// Packs two documents from one engine and runs both results, so a document shared between readers
// or written into the engine would show up. The first reader goes through the defaults with its
// title from the option, the second through the markup and colour options. The second is then
// compared with what the library calls produce for the same input.
TEST_F(PackTest, EachPackedReaderShowsItsOwnDocument) {
  fs::path a = Doc("a.txt", "first line of alpha\nsecond\n");
  fs::path b = Doc("b.txt", "fBravo\n{b}Bravo{/b} is here {link end}\n\n{#end}last\n");
  // Taken before the first pack because it serves twice: to prove that the engine file stays
  // unchanged, and as the input from which the expected reader is rebuilt below.
  std::string engineBefore = Slurp(engine_);

  Result ra = Pack("--title 'Alpha guide' " + a.string() + " -o " + (dir_ / "alpha").string());
  ASSERT_EQ(ra.code, 0) << ra.err;
  // The count of 40 includes the title line made from the option. "#Alpha guide" with its line end
  // is 13, "first line of alpha" with its own is 20, and "second" is 7. The line count leaves the
  // title out, hence 2.
  EXPECT_EQ(ra.out, a.string() + ": classic: 40 characters, 2 lines, 0 picks, 0 links; wrote " +
                        (dir_ / "alpha").string() + "\n");
  Result rb =
      Pack("--markup --colours 1f,1e,70 " + b.string() + " -o " + (dir_ / "bravo").string());
  ASSERT_EQ(rb.code, 0) << rb.err;
  EXPECT_EQ(rb.err, "");

  // The reader is started with no arguments, so what it prints can come only from the block inside
  // it.
  Result showA = Sh((dir_ / "alpha").string());
  EXPECT_EQ(showA.out,
            "title=Alpha guide\nlines=2 picks=0 colours=07,09,71\n"
            "line1=first line of alpha\n");
  Result showB = Sh((dir_ / "bravo").string());
  // {b} and {/b} arrive as the bytes 0x06 and 0x05, and {link end} as 0x0F followed by 3, the
  // number of the line that holds {#end} when the first line is not counted. The literal is split
  // because a hex escape takes as many hex digits as follow: joined up, \x06 would swallow the B
  // of Bravo and \x0f the 3.
  EXPECT_EQ(showB.out,
            "title=Bravo\nlines=3 picks=1 colours=1f,1e,70\n"
            "line1=\x06"
            "Bravo\x05 is here \x0f"
            "3\n");
  EXPECT_EQ(Slurp(engine_), engineBefore);

  // Each reader carries exactly the block the encoder makes, and nothing else differs.
  EncodeResult eb = EncodeDocument(Slurp(b), {.markup = true});
  // The three attributes repeat --colours 1f,1e,70 from the command line. If one changes, the
  // other must follow, or the blocks differ.
  DocumentBlock want = MakeBlock(eb.text, {0x1F, 0x1E, 0x70}, eb.allow);
  DocumentBlock got;
  std::string err;
  std::string bravo = Slurp(dir_ / "bravo");
  ASSERT_TRUE(ReadImageBlock(bravo, &got, &err)) << err;
  EXPECT_EQ(got, want);
  std::string repacked;
  // Packing the same block into the saved engine must give the command's file byte for byte. This
  // covers everything outside the block too, which comparing the two blocks alone would miss.
  ASSERT_TRUE(PackImage(engineBefore, want, &repacked, &err));
  EXPECT_EQ(repacked, bravo);
}

// The target already exists with mode 0600 and the command runs under umask 077. Either could leak
// into the result, so a final mode of 0755 shows that folio-pack sets the mode itself instead of
// inheriting it.
TEST_F(PackTest, ReadersAreExecutableAndWrittenWhole) {
  fs::path doc = Doc("d.txt", "x\n");
  fs::path out = dir_ / "reader";
  Spit(out, "old contents");
  chmod(out.c_str(), 0600);
  // Built by hand rather than with Pack() because the umask must be set in the same shell, before
  // the command. The redirections that Sh appends bind to the last command, and the exit status is
  // that command's as well.
  Result r = Sh("umask 077; " + std::string(FOLIO_PACK) + " --engine " + engine_.string() + " " +
                doc.string() + " --output=" + out.string());
  ASSERT_EQ(r.code, 0) << r.err;
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  // The mask 07777 drops the file type bits and keeps set-id and sticky bits, so a stray one of
  // those fails the comparison too.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(Sh(out.string()).code, 0);
  // Nothing is left beside it.
  int files = 0;
  // Adds one for each name that starts with a dot. The directory iterator skips "." and "..", and
  // the fixture creates no dotted names, so any hit is a leftover of the write.
  for (auto& e : fs::directory_iterator(dir_)) files += e.path().filename().string()[0] == '.';
  EXPECT_EQ(files, 0);
}

// Covers "-" as the input, which diagnostics and the summary call <stdin>, and --check, which
// needs no -o. The second run gives -o as well, to show that --check wins.
TEST_F(PackTest, StandardInputAndCheck) {
  fs::path out = dir_ / "reader";
  // The doubled backslashes leave the octal escapes to the shell's printf: \017 is the link marker
  // 0x0F and \061 the digit 1. The title line counts 10 characters and " menu" with marker, digit
  // and line end 8, which makes 18. Counts of one also check the singular words "line", "pick" and
  // "link".
  Result r = Sh("printf '\\017\\061 menu\\n' | " + std::string(FOLIO_PACK) +
                " --title 'Print me' --allow print --check -");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "<stdin>: classic: 18 characters, 1 line, 1 pick, 1 link\n");
  Result w =
      Sh("printf 'x\\017\\n' | " + std::string(FOLIO_PACK) + " --check - -o " + out.string());
  EXPECT_EQ(w.code, 0);
  // The marker is the second character of the line and is followed by the line end instead of a
  // digit, so the position is 1:2. It is only a warning, which is why the exit code above stays 0.
  EXPECT_EQ(w.err,
            "<stdin>:1:2: warning: link without a line number: its digits must follow "
            "the link marker directly\n");
  EXPECT_FALSE(fs::exists(out));  // --check writes nothing
}

// The built-in guide is the example of the markup that people copy: it is laid out as
// written, with no line that folio-pack has to wrap, expand or transliterate.
TEST_F(PackTest, TheGuideIsLaidOutAsWritten) {
  Result r =
      Sh(std::string(FOLIO_PACK) + " --markup --check " + FOLIO_SOURCE_DIR + "/docs/guide.txt");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // This works only together with --check: a run that writes a reader adds "; wrote" to the
  // summary, and that semicolon would fail the test.
  EXPECT_EQ(r.out.find(';'), std::string::npos) << r.out;  // the summary lists no changes
}

// One document holds two unrelated errors, and both must be reported in a single run. Exit code 1
// stands for input that cannot be packed, as opposed to 2 for a wrong command line.
TEST_F(PackTest, DocumentErrorsExitOneAndWriteNothing) {
  fs::path doc = Doc("wide.txt", "#Title\nfine\n" + std::string(81, 'w') + "\n\xff\n");
  fs::path out = dir_ / "reader";
  Result r = Pack("--no-wrap " + doc.string() + " -o " + out.string());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, doc.string() + ":3:81: error: line is 81 columns wide; at most 80 fit\n" +
                       doc.string() +
                       ":4:1: error: invalid UTF-8 (byte 0xFF); convert the file to UTF-8, or "
                       "give --cp437 for code page 437 text\n"
                       "folio-pack: " +
                       doc.string() + ": 2 errors; nothing written\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(out));

  // An existing reader is left as it was.
  Spit(out, "previous reader");
  // {bold} is not accepted as markup, so this run fails after the output path is already known.
  // The old contents must survive, which rules out truncating the file before the document has
  // been accepted.
  EXPECT_EQ(Pack("--markup " + Doc("m.txt", "{bold}\n").string() + " -o " + out.string()).code, 1);
  EXPECT_EQ(Slurp(out), "previous reader");
  // An input that cannot be opened gives 1 and not 2, since the command line itself is well
  // formed.
  EXPECT_EQ(Pack((dir_ / "missing.txt").string() + " -o " + out.string()).code, 1);
}

// An error after a hundred warnings is still shown, and so is the count of what is not; a
// bad character of --title is --title's.
TEST_F(PackTest, ErrorsAreShownPastTheFirstHundredDiagnostics) {
  std::string markup;
  for (int i = 0; i < 150; ++i) markup += "{/b}\n";
  fs::path doc = Doc("many.txt", markup + "{bold}\n");
  Result r = Pack("--markup --check " + doc.string());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(doc.string() + ":151:1: error: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("folio-pack: 50 more diagnostics not shown (151 in all)\n"),
            std::string::npos)
      << r.err;
  Result title =
      Pack("--classic --check --title 'Price \u20ac5' " + Doc("t.md", "# T\n").string());
  // Only the first line of the output is compared. The position names the document and the option
  // but no line or column, because the character is not in the document's text.
  EXPECT_EQ(
      title.err.substr(0, title.err.find('\n')),
      (dir_ / "t.md").string() + ": error: --title: '\u20ac' (U+20AC) has no code page 437 form");
}

// A gzip file, by its name or by its magic bytes alone, is read as its contents.
TEST_F(PackTest, GzipInputIsReadAsItsContents) {
  // gzip -k keeps the original and writes README.md.gz beside it. The copy named "packed" has the
  // same bytes but no telling suffix, so only its contents can show that it is compressed.
  fs::path md = Doc("README.md", "# Notes\n\n## One\n\ntext\n");
  ASSERT_EQ(
      Sh("gzip -k " + md.string() + " && cp " + md.string() + ".gz " + (dir_ / "packed").string())
          .code,
      0);
  struct Case {
    const char* option;
    const char* file;
    const char* summary;  // the start of the summary
  };
  const Case kCases[] = {
      {"", "README.md.gz", "classic: 1 section, "},
      {"--markdown", "packed", "classic: 1 section, "},
      {"", "packed", "classic: 24 characters, "},  // by its magic alone, as its name says: text
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    Result r = Pack(std::string("--check ") + c.option + " " + (dir_ / c.file).string());
    ASSERT_EQ(r.code, 0) << r.err;
    // The summary starts with the input's path, so the comparison begins after the first ": " and
    // covers just the length of the expected start. None of the paths used here contains that
    // separator.
    EXPECT_EQ(r.out.substr(r.out.find(": ") + 2, std::string(c.summary).size()), c.summary);
  }
  // Damaged, or past the limit once inflated.
  ASSERT_EQ(Sh("(head -c 20 " + md.string() + ".gz > " + (dir_ / "cut.md.gz").string() +
               " && head -c 17000000 /dev/zero | gzip > " + (dir_ / "big.gz").string() + ")")
                .code,
            0);
  // A gzip file has at least a 10-byte header and an 8-byte trailer, so the 20 bytes kept cannot
  // hold the whole document. The data ends early rather than being corrupt, and the message says
  // so.
  EXPECT_EQ(Pack("--check " + (dir_ / "cut.md.gz").string()).err,
            "folio-pack: " + (dir_ / "cut.md.gz").string() +
                ": not readable gzip data: the data is cut short\n");
  // 17000000 zero bytes exceed 16 MiB, which is 16777216, yet compress to a small file. The limit
  // must therefore apply to the inflated size. The shell line that made the file is in parentheses
  // because the redirection added by Sh would otherwise replace gzip's own and leave big.gz empty.
  EXPECT_EQ(
      Pack("--check " + (dir_ / "big.gz").string()).err,
      "folio-pack: " + (dir_ / "big.gz").string() + ": too large when inflated: more than 16 MiB\n");
}

// The .md suffix alone must select Markdown. The "#" heading becomes the title and only the "##"
// heading counts as a section, hence "1 section".
TEST_F(PackTest, MarkdownByItsNameOrTheOption) {
  const std::string kReadme = "# Notes\n\n## One\n\nSee [one](#one), <b>x</b>.\n";
  fs::path md = Doc("notes.md", kReadme);
  fs::path out = dir_ / "reader";
  Result r = Pack(md.string() + " -o " + out.string());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            md.string() +
                ": classic: 1 section, 133 characters, 8 lines, 1 pick, 1 link, 0 outside links, "
                "2 dropped HTML tags; wrote " +
                out.string() + "\n");
  EXPECT_EQ(r.err,
            md.string() +
                ":5:18: warning: HTML tags are not shown (their text is): 2 tags dropped, the "
                "first here\n");
  // 35 characters reach just past the word "colours", so the default colours are not pinned here.
  EXPECT_EQ(Sh(out.string()).out.substr(0, 35), "title=Notes\nlines=8 picks=1 colours");

  // --markdown for any name; --markup wins over the name.
  Result option = Pack("--markdown --check " + Doc("notes.txt", kReadme).string());
  EXPECT_EQ(option.out.substr(option.out.find(": ") + 2, 18), "classic: 1 section");
  Result markup = Pack("--markup --check " + Doc("braces.md", "{b}x{/b}\n").string());
  EXPECT_EQ(markup.code, 0) << markup.err;
  // The word appears in the Markdown summaries above, so its absence shows that --markup overruled
  // the .md suffix.
  EXPECT_EQ(markup.out.find("section"), std::string::npos);
}

// A wrong command line exits with 2, prints a hint to --help and writes nothing. The commands go
// through Sh without the fixture's --engine, so that the one case which needs the option can give
// it itself.
TEST_F(PackTest, UsageErrorsExitTwo) {
  fs::path doc = Doc("d.txt", "x\n");
  fs::path out = dir_ / "reader";
  // Besides unknown words and missing values, the list holds options that are valid alone but not
  // together, such as --markdown with --cp437, or --target all with a single engine or with
  // standard output.
  const std::string kArgs[] = {
      "",
      doc.string(),  // no output
      doc.string() + " " + doc.string() + " -o " + out.string(),
      "--frobnicate " + doc.string() + " -o " + out.string(),
      "--colours 7,9 " + doc.string() + " -o " + out.string(),
      doc.string() + " -o",
      "--markdown --cp437 " + doc.string() + " -o " + out.string(),
      "--allow all " + doc.string() + " -o " + out.string(),
      "--extract --markup " + doc.string() + " -o " + out.string(),
      "--extract --target all " + doc.string(),
      "--target macos " + doc.string() + " -o " + out.string(),
      "--target all --engine " + engine_.string() + " " + doc.string() + " -o " + out.string(),
      "--target all " + doc.string() + " -o -",
  };
  for (const std::string& args : kArgs) {
    SCOPED_TRACE(args);
    Result r = Sh(std::string(FOLIO_PACK) + " " + args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("Try 'folio-pack --help'"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
  }
  // Each refused word is named as it was written.
  struct Case {
    std::string args;
    std::string message;
  };
  // The name is reported without what was attached to it: "--frobnicate=1" loses its value, and of
  // "-xh" only the x is named. "--mark" starts two options, so both are listed, and of two inputs
  // the second is the one named.
  const Case kMessages[] = {
      {"--frobnicate=1 x", "unknown option --frobnicate"},
      {"--markup -xh x", "unknown option -x"},
      {"x --title", "option --title needs a value"},
      {"x -o", "option -o needs a value"},
      {"--cp437=yes x", "option --cp437 takes no value"},
      {"--mark x", "option --mark is ambiguous: --markup, --markdown"},
      {"x y -o z", "more than one INPUT given: y"},
  };
  for (const Case& c : kMessages) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(Sh(std::string(FOLIO_PACK) + " " + c.args).err,
              "folio-pack: " + c.message + "\nTry 'folio-pack --help' for more information.\n");
  }
  // Files and options in any order, also where POSIXLY_CORRECT asks options to come first;
  // an option's unique start stands for it, and "--" ends the options.
  Result mixed = Sh("POSIXLY_CORRECT=1 " + std::string(FOLIO_PACK) + " " + doc.string() +
                    " --che --allow=print --output=" + out.string() + " -- -");
  // After "--" the "-" is an operand, so it counts as a second INPUT beside the document. The
  // error also shows that the options after the first operand were still parsed.
  EXPECT_EQ(mixed.err,
            "folio-pack: more than one INPUT given: -\nTry 'folio-pack --help' for "
            "more information.\n");
  Result ordered = Sh("POSIXLY_CORRECT=1 " + std::string(FOLIO_PACK) + " " + doc.string() +
                      " --che --allow=print -o" + out.string());
  EXPECT_EQ(ordered.code, 0) << ordered.err;
  // The -o path was accepted, but --che was taken as --check, so no file appears.
  EXPECT_FALSE(fs::exists(out));
  // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
  EXPECT_EQ(
      Sh(std::string(FOLIO_PACK) + " --extract").err.rfind("folio-pack: no READER given\n", 0), 0u);
  Result help = Sh(std::string(FOLIO_PACK) + " --help");
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("Usage: folio-pack [options] INPUT -o OUTPUT\n", 0), 0u);
  // Each line fits a terminal of 80 columns, so that none is broken in the middle.
  for (size_t at = 0, end; (end = help.out.find('\n', at)) != std::string::npos; at = end + 1)
    EXPECT_LE(end - at, 80u) << help.out.substr(at, end - at);
}

// Compares a reader sent through a pipe with the same reader written to a file, then gives the
// command a real terminal as its standard output and expects a refusal.
TEST_F(PackTest, DashWritesTheReaderToStandardOutputButNotToATerminal) {
  fs::path doc = Doc("d.txt", "#Piped\nx\n");
  fs::path file = dir_ / "reader";
  ASSERT_EQ(Pack("--markup " + doc.string() + " -o " + file.string()).code, 0);
  // The parentheses make the redirections of Sh apply to the whole pipeline. Without them the
  // error output of folio-pack would escape and only that of cat be collected.
  Result piped = Sh("(" + std::string(FOLIO_PACK) + " --engine " + engine_.string() + " --markup " +
                    doc.string() + " -o - | cat)");
  EXPECT_EQ(piped.code, 0);
  EXPECT_EQ(piped.out, Slurp(file));
  // The summary moves to standard error here, because on standard output it would be mixed into
  // the reader's bytes.
  EXPECT_EQ(piped.err, doc.string() +
                           ": classic: 9 characters, 1 line, 0 picks, 0 links; wrote "
                           "standard output\n");
  EXPECT_FALSE(fs::exists(dir_ / "-"));

  // A pseudo-terminal stands in for the user's screen. O_NOCTTY keeps it from becoming the
  // controlling terminal of the test process, and grantpt and unlockpt must both succeed before
  // the other side can be opened by name.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string terminal = ptsname(master);
  // Inside the parentheses the terminal is the command's standard output. Without them the later
  // redirection by Sh would win and no terminal would be seen. The master must stay open until the
  // command is done, so it is closed only afterwards.
  Result r = Sh("(" + std::string(FOLIO_PACK) + " --engine " + engine_.string() + " " +
                doc.string() + " -o - >" + terminal + ")");
  close(master);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "folio-pack: -o - writes the reader to standard output, which is a terminal; "
            "redirect it to a file or a pipe; nothing written\n");
}

// Attributes whose text and background are one colour pack, with a warning for each.
TEST_F(PackTest, WarnsOfColoursThatHideTheText) {
  fs::path doc = Doc("d.txt", "x\n");
  struct Case {
    const char* colours;
    std::string warnings;
  };
  const std::string kWarn = "folio-pack: warning: --colours: ";
  // A warning is due when both hex digits are equal, the first being the background and the second
  // the text. The digits count in full: 08 passes although 8 is only the bright form of 0. The
  // three values are text, highlight and status, and the warnings keep that order.
  const Case kCases[] = {
      {"00,00,00", kWarn + "text 00 is drawn in its own background colour\n" + kWarn +
                       "highlight 00 is drawn in its own background colour\n" + kWarn +
                       "status 00 is drawn in its own background colour\n"},
      {"07,77,71", kWarn + "highlight 77 is drawn in its own background colour\n"},
      {"1f,1e,88", kWarn + "status 88 is drawn in its own background colour\n"},
      {"1f,1e,70", ""},
      {"08,09,71", ""},  // dark grey on black
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.colours);
    Result r = Pack(std::string("--colours ") + c.colours + " " + doc.string() + " -o " +
                    (dir_ / "reader").string());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, c.warnings);
  }
}

// The second output is a hard link, a different path to the same file. Comparing names would let
// it through and destroy the engine, so the check has to recognise the file itself.
TEST_F(PackTest, RefusesToOverwriteTheEngineOrTheDocument) {
  fs::path doc = Doc("d.txt", "x\n");
  std::string before = Slurp(engine_);
  fs::create_hard_link(engine_, dir_ / "same-engine");
  for (const fs::path& out : {engine_, dir_ / "same-engine"}) {
    SCOPED_TRACE(out);
    Result r = Pack(doc.string() + " -o " + out.string());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "folio-pack: -o " + out.string() + " is the engine " + engine_.string() +
                         ": refusing to overwrite it\n");
  }
  EXPECT_EQ(Slurp(engine_), before);
  Result r = Pack(doc.string() + " -o " + doc.string());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(Slurp(doc), "x\n");
}

// /bin/sh is a real program but has no document section. The failure must come before the output
// is created.
TEST_F(PackTest, AnEngineMustCarryABlock) {
  fs::path doc = Doc("d.txt", "x\n");
  Result r = Sh(std::string(FOLIO_PACK) + " --engine /bin/sh " + doc.string() + " -o " +
                (dir_ / "reader").string());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "folio-pack: /bin/sh: not a folio engine: no section .folio_document\n");
  EXPECT_FALSE(fs::exists(dir_ / "reader"));
}

TEST_F(PackTest, FindsTheEngineBesideItselfThenOnPath) {
  fs::path doc = Doc("d.txt", "#Found\nx\n");
  fs::create_directories(dir_ / "bin");
  fs::create_directories(dir_ / "elsewhere");
  // The search starts from where folio-pack itself lies, so the test runs a copy in a directory
  // whose contents it controls. The engine is looked up under the name "folio".
  fs::copy_file(FOLIO_PACK, dir_ / "bin" / "folio-pack");
  fs::copy_file(engine_, dir_ / "bin" / "folio");
  Result beside = Sh((dir_ / "bin" / "folio-pack").string() + " --markup " + doc.string() + " -o " +
                     (dir_ / "r1").string());
  ASSERT_EQ(beside.code, 0) << beside.err;
  EXPECT_EQ(Sh((dir_ / "r1").string()).out.substr(0, 12), "title=Found\n");

  // An installed engine is found before PATH is searched, so the failure expected below could not
  // happen. The part above has already been checked when the test stops here.
  if (fs::exists(FOLIO_INSTALLED_ENGINE)) GTEST_SKIP() << "an installed folio comes first";
  fs::rename(dir_ / "bin" / "folio", dir_ / "elsewhere" / "folio");
  // The assignment applies to this one command. folio-pack is started by its full path and so does
  // not need PATH, which leaves the engine search as the only thing affected.
  Result none = Sh("PATH=/nonexistent " + (dir_ / "bin" / "folio-pack").string() + " " +
                   doc.string() + " -o " + (dir_ / "r2").string());
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.err.find("no folio engine found"), std::string::npos) << none.err;
  Result onPath =
      Sh("PATH=" + (dir_ / "elsewhere").string() + " " + (dir_ / "bin" / "folio-pack").string() +
         " " + doc.string() + " -o " + (dir_ / "r2").string());
  EXPECT_EQ(onPath.code, 0) << onPath.err;
}

}  // namespace
}  // namespace folio
