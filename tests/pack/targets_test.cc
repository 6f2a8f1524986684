// Readers for other machines: --target's names, engines told apart by their machine, and
// folio-pack finding each target's engine in a build tree and in an installation. The
// stand-in engine with another e_machine stands for the engine of another machine: the
// finder reads the machine from the header alone.
#include "targets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack.h"
#include "pack/pack_fixture.h"

namespace folio {
namespace {

// `image` with its ELF e_machine set to `machine`.
std::string WithMachine(std::string image, uint16_t machine) {
  // The field is two bytes at offset 0x12, low byte first: 183 is stored as B7 00. The image must
  // be at least 20 bytes long, which is not checked. It is passed by value, so the caller's copy
  // stays as it was.
  image[0x12] = static_cast<char>(machine & 0xFF);
  image[0x13] = static_cast<char>(machine >> 8);
  return image;
}

TEST(Targets, ParsedFromNamesOrAll) {
  struct Case {
    std::string list;
    std::vector<std::string> names;  // empty: refused
  };
  // The order given is kept and a repeated name counts once. "all" stands for the three targets in
  // a fixed order and cannot be combined with names. An empty item, as after a trailing comma, and
  // a different case are refused.
  const Case kCases[] = {
      {"linux-arm64", {"linux-arm64"}},
      {"all", {"linux-x86-64", "linux-arm64", "windows-x86-64"}},
      {"windows-x86-64,linux-x86-64", {"windows-x86-64", "linux-x86-64"}},
      {"linux-arm64,linux-arm64", {"linux-arm64"}},
      {"macos", {}},
      {"", {}},
      {"linux-arm64,", {}},
      {"Linux-arm64", {}},
      {"all,linux-arm64", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.list);
    std::vector<const Target*> targets;
    std::string err;
    bool ok = ParseTargets(c.list, &targets, &err);
    EXPECT_EQ(ok, !c.names.empty());
    if (!ok) {
      // Whatever was wrong, the message must list the accepted names. The result list is not
      // examined after a failure.
      EXPECT_NE(err.find("linux-x86-64, linux-arm64, windows-x86-64, all"), std::string::npos);
      continue;
    }
    std::vector<std::string> names;
    for (const Target* t : targets) names.emplace_back(t->name);
    EXPECT_EQ(names, c.names);
  }
}

TEST(Targets, AnEngineIsForTheMachineInItsHeader) {
  const std::string engine = Slurp(FOLIO_BLOCK_DUMP);
  std::string err;
  // Without this check a null native target would equal a null result of ImageTarget, and the next
  // line would pass for an engine that was not recognised.
  ASSERT_NE(NativeTarget(), nullptr);
  EXPECT_EQ(ImageTarget(engine, &err), NativeTarget()) << err;
  const Target* arm64 = ImageTarget(WithMachine(engine, 183), &err);
  ASSERT_NE(arm64, nullptr) << err;
  EXPECT_EQ(arm64->name, "linux-arm64");
  // 243 is a valid machine number without a target, so the message must name it rather than deny
  // that the file is an ELF executable.
  EXPECT_EQ(ImageTarget(WithMachine(engine, 243), &err), nullptr);
  EXPECT_EQ(err, "an ELF executable for machine 243, for which folio-pack makes no readers");
  // The script is padded to 74 bytes, longer than a 64-byte ELF header, so it is refused for its
  // first bytes and not for being short.
  EXPECT_EQ(ImageTarget("#!/bin/sh\n" + std::string(64, ' '), &err), nullptr);
  EXPECT_EQ(err, "not an ELF or Windows executable");
}

// folio-pack copied into a build tree (engines/ beside it) or an installation (bin/ and
// lib/folio/engines/), the stand-in as this machine's engine and as the arm64 one.
class TargetLayoutTest : public PackTest {
 protected:
  // Returns the path of the copied folio-pack, which is the one to run, since the search for
  // engines starts from its place. Each call needs a new bin directory, because copy_file fails
  // when the destination exists.
  fs::path Lay(const fs::path& bin, const fs::path& engines) {
    fs::create_directories(bin);
    fs::create_directories(engines / "linux-arm64");
    fs::copy_file(FOLIO_PACK, bin / "folio-pack");
    fs::copy_file(engine_, bin / "folio");
    Spit(engines / "linux-arm64" / "folio", WithMachine(Slurp(engine_), 183));
    // Spit creates an ordinary file without execute permission, whereas copy_file above takes the
    // mode of its source along. This gives the arm64 engine the permission that the native one
    // already has.
    fs::permissions(engines / "linux-arm64" / "folio", fs::perms::owner_all);
    return bin / "folio-pack";
  }
};

// Runs the same checks in both layouts. With several targets the native reader gets the -o name
// and the arm64 one the name with "-arm64" added; a single target uses the name unchanged.
TEST_F(TargetLayoutTest, EachTargetsReaderFromItsOwnEngine) {
  fs::path doc = Doc("d.txt", "#Everywhere\nthe same text\n");
  const fs::path kPacks[] = {Lay(dir_ / "build", dir_ / "build" / "engines"),
                             Lay(dir_ / "usr" / "bin", dir_ / "usr" / "lib" / "folio" / "engines")};
  for (const fs::path& pack : kPacks) {
    SCOPED_TRACE(pack);
    fs::path out = dir_ / "r";
    Result r = Sh(pack.string() + " --markup --target linux-x86-64,linux-arm64 " + doc.string() +
                  " -o " + out.string());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("; wrote " + out.string() + ", " + out.string() + "-arm64\n"),
              std::string::npos)
        << r.out;
    std::string native = Slurp(out), arm64 = Slurp(out.string() + "-arm64");
    std::string err;
    EXPECT_EQ(ImageTarget(native, &err), NativeTarget());
    EXPECT_EQ(ImageTarget(arm64, &err)->name, "linux-arm64");
    DocumentBlock a, b;
    ASSERT_TRUE(ReadImageBlock(native, &a, &err)) << err;
    ASSERT_TRUE(ReadImageBlock(arm64, &b, &err)) << err;
    // The document is encoded alike for each machine, so the two readers differ in their engine
    // and not in their block.
    EXPECT_EQ(a, b);
    // One target: -o as it is; the engine named is that target's.
    Result one = Sh(pack.string() + " --target=linux-arm64 " + doc.string() + " -o " +
                    (dir_ / "one").string());
    ASSERT_EQ(one.code, 0) << one.err;
    EXPECT_EQ(ImageTarget(Slurp(dir_ / "one"), &err)->name, "linux-arm64");
    // The second layout writes to the same names. A reader left from the first would hide a run
    // that wrote nothing.
    fs::remove(out);
    fs::remove(out.string() + "-arm64");
    fs::remove(dir_ / "one");
  }
}

// The engine must be found and must fit before any output is made. The cases are an engine for
// another machine, a file that is no engine, and a target for which the layout has none.
TEST_F(TargetLayoutTest, AnEngineOfAnotherKindOrNoneWritesNothing) {
  fs::path pack = Lay(dir_ / "build", dir_ / "build" / "engines");
  fs::path doc = Doc("d.txt", "x\n");
  fs::path arm64 = dir_ / "build" / "engines" / "linux-arm64" / "folio";
  struct Case {
    std::string args;
    std::string message;
  };
  // In the last case the first two targets of "all" do have engines and only windows-x86-64 is
  // missing. The message lists both places searched: engines beside folio-pack, and
  // lib/folio/engines beside its directory.
  const Case kCases[] = {
      {"--target linux-arm64 --engine " + engine_.string(),
       engine_.string() + " is an engine for " + std::string(NativeTarget()->name) +
           ", not for linux-arm64; nothing written"},
      {"--target linux-arm64 --engine " + doc.string(),
       doc.string() + ": not an ELF or Windows executable, so no engine for linux-arm64; nothing written"},
      {"--target all", "no engine for windows-x86-64 (looked for " + (dir_ / "build").string() +
                           "/engines/windows-x86-64/folio.exe or " + dir_.string() +
                           "/lib/folio/engines/windows-x86-64/folio.exe); name one with --engine"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args);
    Result r =
        Sh(pack.string() + " " + c.args + " " + doc.string() + " -o " + (dir_ / "r").string());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "folio-pack: " + c.message + "\n");
    EXPECT_FALSE(fs::exists(dir_ / "r"));
    // Both names are checked because a run that wrote readers as it went would leave the earlier
    // ones behind when a later target failed.
    EXPECT_FALSE(fs::exists(dir_ / "r-arm64"));
  }
  // --engine alone is taken for whichever target it is.
  Result r = Sh(pack.string() + " --engine " + arm64.string() + " " + doc.string() + " -o " +
                (dir_ / "r").string());
  // Without --target there is nothing for the engine to contradict, so the arm64 engine is
  // accepted on a machine of another kind. Packing only copies the engine and does not run it.
  EXPECT_EQ(r.code, 0) << r.err;
}

}  // namespace
}  // namespace folio
