// Finding the block section in ELF images: the real engine stand-in, and hand-made images
// that are broken in each way the lookup must survive.
#include "elf_section.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pack.h"
#include "pack/image_fixture.h"
#include "pack/pack_fixture.h"

namespace folio {
namespace {

// Builds small ELF images in memory, breaks them one field at a time, and checks what the section
// lookup and the packer answer. MakeElf lays out a valid image from Section entries; the tests
// pass it through Patched, which overwrites header fields, and then to FindElfSection or
// PackImage. Each rejection test compares the exact error text, so rewording a message means
// changing it here too. The last test applies the same lookup to a built program instead of a
// hand-made image.
struct Section {
  std::string name;
  std::string bytes;
  uint32_t type = 1;  // SHT_PROGBITS
};

constexpr uint64_t kBase = 0x400000;  // where the one segment of MakeElf is loaded
constexpr size_t kPhoff = 64;         // its program header

// A minimal ELF64 little-endian image: the header, one program header that loads the whole
// file at kBase, each section's bytes, the section names, then the section headers (a
// null one, the given ones, the names last).
std::string MakeElf(const std::vector<Section>& sections) {
  // 64 bytes of ELF header plus one 56-byte program header, zero-filled, so a field not written
  // below reads as 0, including the segment's file offset.
  std::string image(kPhoff + 56, '\0');
  // The literal is split after \x7F because E and F are hex digits and would otherwise join the
  // escape. The bytes after the magic are class 2 (64-bit), data 1 (little-endian) and version 1.
  std::memcpy(image.data(),
              "\x7F"
              "ELF\x02\x01\x01",
              7);
  Put(&image, 0x10, 2, 2);  // ET_EXEC
  std::vector<uint64_t> offsets;
  for (const Section& s : sections) {
    offsets.push_back(image.size());
    image += s.bytes;
  }
  // Offset 0 of the name table holds an empty name, which the null section header refers to
  // through its zero name field.
  std::string names(1, '\0');
  std::vector<uint64_t> nameAt;
  for (const Section& s : sections) {
    nameAt.push_back(names.size());
    names += s.name + '\0';
  }
  uint64_t namesName = names.size();
  names += std::string(".shstrtab") + '\0';
  uint64_t namesOffset = image.size();
  image += names;
  // Nothing is padded, so the headers start wherever the names end. With the single section
  // .folio_document holding BLOCK that is 120 + 5 + 27 = 152.
  uint64_t shoff = image.size();
  size_t count = sections.size() + 2;
  // The zero fill also provides the null header at index 0, which is why section i gets header i +
  // 1.
  image.resize(shoff + 64 * count, '\0');
  for (size_t i = 0; i < sections.size(); ++i) {
    size_t h = shoff + 64 * (i + 1);
    Put(&image, h, nameAt[i], 4);
    Put(&image, h + 4, sections[i].type, 4);
    // The segment maps file offset 0 to kBase, so a section's address must be kBase plus its file
    // offset. PackImage depends on this agreement.
    Put(&image, h + 0x10, kBase + offsets[i], 8);
    Put(&image, h + 0x18, offsets[i], 8);
    Put(&image, h + 0x20, sections[i].bytes.size(), 8);
  }
  size_t h = shoff + 64 * (count - 1);
  Put(&image, h, namesName, 4);
  Put(&image, h + 4, 3, 4);  // SHT_STRTAB
  Put(&image, h + 0x18, namesOffset, 8);
  Put(&image, h + 0x20, names.size(), 8);
  Put(&image, 0x20, kPhoff, 8);
  Put(&image, 0x28, shoff, 8);
  Put(&image, 0x36, 56, 2);
  Put(&image, 0x38, 1, 2);
  Put(&image, 0x3A, 64, 2);
  Put(&image, 0x3C, count, 2);
  // The index of the name table's header, which is the last one.
  Put(&image, 0x3E, count - 1, 2);
  Put(&image, kPhoff, 1, 4);  // PT_LOAD
  Put(&image, kPhoff + 0x10, kBase, 8);
  // File and memory size both cover the whole image, so this must come after the last resize.
  Put(&image, kPhoff + 0x20, image.size(), 8);
  Put(&image, kPhoff + 0x28, image.size(), 8);
  return image;
}

TEST(ElfSection, FindsTheNamedSection) {
  std::string image = MakeElf({{".text", "code"}, {".folio_document", "BLOCK"}, {".x", "y"}});
  ElfSection s;
  std::string err;
  ASSERT_TRUE(FindElfSection(image, ".folio_document", &s, &err)) << err;
  EXPECT_EQ(image.substr(s.offset, s.size), "BLOCK");
  EXPECT_FALSE(FindElfSection(image, ".folio", &s, &err));  // a prefix is another name
  EXPECT_EQ(err, "no section .folio");
}

TEST(ElfSection, RejectsBrokenImages) {
  const std::string good = MakeElf({{".folio_document", "BLOCK"}});
  // Reads the low two bytes of the section header offset, enough while it stays below 65536. The
  // casts matter: 152 is 0x98, which a signed char would turn negative.
  const uint64_t shoff = static_cast<uint8_t>(good[0x28]) | static_cast<uint8_t>(good[0x29]) << 8;
  struct Case {
    const char* name;
    std::string image;
    const char* error;
  };
  // The script is padded beyond 64 bytes so that being shorter than an ELF header can't be what
  // rejects it. Offset shoff + 64 + 0x20 is the size field of header 1, the block's section. Type
  // 8 marks a section that occupies no space in the file.
  const std::vector<Case> cases = {
      {"empty", "", "not an ELF executable"},
      {"a script", "#!/bin/sh\necho hello\n" + std::string(64, ' '), "not an ELF executable"},
      {"32-bit", Patched(good, {{4, 1, 1}}), "not a 64-bit little-endian ELF executable"},
      {"big-endian", Patched(good, {{5, 2, 1}}), "not a 64-bit little-endian ELF executable"},
      {"cut inside the section headers", good.substr(0, good.size() - 10),
       "the ELF section headers reach past the end of the file"},
      {"no section headers", Patched(good, {{0x28, 0, 8}}),
       "the ELF file has no usable section headers"},
      {"names index out of range", Patched(good, {{0x3E, 7, 2}}),
       "the ELF file has no section names"},
      {"section bytes past the end", Patched(good, {{shoff + 64 + 0x20, 1u << 20, 8}}),
       "the section .folio_document reaches past the end of the file"},
      {"a section without bytes", MakeElf({{".folio_document", "BLOCK", 8}}),
       "the section .folio_document has no bytes in the file"},
      {"a relocatable object", Patched(good, {{0x10, 1, 2}}),
       "an ELF file of type 1 (a relocatable object), not an executable"},
      {"a core dump", Patched(good, {{0x10, 4, 2}}),
       "an ELF file of type 4 (a core dump), not an executable"},
      {"no type", Patched(good, {{0x10, 0, 2}}), "an ELF file of type 0, not an executable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ElfSection s;
    // Fresh for each case, so a message left from the one before can't satisfy the comparison.
    std::string err;
    EXPECT_FALSE(FindElfSection(c.image, ".folio_document", &s, &err));
    EXPECT_EQ(err, c.error);
  }
}

// A section of the wrong size is refused; one of exactly kBlockSize bytes is overwritten in place,
// with the bytes on both sides and the total length unchanged.
TEST(ElfSection, PackingChecksTheBlockSize) {
  DocumentBlock block = MakeBlock("x\r");
  std::string out, err;
  EXPECT_FALSE(PackImage(MakeElf({{".folio_document", "short"}}), block, &out, &err));
  EXPECT_EQ(err, "the .folio_document section is 5 bytes long, not 30131");
  std::string image =
      MakeElf({{".a", "head"}, {".folio_document", std::string(kBlockSize, 'z')}, {".b", "tail"}});
  ASSERT_TRUE(PackImage(image, block, &out, &err)) << err;
  ASSERT_EQ(out.size(), image.size());
  // Finds the block by its filler, which works only while no earlier byte equals 'z' (0x7A). Keep
  // that in mind when changing header values or the contents of .a.
  size_t at = image.find('z');
  EXPECT_EQ(out.substr(0, at), image.substr(0, at));
  EXPECT_EQ(out.substr(at, kBlockSize), std::string(block.begin(), block.end()));
  EXPECT_EQ(out.substr(at + kBlockSize), image.substr(at + kBlockSize));
}

// Starts from an image that packs, then breaks the agreement between the block's file offset, its
// address and the segment that loads it. Every variant must give the same error.
TEST(ElfSection, TheBlockMustBeWhereTheProgramLoadsIt) {
  const std::string good = MakeElf({{".folio_document", std::string(kBlockSize, 'z')}});
  const uint64_t blockAt = good.find('z');
  // Three headers end the file: the null one, the block's and the name table's.
  const uint64_t shoff = good.size() - 3 * 64;
  const uint64_t blockHeader = shoff + 64;
  struct Case {
    const char* name;
    std::vector<Patch> patches;
  };
  // In the second case offset and address agree with the segment, yet the block would cover the
  // program header at 64, so agreement alone is not enough. A file size of blockAt + 100 covers
  // just the first 100 bytes of the block. The 2^64-1 size would wrap around if added to kBase.
  const Case kCases[] = {
      {"the bytes moved to offset 0", {{blockHeader + 0x18, 0, 8}}},
      {"the bytes on the program header, at its address",
       {{blockHeader + 0x10, kBase + kPhoff, 8}, {blockHeader + 0x18, kPhoff, 8}}},
      {"an address elsewhere", {{blockHeader + 0x10, kBase + blockAt + 16, 8}}},
      {"no program headers", {{0x38, 0, 2}}},
      {"a segment that is not loaded", {{kPhoff, 4, 4}}},  // PT_NOTE
      {"a segment that ends inside the block", {{kPhoff + 0x20, blockAt + 100, 8}}},
      {"a segment that ends before the block", {{kPhoff + 0x20, blockAt - 1, 8}}},
      {"a segment of 2^64-1 bytes in the file", {{kPhoff + 0x20, ~uint64_t{0}, 8}}},
      {"a segment past the end of the file", {{kPhoff + 0x20, good.size() + 1, 8}}},
      {"a segment larger in the file than in memory", {{kPhoff + 0x28, blockAt, 8}}},
  };
  DocumentBlock block = MakeBlock("x\r");
  std::string out, err;
  // The control: the unpatched image must pack, so each failure below comes from its patch.
  ASSERT_TRUE(PackImage(good, block, &out, &err)) << err;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(PackImage(Patched(good, c.patches), block, &out, &err));
    EXPECT_EQ(err,
              "no loaded segment maps the section .folio_document: a reader made from this file "
              "would not run");
  }
}

TEST(ElfSection, TheBuiltEngineCarriesOneBlock) {
  std::string image = Slurp(FOLIO_BLOCK_DUMP);
  ElfSection s;
  std::string err;
  ASSERT_TRUE(FindElfSection(image, kBlockSection, &s, &err)) << err;
  EXPECT_EQ(s.size, static_cast<uint64_t>(kBlockSize));
  DocumentBlock block;
  ASSERT_TRUE(ReadImageBlock(image, &block, &err)) << err;
  EXPECT_EQ(block[block::kEpsonCodes], 1);  // a laid-out block, not zeros
}

}  // namespace
}  // namespace folio
