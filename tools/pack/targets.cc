// The target table. An engine's format and machine are read from its headers, so an engine
// built for one machine is never packed as a reader for another.
#include "targets.h"

#include <cstdio>

#include "elf_section.h"
#include "pe_section.h"

namespace folio {
namespace {

constexpr uint16_t kElfX86_64 = 62;    // EM_X86_64
constexpr uint16_t kElfAarch64 = 183;  // EM_AARCH64
constexpr uint16_t kPeAmd64 = 0x8664;  // IMAGE_FILE_MACHINE_AMD64

// A new target also needs its toolchain file and its line in cmake/FolioTargets.cmake.
constexpr Target kTargets[] = {
    {"linux-x86-64", "folio", "", ImageFormat::kElf, kElfX86_64},
    {"linux-arm64", "folio", "-arm64", ImageFormat::kElf, kElfAarch64},
    {"windows-x86-64", "folio.exe", ".exe", ImageFormat::kPe, kPeAmd64},
};

#if defined(__linux__) && defined(__x86_64__)
constexpr std::string_view kNative = "linux-x86-64";
#elif defined(__linux__) && defined(__aarch64__)
constexpr std::string_view kNative = "linux-arm64";
#else
constexpr std::string_view kNative = "";
#endif

// Matches the whole name, case included. The pointer it returns is into the static table, so it
// stays valid for the whole run and two lookups of one name give the same address.
const Target* Find(std::string_view name) {
  for (const Target& t : kTargets) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

}  // namespace

std::span<const Target> Targets() { return kTargets; }

const Target* NativeTarget() { return Find(kNative); }

bool ParseTargets(std::string_view list, std::vector<const Target*>* targets, std::string* err) {
  // A failure part way through leaves the targets parsed before the bad name, so callers must go
  // by the return value.
  targets->clear();
  if (list == "all") {
    for (const Target& t : kTargets) targets->push_back(&t);
    return true;
  }
  // For "linux-arm64,windows-x86-64" the comma is at 11, so the second name starts at 12; it ends
  // at 26, the size, and 27 stops the loop. With <=, a trailing comma still yields one more, empty
  // name, which no entry matches.
  for (size_t from = 0; from <= list.size();) {
    size_t comma = list.find(',', from);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view name = list.substr(from, comma - from);
    from = comma + 1;
    const Target* t = Find(name);
    if (t == nullptr) {
      std::string known;
      for (const Target& k : kTargets) known += std::string(k.name) + ", ";
      *err = "--target takes " + known + "all or a list joined by commas, not '" +
             std::string(name) + "'";
      return false;
    }
    // Comparing addresses is enough, as both come from the one table. A repeated name keeps its
    // first place in the order.
    bool again = false;
    for (const Target* seen : *targets) again = again || seen == t;
    if (!again) targets->push_back(t);
  }
  return true;
}

const Target* ImageTarget(std::string_view image, std::string* err) {
  uint16_t machine = 0;
  ImageFormat format = ImageFormat::kElf;
  if (PeMachine(image, &machine)) {
    format = ImageFormat::kPe;
  } else if (!ElfMachine(image, &machine)) {
    *err = "not an ELF or Windows executable";
    return nullptr;
  }
  // Format and machine must both match, because ELF and PE number their machines separately.
  for (const Target& t : kTargets) {
    if (t.format == format && t.machine == machine) return &t;
  }
  // "0x", four digits and the terminator take 7 bytes; a uint16_t never needs a fifth digit.
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%04X", machine);
  *err = (format == ImageFormat::kElf ? "an ELF executable for machine " + std::to_string(machine)
                                      : std::string("a Windows executable for machine ") + hex) +
         ", for which folio-pack makes no readers";
  return nullptr;
}

}  // namespace folio
