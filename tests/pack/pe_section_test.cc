// Finding the block section in Windows executables: hand-made PE32+ images, whole and
// broken in each way the lookup must survive, and the engine of the Windows build.
#include "pe_section.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pack.h"
#include "pack/image_fixture.h"
#include "pack/pack_fixture.h"
#include "targets.h"

namespace folio {
namespace {

// One section as MakePe lays it out. The size in memory and the size in the file are both taken
// from the length of bytes; tests that need them to differ patch the finished image.
struct Section {
  std::string name;
  std::string bytes;
  uint32_t flags = 0x40000040;  // initialised data, readable
};

constexpr size_t kPe = 0x80;            // where MakePe puts the PE signature
// The signature takes 4 bytes and the COFF file header 20, so the optional header begins 24 bytes
// on, at 0x98.
constexpr size_t kOptional = kPe + 24;  // the optional header
// 112 fixed bytes and 16 directories of 8 bytes each. The value is also stored in the image, where
// it tells a reader how far to skip to the section table.
constexpr size_t kOptionalSize = 240;   // a PE32+ optional header with 16 directories
constexpr size_t kTable = kOptional + kOptionalSize;
// The table starts at 392 and each entry takes 40 bytes, so 1024 bytes leave room for 15 sections.
// MakePe does not check this.
constexpr uint64_t kHeadersSize = 0x400;  // SizeOfHeaders: the headers, padded
constexpr uint64_t kSectionAlignment = 0x1000;

// A minimal PE32+ image: the DOS header pointing at the PE header, the optional header,
// the section table, then each section's bytes in the file from kHeadersSize on, each
// mapped at the next multiple of kSectionAlignment.
std::string MakePe(const std::vector<Section>& sections) {
  // All fields start as zero, so only those that matter are set below.
  std::string image(kHeadersSize, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  Put(&image, 0x3C, kPe, 4);
  std::memcpy(image.data() + kPe, "PE\0\0", 4);
  Put(&image, kPe + 4, 0x8664, 2);  // AMD64
  Put(&image, kPe + 6, sections.size(), 2);
  Put(&image, kPe + 20, kOptionalSize, 2);
  Put(&image, kOptional, 0x20B, 2);  // PE32+
  uint64_t address = kSectionAlignment;
  for (size_t i = 0; i < sections.size(); ++i) {
    const Section& s = sections[i];
    size_t h = kTable + 40 * i;
    // The name field is 8 bytes wide. A shorter name is padded by the zeros already there, an
    // 8-character one has no terminator, and a longer one is cut.
    std::memcpy(image.data() + h, s.name.data(), std::min<size_t>(s.name.size(), 8));
    Put(&image, h + 8, s.bytes.size(), 4);
    Put(&image, h + 12, address, 4);
    Put(&image, h + 16, s.bytes.size(), 4);
    // The current size of the image is the offset at which this section's bytes will land, so it
    // must be stored before they are appended.
    Put(&image, h + 20, image.size(), 4);
    Put(&image, h + 36, s.flags, 4);
    image += s.bytes;
    // Moves on by at least one step, so even an empty section gets an address of its own. 4 bytes
    // take one step of 0x1000, and a block of 30131 bytes takes 30131 / 4096 + 1 = 8.
    address += (s.bytes.size() / kSectionAlignment + 1) * kSectionAlignment;
  }
  // After the loop, address is the first one past the last section, which is the size of the
  // mapped image.
  Put(&image, kOptional + 56, address, 4);  // SizeOfImage
  Put(&image, kOptional + 60, kHeadersSize, 4);
  return image;
}

// The offset of field `at` of the header of section `index`.
size_t Field(size_t index, size_t at) { return kTable + 40 * index + at; }

// The names are chosen to be prefixes of one another, so a lookup that compared only the shorter
// length would return the wrong section. A name of more than 8 characters gets its own message,
// since no header could hold it in full.
TEST(PeSection, FindsTheNamedSection) {
  std::string image = MakePe({{".text", "code"}, {".folio", "BLOCK"}, {".folio2", "y"}});
  PeSection s;
  std::string err;
  ASSERT_TRUE(FindPeSection(image, ".folio", &s, &err)) << err;
  EXPECT_EQ(image.substr(s.offset, s.size), "BLOCK");
  // ".text" is mapped at 0x1000 and fills less than one step, so the second section comes at
  // 0x2000.
  EXPECT_EQ(s.address, 2 * kSectionAlignment);
  ASSERT_TRUE(FindPeSection(image, ".folio2", &s, &err)) << err;  // not a prefix match
  EXPECT_EQ(image.substr(s.offset, s.size), "y");
  EXPECT_FALSE(FindPeSection(image, ".foli", &s, &err));
  EXPECT_EQ(err, "no section .foli");
  EXPECT_FALSE(FindPeSection(image, ".folio_document", &s, &err));
  EXPECT_EQ(err, "no section .folio_document: a PE section name has at most 8 characters");
}

// Each case damages one field of a valid image and expects a particular message, so a lookup that
// fails for another reason is noticed too.
TEST(PeSection, RejectsBrokenImages) {
  const std::string good = MakePe({{".folio", "BLOCK"}});
  struct Case {
    const char* name;
    std::string image;
    std::vector<Patch> patches;
    const char* error;
  };
  // The section's 5 bytes lie at 0x400, and the file ends at 0x405. A size of 0x1000 therefore
  // runs past the end. The offset 0xFFFFFFFF plus 5 would come to 4 in 32-bit arithmetic and look
  // valid, so the sum needs a wider type or a check by subtraction.
  const std::vector<Case> cases = {
      {"empty", "", {}, "not a Windows executable"},
      {"an ELF file",
       "\x7F"
       "ELF" +
           std::string(200, '\0'),
       {},
       "not a Windows executable"},
      {"a DOS program without a PE header", good, {{0x3C, 0, 4}}, "not a Windows executable"},
      {"the PE header past the end", good, {{0x3C, 0xFFFFFFF0, 4}}, "not a Windows executable"},
      {"a 32-bit image", good, {{kOptional, 0x10B, 2}}, "not a 64-bit Windows executable"},
      {"an optional header past the end",
       good,
       {{kPe + 20, 0xFFFF, 2}},
       "not a 64-bit Windows executable"},
      {"a section table past the end",
       good,
       {{kPe + 6, 0xFFFF, 2}},
       "the PE section table reaches past the end of the file"},
      {"uninitialised data",
       good,
       {{Field(0, 36), 0xC0000080, 4}},
       "the section .folio has no bytes in the file"},
      {"no bytes in the file",
       good,
       {{Field(0, 16), 0, 4}},
       "the section .folio has no bytes in the file"},
      {"bytes past the end",
       good,
       {{Field(0, 16), 0x1000, 4}},
       "the section .folio reaches past the end of the file"},
      {"an offset that wraps around",
       good,
       {{Field(0, 20), 0xFFFFFFFF, 4}},
       "the section .folio reaches past the end of the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PeSection s;
    std::string err;
    EXPECT_FALSE(FindPeSection(Patched(c.image, c.patches), ".folio", &s, &err));
    EXPECT_EQ(err, c.error);
  }
}

// Finding the section is not enough, because the running reader sees only what the loader maps.
// These images all have a section of the right name, but its bytes would not reach memory as they
// stand in the file.
TEST(PeSection, TheBlockMustBeWhatTheLoaderMaps) {
  const std::string good = MakePe({{".text", "code"}, {".folio", std::string(kBlockSize, 'z')}});
  struct Case {
    const char* name;
    Patch patch;
  };
  // Field(1, ...) is the header of ".folio", the second section. 0x42000040 adds the discardable
  // flag and 0x00000040 lacks the readable one. The offset 0x200 lies below the 0x400 bytes of
  // headers, and so does the address 0x100. The image size 0x2010 ends 16 bytes into the section
  // mapped at 0x2000.
  const Case kCases[] = {
      {"discarded after loading", {Field(1, 36), 0x42000040, 4}},
      {"not readable", {Field(1, 36), 0x00000040, 4}},
      {"less in the file than in memory", {Field(1, 16), kBlockSize - 100, 4}},
      {"the bytes among the headers", {Field(1, 20), 0x200, 4}},
      {"mapped past the image's end", {kOptional + 56, 2 * kSectionAlignment + 16, 4}},
      {"mapped over the headers", {Field(1, 12), 0x100, 4}},
  };
  const DocumentBlock block = MakeBlock("x\r");
  std::string out, err;
  // The undamaged image must pack first, or the refusals below would prove nothing about the
  // patches.
  ASSERT_TRUE(PackImage(good, block, &out, &err)) << err;
  ASSERT_EQ(out.size(), good.size());
  // The block section is filled with z and no earlier byte has that value, so the first z marks
  // where the section starts. It is also the last section, so everything from there on must be the
  // new block.
  const size_t at = good.find('z');
  EXPECT_EQ(out.substr(0, at), good.substr(0, at));
  EXPECT_EQ(out.substr(at), std::string(block.begin(), block.end()));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(PackImage(Patched(good, {c.patch}), block, &out, &err));
    EXPECT_EQ(err,
              "the loader does not map the section .folio from the file: a reader made from "
              "this file would not run");
  }
}

// The section may be longer than the block only by the padding of a 16-byte alignment. The size
// appears as a number in the messages, so a change of kBlockSize must be carried over here.
TEST(PeSection, PackingChecksTheBlockSize) {
  const DocumentBlock block = MakeBlock("x\r");
  std::string out, err;
  EXPECT_FALSE(PackImage(MakePe({{".folio", "short"}}), block, &out, &err));
  EXPECT_EQ(err, "the .folio section is 5 bytes long, not 30131");
  EXPECT_FALSE(
      PackImage(MakePe({{".folio", std::string(kBlockSize + 16, 'z')}}), block, &out, &err));
  // 16 bytes too many is a whole alignment unit, which padding never adds.
  EXPECT_EQ(err, "the .folio section is 30147 bytes long, not 30131");
  // The linker pads a section to its alignment: the block's 16-byte one is fine.
  std::string padded = MakePe({{".folio", std::string(kBlockSize + 13, 'z')}});
  // 30131 + 13 is 30144, the next multiple of 16, so this is a length that padding can produce.
  ASSERT_TRUE(PackImage(padded, block, &out, &err)) << err;
  EXPECT_FALSE(PackImage(MakePe({{".text", "code"}}), block, &out, &err));
  // The lookup's own message "no section .folio" comes back behind a prefix that says what the
  // file is not.
  EXPECT_EQ(err, "not a folio engine: no section .folio");
}

// The target is read from the machine field alone. The section here holds only 5 bytes and could
// not be packed, yet the image is still recognised.
TEST(PeSection, ImagesTellTheirTarget) {
  const std::string pe = MakePe({{".folio", "BLOCK"}});
  std::string arm = pe;
  Put(&arm, kPe + 4, 0xAA64, 2);  // ARM64
  std::string err;
  const Target* t = ImageTarget(pe, &err);
  ASSERT_NE(t, nullptr) << err;
  EXPECT_EQ(t->name, "windows-x86-64");
  EXPECT_EQ(ImageTarget(arm, &err), nullptr);
  EXPECT_EQ(err, "a Windows executable for machine 0xAA64, for which folio-pack makes no readers");
  std::string dos = pe;
  Put(&dos, 0x3C, 0, 4);  // a DOS program: no PE header
  EXPECT_EQ(ImageTarget(dos, &err), nullptr);
  EXPECT_EQ(err, "not an ELF or Windows executable");
}

#ifdef FOLIO_WINDOWS_ENGINE
// Runs against a real linked engine, and only in builds that define its path. It reads the block
// the engine was built with, packs a new one and reads that back, so finding, writing and reading
// are checked on a section table that MakePe did not make.
TEST(PeSection, TheWindowsEngineCarriesOneBlock) {
  const std::string image = Slurp(FOLIO_WINDOWS_ENGINE);
  DocumentBlock block;
  std::string err;
  ASSERT_TRUE(ReadImageBlock(image, &block, &err)) << err;
  EXPECT_EQ(block[block::kEpsonCodes], 1);  // a laid-out block, not zeros
  std::string reader;
  ASSERT_TRUE(PackImage(image, MakeBlock("x\r"), &reader, &err)) << err;
  ASSERT_TRUE(ReadImageBlock(reader, &block, &err)) << err;
  EXPECT_EQ(block, MakeBlock("x\r"));
}
#endif

}  // namespace
}  // namespace folio
