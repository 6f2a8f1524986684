// Reader images and the files around them.
#include "pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "elf_section.h"

namespace folio {
namespace {

std::string Errno() { return std::strerror(errno); }

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

std::string DirName(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool FindBlockSection(std::string_view image, ElfSection* s, std::string* err) {
  if (!FindElfSection(image, kBlockSection, s, err)) {
    *err = "not a folio engine: " + *err;
    return false;
  }
  if (s->size != static_cast<uint64_t>(kBlockSize)) {
    *err = "the " + std::string(kBlockSection) + " section is " + std::to_string(s->size) +
           " bytes long, not " + std::to_string(kBlockSize);
    return false;
  }
  return true;
}

}  // namespace

bool PackImage(std::string_view engine, const DocumentBlock& block, std::string* reader,
               std::string* err) {
  ElfSection s;
  if (!FindBlockSection(engine, &s, err)) return false;
  reader->assign(engine);
  std::memcpy(reader->data() + s.offset, block.data(), block.size());
  return true;
}

bool ReadImageBlock(std::string_view image, DocumentBlock* block, std::string* err) {
  ElfSection s;
  if (!FindBlockSection(image, &s, err)) return false;
  std::memcpy(block->data(), image.data() + s.offset, block->size());
  return true;
}

bool ReadWholeFile(const std::string& path, std::string* data, std::string* err) {
  if (path == "-") {
    data->assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    if (std::cin.bad()) {
      *err = "cannot read standard input";
      return false;
    }
    return true;
  }
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *err = path + ": is a directory";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *err = path + ": " + Errno();
    return false;
  }
  data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *err = path + ": read error";
    return false;
  }
  return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view data, unsigned mode,
                         std::string* err) {
  std::string base = path.substr(path.rfind('/') + 1);
  std::string temp = DirName(path) + "/." + base + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    *err = "cannot create a file beside " + path + ": " + Errno();
    return false;
  }
  auto fail = [&](const std::string& what) {
    *err = what + " " + temp + ": " + Errno();
    close(fd);
    unlink(temp.c_str());
    return false;
  };
  for (size_t done = 0; done < data.size();) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write");
    done += static_cast<size_t>(n);
  }
  if (fchmod(fd, mode) != 0) return fail("cannot set the mode of");
  if (fsync(fd) != 0) return fail("cannot write");
  if (close(fd) != 0) {
    *err = "cannot write " + temp + ": " + Errno();
    unlink(temp.c_str());
    return false;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    *err = "cannot write " + path + ": " + Errno();
    unlink(temp.c_str());
    return false;
  }
  return true;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string FindEngine(const std::string& self_exe, const std::string& installed,
                       const char* path_env) {
  if (!self_exe.empty()) {
    std::string beside = DirName(self_exe) + "/folio";
    if (IsExecutableFile(beside)) return beside;
  }
  if (IsExecutableFile(installed)) return installed;
  std::string_view dirs = path_env ? path_env : "";
  while (!dirs.empty()) {
    size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/folio";
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

}  // namespace folio
