// folio-pack --extract: a reader's document back out as markup, and packed again into the
// same reader; and what the summary says a pack changed.
#include <gtest/gtest.h>

#include <string>

#include "encode/encoder.h"
#include "pack.h"
#include "pack/pack_fixture.h"

namespace folio {
namespace {

TEST_F(PackTest, ExtractOfTheBuiltInGuidePacksBackIntoTheSameEngine) {
  fs::path guide = dir_ / "guide.txt";
  Result out = Sh(std::string(FOLIO_PACK) + " --extract " + FOLIO_ENGINE + " -o " + guide.string());
  ASSERT_EQ(out.code, 0) << out.err;
  EXPECT_EQ(out.err, "");  // the guide has the default colours and a title line
  EXPECT_EQ(Slurp(guide).rfind("f", 0), 0u);
  Result packed = Sh(std::string(FOLIO_PACK) + " --engine " + FOLIO_ENGINE + " --markup " +
                     guide.string() + " -o " + (dir_ / "again").string());
  ASSERT_EQ(packed.code, 0) << packed.err;
  EXPECT_TRUE(Slurp(dir_ / "again") == Slurp(FOLIO_ENGINE));
}

TEST_F(PackTest, ExtractOfAPackedDocumentGivesItsMarkupAndOptions) {
  fs::path doc = Doc("d.txt",
                     "{b}B{/b} {u}U{/u} {i}I{/i} see {link end} or {link 3}\n"
                     "\tx{tab}y {{braces}} \u00a9\n"
                     "{#end}end\n");
  fs::path reader = dir_ / "reader";
  Result r =
      Pack("--markup --allow print --colours 1f,1e,70 " + doc.string() + " -o " + reader.string());
  ASSERT_EQ(r.code, 0) << r.err;
  Result out = Sh(std::string(FOLIO_PACK) + " --extract " + reader.string());
  ASSERT_EQ(out.code, 0) << out.err;
  // '-o -' is standard output too, as '-' is standard input.
  Result dash =
      Sh("cd " + dir_.string() + " && " + FOLIO_PACK + " --extract " + reader.string() + " -o -");
  EXPECT_EQ(dash.out, out.out);
  EXPECT_FALSE(fs::exists(dir_ / "-"));
  EXPECT_EQ(out.out,
            "{b}B{/b} {u}U{/u} {i}I{/i} see {link 3} or {link 3}\n"
            "        x{tab}y {{braces}} \u00a9\n"
            "end\n");
  EXPECT_EQ(out.err, "folio-pack: " + reader.string() + ": packed with --colours 1f,1e,70\n" +
                         "folio-pack: " + reader.string() + ": packed with --allow print\n");

  Spit(dir_ / "out.txt", out.out);
  Result again = Pack("--markup --allow print --colours 1f,1e,70 " + (dir_ / "out.txt").string() +
                      " -o " + (dir_ / "again").string());
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_TRUE(Slurp(dir_ / "again") == Slurp(reader));
}

// A block that folio-pack would not have made (damaged, or written by hand) comes out all
// the same, with a warning for each place where its markup does not pack again.
TEST_F(PackTest, ExtractSaysWhenTheTextDoesNotPackAgain) {
  struct Case {
    const char* name;
    std::string text;  // the block's text, CR line ends
    std::string error;
  };
  std::string manyLines = "fLines\r";
  for (int i = 0; i < kMaxLines + 1; ++i) manyLines += "x\r";
  const Case kCases[] = {
      {"sound", "fTitle\rx\r", ""},
      {"title too wide", "f" + std::string(90, 'T') + "\rx\r", ":1:82: error: the title is 90"},
      {"line too wide", "fTitle\rok\r" + std::string(100, 'w') + "\r", ":3:81: error"},
      {"too many lines", manyLines, ":7000:1: error: the document has 6999 lines"},
  };
  fs::path reader = dir_ / "reader";
  fs::path text = dir_ / "text.txt";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string image, err;
    ASSERT_TRUE(ReadWholeFile(engine_, &image, &err)) << err;
    std::string packed;
    ASSERT_TRUE(PackImage(image, MakeBlock(c.text, {}, Allow::kFile), &packed, &err)) << err;
    Spit(reader, packed);
    Result r =
        Sh(std::string(FOLIO_PACK) + " --extract " + reader.string() + " -o " + text.string());
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(fs::exists(text));
    if (c.error.empty()) {
      EXPECT_EQ(r.err, "");
      continue;
    }
    EXPECT_EQ(r.err.rfind("folio-pack: " + reader.string() +
                              ": warning: its document (a damaged block?) does not pack "
                              "again as written:\n" +
                              text.string() + c.error,
                          0),
              0u)
        << r.err;
    // What it names is so: packing the text as the classic document it was fails.
    EXPECT_EQ(Pack("--classic --markup --no-wrap --check " + text.string()).code, 1);
  }
}

TEST_F(PackTest, ExtractOfAFileThatIsNoReaderFails) {
  fs::path text = Doc("d.txt", "just text\n");
  fs::path out = dir_ / "out.txt";
  const std::pair<std::string, std::string> kCases[] = {
      {"/bin/sh", "folio-pack: /bin/sh: not a folio reader: no section .folio_document\n"},
      {text.string(),
       "folio-pack: " + text.string() + ": not a folio reader: not an ELF executable\n"},
  };
  for (const auto& [file, error] : kCases) {
    SCOPED_TRACE(file);
    Result r = Sh(std::string(FOLIO_PACK) + " --extract " + file + " -o " + out.string());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, error);
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(PackTest, SummarySaysWhatWasChanged) {
  fs::path doc = Doc("d.txt", "a\tb\n" + std::string(90, 'w') + "\n\u2014 \u2018q\u2019\n\f\n");
  Result r = Pack("--classic --check " + doc.string());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, doc.string() +
                       ": classic: 109 characters, 5 lines, 0 picks, 0 links; 1 TAB expanded, 1 "
                       "line wrapped, 3 characters transliterated, 1 form feed made an empty "
                       "line\n");
  // Without --classic the typography stays, and the summary says why the form is extended.
  r = Pack("--check " + doc.string());
  EXPECT_EQ(r.out, doc.string() +
                       ": extended (3 characters outside code page 437): 109 characters, 5 lines, "
                       "0 picks, 0 links; 1 TAB expanded, 1 line wrapped, 1 form feed made an "
                       "empty line\n");
}

}  // namespace
}  // namespace folio
