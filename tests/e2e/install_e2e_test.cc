// End-to-end: the installed programs, away from the build tree. `cmake --install` into a
// temporary prefix and the Debian package that cpack builds each give a tree with both
// programs, the manual pages and the guide; in each, folio-pack finds the engine beside
// itself (no --engine, nothing useful on PATH) and the reader it makes runs on a
// pseudo-terminal. The package also declares every shared library the programs need.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_term.h"
#include "e2e/reader.h"
#include "elf_section.h"
#include "encode/encoder.h"
#include "pack.h"

namespace folio::e2e {
namespace {

namespace fs = std::filesystem;

struct Result {
  int code = -1;
  std::string output;  // standard output and standard error
};

// Runs a shell command; its exit status and everything it wrote.
Result Shell(const std::string& command) {
  Result r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// What an install holds under its prefix, and the source file each one is made from.
struct Installed {
  const char* path;
  const char* source;  // under the source tree; nullptr for the programs
  bool gzipped;
};
constexpr Installed kInstalled[] = {
    {"bin/folio", nullptr, false},
    {"bin/folio-pack", nullptr, false},
    {"share/man/man1/folio.1.gz", "docs/folio.1", true},
    {"share/man/man1/folio-pack.1.gz", "docs/folio-pack.1", true},
    {"share/doc/folio/guide.txt", "docs/guide.txt", false},
    {"share/doc/folio/README.md", "README.md", false},
    {"share/doc/folio/copyright", "docs/copyright", false},
    {"share/doc/folio/changelog.gz", "docs/changelog", true},
};

constexpr char kDocument[] =
    "#Installed notes\n"
    "The first page of the notes.\n"
    "Second line.\n";

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("FOLIO_BUILD_DIR");
    ASSERT_NE(build, nullptr) << "FOLIO_BUILD_DIR names the build directory";
    build_ = build;
    char name[] = "/tmp/folio-install-e2e.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Every file of kInstalled under `prefix`: the programs executable, the pages and the
  // guide the same bytes as their sources.
  void ExpectLayout(const fs::path& prefix) {
    for (const Installed& f : kInstalled) {
      SCOPED_TRACE(f.path);
      fs::path path = prefix / f.path;
      ASSERT_TRUE(fs::is_regular_file(path)) << path;
      if (f.source == nullptr) {
        EXPECT_EQ(access(path.c_str(), X_OK), 0) << path << " is not executable";
#ifndef __SANITIZE_ADDRESS__  // the sanitizer build keeps them for its reports
        // Stripped: the debug information stays in the build, beside the program.
        ElfSection debugInfo;
        std::string err;
        EXPECT_FALSE(FindElfSection(Slurp(path), ".debug_info", &debugInfo, &err)) << path;
        EXPECT_FALSE(FindElfSection(Slurp(path), ".symtab", &debugInfo, &err)) << path;
#endif
        continue;
      }
      std::string want = Slurp(fs::path(FOLIO_SOURCE_DIR) / f.source);
      ASSERT_FALSE(want.empty());
      if (f.gzipped) {
        Result r = Shell("gzip -dc " + Quote(path));
        EXPECT_EQ(r.code, 0) << r.output;
        EXPECT_EQ(r.output, want);
      } else {
        EXPECT_EQ(Slurp(path), want);
      }
    }
    // lintian is told about the engines for other machines when there are some: an override
    // that matches nothing is a warning of its own.
    std::string overrides = Slurp(prefix / "share/lintian/overrides/folio");
    EXPECT_NE(overrides.find(" [usr/bin/folio]\n"), std::string::npos) << overrides;
    EXPECT_EQ(overrides.find("usr/lib/folio/engines/") != std::string::npos,
              fs::exists(build_ / "engines"))
        << overrides;
  }

  // The folio-pack in `bin` packs kDocument with no --engine and PATH on an empty
  // directory; the reader is the folio in `bin` with the document's block, and it runs.
  void ExpectPackedReaderRuns(const fs::path& bin) {
    fs::path doc = dir_ / "notes.txt";
    fs::path reader = dir_ / "notes";
    fs::path empty = dir_ / "empty-path";
    fs::create_directories(empty);
    std::ofstream(doc, std::ios::binary) << kDocument;
    Result r = Shell("env PATH=" + Quote(empty) + " " + Quote(bin / "folio-pack") + " --markup " +
                     Quote(doc) + " -o " + Quote(reader));
    ASSERT_EQ(r.code, 0) << r.output;

    // The engine that was copied is the one beside folio-pack.
    EncodeResult encoded = EncodeDocument(kDocument, {.markup = true});
    ASSERT_TRUE(encoded.ok());
    std::string engine, want, err;
    ASSERT_TRUE(ReadWholeFile(bin / "folio", &engine, &err)) << err;
    ASSERT_TRUE(PackImage(engine, MakeBlock(encoded.text, {}, encoded.allow), &want, &err)) << err;
    EXPECT_TRUE(Slurp(reader) == want) << reader << " is not " << bin / "folio"
                                       << " with the document's block";

    PtyTerm t;
    Options o = Reader(reader.string());
    o.env = {{"PATH", empty.string()}};
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForFirstPage(&t, o));
    EXPECT_EQ(t.Text(1, 3, 12), "Second line.") << t.Screen();
    EXPECT_EQ(t.Text(1, 1, 80), Padded("Installed notes"));
    EXPECT_EQ(t.Text(1, 2, 80), Padded("The first page of the notes."));
    t.PressChar(27);
    std::optional<ExitStatus> status = t.WaitExit();
    ASSERT_TRUE(status.has_value()) << t.Screen();
    EXPECT_TRUE(status->exited && status->code == 0) << status->ToString() << t.Stderr();
  }

