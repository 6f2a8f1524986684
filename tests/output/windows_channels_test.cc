// The Windows channels on real files and commands (run under wine here): the export file's
// replacement, printer files, and the printer command's job, its failure and its cancelling.
#include "output/windows/windows_channels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace folio {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WindowsChannelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("folio-channels-" + std::to_string(GetCurrentProcessId()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Every file in the folder, by name.
  std::string Files() const {
    std::string names;
    for (const auto& e : fs::directory_iterator(dir_)) names += e.path().filename().string() + " ";
    return names;
  }

  fs::path dir_;
};

TEST_F(WindowsChannelsTest, AFileIsReplacedOnlyWhenComplete) {
  const fs::path file = dir_ / "out.txt";
  std::ofstream(file, std::ios::binary) << "old contents";
  WindowsChannels ch("NUL");
  EXPECT_TRUE(ch.FileExists(file.string()));
  EXPECT_FALSE(ch.FileExists(dir_.string()));  // a folder is no file
  ASSERT_TRUE(ch.CreateFile(file.string()));
  ASSERT_TRUE(ch.Write("new\n"));
  ASSERT_TRUE(ch.Write(std::string(3 * WindowsChannels::kBufferSize, 'x')));
  EXPECT_EQ(Slurp(file), "old contents");  // until the job closes
  ASSERT_TRUE(ch.Close());
  EXPECT_EQ(Slurp(file), "new\n" + std::string(3 * WindowsChannels::kBufferSize, 'x'));
  EXPECT_EQ(Files(), "out.txt ");

  // A job given up (the reader ends with it open) leaves the file as it was.
  {
    WindowsChannels gone("NUL");
    ASSERT_TRUE(gone.CreateFile(file.string()));
    ASSERT_TRUE(gone.Write("never"));
  }
  EXPECT_EQ(Slurp(file), "new\n" + std::string(3 * WindowsChannels::kBufferSize, 'x'));
  EXPECT_EQ(Files(), "out.txt ");

  // A new name, and names that cannot be files.
  ASSERT_TRUE(ch.CreateFile((dir_ / "new.txt").string()));
  ASSERT_TRUE(ch.Write("fresh"));
  ASSERT_TRUE(ch.Close());
  EXPECT_EQ(Slurp(dir_ / "new.txt"), "fresh");
  EXPECT_FALSE(ch.CreateFile(""));
  EXPECT_FALSE(ch.CreateFile(dir_.string()));
  EXPECT_FALSE(ch.CreateFile((dir_ / "no folder" / "x.txt").string()));
}

TEST_F(WindowsChannelsTest, PrinterFileJobsAreAppended) {
  const fs::path printer = dir_ / "printer.txt";
  std::ofstream(printer, std::ios::binary) << "earlier\n";
  WindowsChannels ch(printer.string().c_str());
  ASSERT_TRUE(ch.PrinterReady());
  for (const char* job : {"one\n", "two\n"}) {
    ASSERT_TRUE(ch.OpenPrinter());
    ASSERT_TRUE(ch.Write(job));
    ASSERT_TRUE(ch.Close());
  }
  EXPECT_EQ(Slurp(printer), "earlier\none\ntwo\n");
  // A printer that is not there is not ready.
  WindowsChannels missing((dir_ / "nothing.txt").string().c_str());
  EXPECT_FALSE(missing.PrinterReady());
  EXPECT_FALSE(missing.OpenPrinter());
}

TEST_F(WindowsChannelsTest, PrinterCommandTakesTheJobAndItsStatusCounts) {
  const fs::path out = dir_ / "printed.txt";
  WindowsChannels ch(("|more > \"" + out.string() + "\"").c_str());
  ASSERT_TRUE(ch.PrinterReady());
  ASSERT_TRUE(ch.OpenPrinter());
  ASSERT_TRUE(ch.Write("a printed line\r\n"));
  ASSERT_TRUE(ch.Close());
  EXPECT_EQ(Slurp(out), "a printed line\r\n");

  WindowsChannels failing("|exit 3");
  ASSERT_TRUE(failing.OpenPrinter());
  failing.Write("x");
  EXPECT_FALSE(failing.Close());
}

TEST_F(WindowsChannelsTest, CancellingEndsACommandThatDoesNotEnd) {
  WindowsChannels ch("|ping -n 1000 127.0.0.1 > NUL");
  ASSERT_TRUE(ch.OpenPrinter());
  int asked = 0;
  ch.keepWaiting = [](void* count) { return ++*static_cast<int*>(count) < 5; };
  ch.waitContext = &asked;
  EXPECT_FALSE(ch.Close());  // returns once the job object has ended the command
  EXPECT_EQ(asked, 5);
  // The channel takes the next job.
  EXPECT_TRUE(ch.PrinterReady());
}

}  // namespace
}  // namespace folio
