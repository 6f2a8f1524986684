// The machines folio-pack makes readers for, and how it tells their engines apart.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace folio {

/// How a machine's executables are laid out.
enum class ImageFormat : uint8_t { kElf, kPe };

/// A machine folio-pack makes readers for. Its engine is the folio built for it.
struct Target {
  std::string_view name;    ///< as --target takes it: "linux-arm64"
  std::string_view engine;  ///< the engine's file name: "folio", "folio.exe"
  std::string_view suffix;  ///< added to -o for its reader when several are made: "-arm64"
  ImageFormat format;
  uint16_t machine;  ///< the ELF e_machine or PE Machine of its executables
};

/// Every target, in the order --target all makes them.
std::span<const Target> Targets();
/// The machine this folio-pack runs on: the default target. Null on any other machine.
const Target* NativeTarget();
/// The targets of --target: "all", or names joined by commas (each taken once). Fails with
/// a message that names the known targets.
bool ParseTargets(std::string_view list, std::vector<const Target*>* targets, std::string* err);
/// The target `image` is an executable for, by its format and machine; null, with `*err`
/// saying what the image is, when it is none of them.
const Target* ImageTarget(std::string_view image, std::string* err);

}  // namespace folio