  // The engines for other machines that this build made (engines/NAME/FILE) are installed
  // in lib/folio/engines/ as they are, and the folio-pack in bin finds each by its target
  // with no --engine.
  void ExpectOtherEngines(const fs::path& prefix) {
    if (!fs::exists(build_ / "engines")) return;  // none built
    fs::path doc = dir_ / "notes.txt";
    std::ofstream(doc, std::ios::binary) << kDocument;
    EncodeResult encoded = EncodeDocument(kDocument, {.markup = true});
    for (const fs::directory_entry& target : fs::directory_iterator(build_ / "engines")) {
      for (const fs::directory_entry& engine : fs::directory_iterator(target.path())) {
        std::string name = target.path().filename().string();
        SCOPED_TRACE(engine.path());
        fs::path installed = prefix / "lib/folio/engines" / name / engine.path().filename();
        ASSERT_TRUE(fs::is_regular_file(installed));
        EXPECT_TRUE(Slurp(installed) == Slurp(engine.path()));
        fs::path reader = dir_ / ("notes-" + name);
        Result r = Shell("env PATH= " + Quote(prefix / "bin/folio-pack") + " --markup --target " +
                         name + " " + Quote(doc) + " -o " + Quote(reader));
        ASSERT_EQ(r.code, 0) << r.output;
        std::string want, err;
        ASSERT_TRUE(
            PackImage(Slurp(installed), MakeBlock(encoded.text, {}, encoded.allow), &want, &err))
            << err;
        EXPECT_TRUE(Slurp(reader) == want) << reader << " is not " << installed;
      }
    }
  }

  fs::path build_;
  fs::path dir_;
};

TEST_F(InstallTest, CmakeInstallIntoAPrefixGivesProgramsThatWorkFromThere) {
  fs::path prefix = dir_ / "prefix";
  Result r =
      Shell(Quote(FOLIO_CMAKE) + " --install " + Quote(build_) + " --prefix " + Quote(prefix));
  ASSERT_EQ(r.code, 0) << r.output;
  ExpectLayout(prefix);
  ExpectPackedReaderRuns(prefix / "bin");
  ExpectOtherEngines(prefix);
}

// The package's field `field`.
std::string Field(const fs::path& deb, const std::string& field) {
  Result r = Shell("dpkg-deb -f " + Quote(deb) + " " + field);
  EXPECT_EQ(r.code, 0) << r.output;
  while (!r.output.empty() && r.output.back() == '\n') r.output.pop_back();
  return r.output;
}

// The package names in a Depends field: "a (>= 1), b | c" gives a, b and c.
std::set<std::string> DependedOn(const std::string& depends) {
  std::set<std::string> names;
  std::string name;
  bool inVersion = false;
  for (char c : depends + ",") {
    if (c == '(') inVersion = true;
    if (c == ')') inVersion = false;
    if (c == ',' || c == '|') {
      if (!name.empty()) names.insert(name);
      name.clear();
    } else if (!inVersion && c != ' ' && c != ')') {
      name += c;
    }
  }
  return names;
}

// The shared libraries that an executable names (its NEEDED entries).
std::vector<std::string> NeededLibraries(const fs::path& exe) {
  Result r = Shell("readelf -d " + Quote(exe));
  EXPECT_EQ(r.code, 0) << r.output;
  std::vector<std::string> libs;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    size_t open = line.find("(NEEDED)");
    if (open == std::string::npos) continue;
    size_t from = line.find('[', open), to = line.find(']', open);
    if (from != std::string::npos && to > from)
      libs.push_back(line.substr(from + 1, to - from - 1));
  }
  return libs;
}

