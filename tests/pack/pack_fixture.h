// A scratch directory with a copy of the stand-in engine, and folio-pack run in it as a
// user runs it, its exit code and output collected.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace folio {

namespace fs = std::filesystem;

struct Result {
  int code = -1;  ///< the exit status, or -1 when the process did not exit
  std::string out;
  std::string err;
};

inline std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void Spit(const fs::path& p, std::string_view data) {
  std::ofstream(p, std::ios::binary) << data;
}

class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/folio-pack-test.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    engine_ = dir_ / "engine";
    fs::copy_file(FOLIO_BLOCK_DUMP, engine_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs a shell command line with its output collected.
  Result Sh(const std::string& command) {
    std::string line =
        command + " >" + (dir_ / "stdout").string() + " 2>" + (dir_ / "stderr").string();
    int status = std::system(line.c_str());
    Result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Slurp(dir_ / "stdout");
    r.err = Slurp(dir_ / "stderr");
    return r;
  }
  Result Pack(const std::string& args) {
    return Sh(std::string(FOLIO_PACK) + " --engine " + engine_.string() + " " + args);
  }
  fs::path Doc(const std::string& name, std::string_view text) {
    Spit(dir_ / name, text);
    return dir_ / name;
  }

  fs::path dir_;
  fs::path engine_;
};

}  // namespace folio
