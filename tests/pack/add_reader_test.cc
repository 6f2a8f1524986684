// Readers made at build time by folio_add_reader(): each carries the block that the
// encoder makes from its document, with the options the build gave.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "elf_section.h"
#include "encode/encoder.h"
#include "pack.h"
#include "pack/pack_fixture.h"

namespace folio {
namespace {

TEST(AddReader, CarriesItsDocumentWithTheGivenOptions) {
  EncodeResult doc = EncodeDocument(Slurp(FOLIO_SAMPLE_DOCUMENT), {.markup = true});
  ASSERT_TRUE(doc.ok());
  DocumentBlock want = MakeBlock(doc.text, {0x1F, 0x1E, 0x70}, doc.allow);
  for (const char* reader : {FOLIO_SAMPLE_READER, FOLIO_SAMPLE_DUMP}) {
    SCOPED_TRACE(reader);
    DocumentBlock got;
    std::string err;
    ASSERT_TRUE(ReadImageBlock(Slurp(reader), &got, &err)) << err;
    EXPECT_EQ(got, want);
  }
  EncodeResult plain = EncodeDocument(Slurp(FOLIO_SAMPLE_DOCUMENT),
                                      {.title = "A titled sample", .allow = Allow::kNone});
  DocumentBlock titled;
  std::string err;
  ASSERT_TRUE(ReadImageBlock(Slurp(FOLIO_SAMPLE_TITLED), &titled, &err)) << err;
  EXPECT_EQ(titled, MakeBlock(plain.text, {}, Allow::kNone));
  // The stand-in engine shows the document it was given when it runs.
  const std::pair<const char*, const char*> kShown[] = {
      {FOLIO_SAMPLE_DUMP, "title=Sample handbook\n"},
      {FOLIO_SAMPLE_TITLED, "title=A titled sample\n"},
  };
  for (auto [reader, title] : kShown) {
    FILE* p = popen(reader, "r");
    ASSERT_NE(p, nullptr);
    char line[128] = {};
    ASSERT_NE(fgets(line, sizeof line, p), nullptr);
    EXPECT_STREQ(line, title);
    EXPECT_EQ(pclose(p), 0);
  }
}

#ifndef __SANITIZE_ADDRESS__  // the sanitizer build keeps its symbols for its reports
TEST(AddReader, ReadersCarryNoDebugInformationOrBuildPaths) {
  std::string reader = Slurp(FOLIO_SAMPLE_READER);
  for (const char* section : {".debug_info", ".debug_line", ".debug_str", ".symtab"}) {
    SCOPED_TRACE(section);
    ElfSection s;
    std::string err;
    EXPECT_FALSE(FindElfSection(reader, section, &s, &err));
    EXPECT_EQ(err, std::string("no section ") + section);
  }
  for (const char* dir : {FOLIO_SOURCE_DIR, FOLIO_BINARY_DIR}) {
    EXPECT_EQ(reader.find(dir), std::string::npos) << dir;
  }
  // The developers' debug information stays beside the engine.
  ElfSection s;
  std::string err;
  EXPECT_TRUE(FindElfSection(Slurp(FOLIO_ENGINE ".debug"), ".debug_info", &s, &err)) << err;
}
#endif

}  // namespace
}  // namespace folio