TEST_F(InstallTest, DebianPackageHoldsTheProgramsAndDeclaresWhatTheyNeed) {
  // The maintainer is whoever builds the package; without one there is no package. (Any
  // maintainer the build was configured with is set aside.)
  std::string cpack = Quote(FOLIO_CPACK) + " --config " + Quote(build_ / "CPackConfig.cmake") +
                      " -D CPACK_DEBIAN_PACKAGE_MAINTAINER= -G DEB -B ";
  Result none = Shell("env -u DEBFULLNAME -u DEBEMAIL " + cpack + Quote(dir_ / "none"));
  EXPECT_NE(none.code, 0);
  EXPECT_NE(none.output.find("folio: the package needs a maintainer"), std::string::npos)
      << none.output;
  fs::path out = dir_ / "package";
  Result r = Shell("env DEBFULLNAME='Ada Builder' DEBEMAIL=ada@example.net " + cpack + Quote(out));
  ASSERT_EQ(r.code, 0) << r.output;
  std::vector<fs::path> debs;
  for (const fs::directory_entry& e : fs::directory_iterator(out)) {
    if (e.path().extension() == ".deb") debs.push_back(e.path());
  }
  ASSERT_EQ(debs.size(), 1u) << r.output;
  const fs::path& deb = debs[0];

  const std::pair<const char*, std::string> kFields[] = {
      {"Package", "folio"},
      {"Version", FOLIO_VERSION},
      {"Section", "text"},
      {"Priority", "optional"},
  };
  for (const auto& [field, value] : kFields) EXPECT_EQ(Field(deb, field), value) << field;
  EXPECT_EQ(Field(deb, "Maintainer"), "Ada Builder <ada@example.net>");
  EXPECT_NE(Field(deb, "Description").find("folio-pack"), std::string::npos);

  fs::path root = dir_ / "root";
  r = Shell("dpkg-deb -x " + Quote(deb) + " " + Quote(root));
  ASSERT_EQ(r.code, 0) << r.output;
  ExpectLayout(root / "usr");

  // Each library the programs load comes from a package that Depends names, so an install
  // on a system without the build's packages brings them in. The reader is linked static
  // and loads none; folio-pack loads at least the C library.
  std::string depends = Field(deb, "Depends");
  std::set<std::string> declared = DependedOn(depends);
  for (const char* program : {"usr/bin/folio", "usr/bin/folio-pack"}) {
    std::vector<std::string> libs = NeededLibraries(root / program);
    if (std::string_view(program).ends_with("pack")) {
      EXPECT_FALSE(libs.empty()) << program;
    }
    for (const std::string& lib : libs) {
      SCOPED_TRACE(std::string(program) + " needs " + lib);
      Result owners = Shell("dpkg -S " + Quote("*/" + lib));
      ASSERT_EQ(owners.code, 0) << owners.output;
      bool found = false;
      std::istringstream lines(owners.output);
      for (std::string line; std::getline(lines, line);) {
        std::string owner = line.substr(0, line.find_first_of(":,"));
        found = found || declared.count(owner) > 0;
      }
      EXPECT_TRUE(found) << "Depends: " << depends << "\nowners:\n" << owners.output;
    }
  }

  ExpectPackedReaderRuns(root / "usr/bin");
  ExpectOtherEngines(root / "usr");

  // lintian, where it is installed (make package does not need it), finds no error or
  // warning.
  if (Shell("command -v lintian").code != 0) GTEST_SKIP() << "lintian is not installed";
  Result lint = Shell("lintian --fail-on error,warning " + Quote(deb));
  EXPECT_EQ(lint.code, 0) << lint.output;
}

// A project that takes folio in with add_subdirectory gets its programs and
// folio_add_reader, not its tests (which would need GTest and libvterm there too).
TEST_F(InstallTest, AProjectThatAddsFolioDoesNotBuildItsTests) {
  fs::path parent = dir_ / "parent";
  fs::create_directories(parent);
  std::ofstream(parent / "CMakeLists.txt")
      << "cmake_minimum_required(VERSION 3.25)\nproject(parent LANGUAGES CXX)\n"
      << "add_subdirectory(" << FOLIO_SOURCE_DIR << " folio)\n"
      << "folio_add_reader(notes DOCUMENT notes.txt)\n";
  std::ofstream(parent / "notes.txt") << kDocument;
  Result r = Shell(Quote(FOLIO_CMAKE) + " -S " + Quote(parent) + " -B " + Quote(parent / "build"));
  ASSERT_EQ(r.code, 0) << r.output;
  std::string cache = Slurp(parent / "build" / "CMakeCache.txt");
  EXPECT_NE(cache.find("FOLIO_TESTS:BOOL=OFF"), std::string::npos);
  EXPECT_FALSE(fs::exists(parent / "build" / "folio" / "tests" / "CTestTestfile.cmake"));
}

}  // namespace
}  // namespace folio::e2e
