// folio-pack --extract: a reader's document back out as markup, and packed again into the
// same reader; and what the summary says a pack changed.
#include <gtest/gtest.h>

#include <string>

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
            "        x{tab}y {{braces}} (c)\n"
            "end\n");
  EXPECT_EQ(out.err, "folio-pack: " + reader.string() + ": packed with --colours 1f,1e,70\n" +
                         "folio-pack: " + reader.string() + ": packed with --allow print\n");

  Spit(dir_ / "out.txt", out.out);
  Result again = Pack("--markup --allow print --colours 1f,1e,70 " + (dir_ / "out.txt").string() +
                      " -o " + (dir_ / "again").string());
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_TRUE(Slurp(dir_ / "again") == Slurp(reader));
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
  Result r = Pack("--check " + doc.string());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, doc.string() +
                       ": 109 characters, 5 lines, 0 picks, 0 links; 1 TAB expanded, 1 line "
                       "wrapped, 3 characters transliterated, 1 form feed made an empty line\n");
}

}  // namespace
}  // namespace folio
