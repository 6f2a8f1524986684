// Making a reader executable: the engine's document block replaced by a new one, written
// so that no half-written file is ever left behind; and the files folio-pack works with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "document/block.h"
#include "document/block_section.h"
#include "encode/encoder.h"

namespace folio {

/// The ELF section that holds an engine's document block.
inline constexpr std::string_view kBlockSection = kElfBlockSection;

/// Copies `engine` (the image of a folio executable) into `*reader` with its document block
/// replaced by `block`. Fails when the image is no ELF file, has no block section, or the
/// section is not exactly one block long.
bool PackImage(std::string_view engine, const DocumentBlock& block, std::string* reader,
               std::string* err);
/// The document block of an engine or reader image.
/// The reader of `result`'s document: a classic one in the engine's block, an extended one
/// after the engine (whatever extended document the engine file carried is left out).
bool PackDocument(std::string_view engine, const EncodeResult& result, const BlockColours& colours,
                  std::string* reader, std::string* err);

bool ReadImageBlock(std::string_view image, DocumentBlock* block, std::string* err);

/// The most folio-pack reads of a document source: twice the largest document of plain
/// letters (99,999 lines of 80 columns, about 8 MB), so that CR LF line ends, markup and
/// many letters of two UTF-8 bytes still fit; little enough that reading a device or a
/// huge file ends quickly and packing it stays within a few hundred megabytes.
inline constexpr size_t kMaxSourceBytes = size_t{16} << 20;
/// The most read of any other file (an engine or reader image).
inline constexpr size_t kMaxImageBytes = size_t{64} << 20;

/// Reads a whole file; "-" is standard input. A file of more than `limit` bytes is an error
/// ("too large"), found without reading further than that. A FIFO that nothing writes to
/// yet is waited for, with a notice on standard error that names it and the way out.
bool ReadWholeFile(const std::string& path, std::string* data, std::string* err,
                   size_t limit = kMaxImageBytes);
/// Writes `data` to a new file beside `path`, gives it `mode` and renames it over `path`,
/// so `path` holds either its old contents or all of the new ones. While the new file
/// exists, every signal that ends the process removes it first. The new file's name is
/// `.NAME.XXXXXX`, NAME cut short where it would pass the directory's longest name. With
/// SIGXFSZ ignored, a write past the limit of a file's size is "file too large".
bool WriteFileAtomically(const std::string& path, std::string_view data, unsigned mode,
                         std::string* err);
/// Removes the new file of a WriteFileAtomically that is under way, if any; for a way out
/// that does not return to it (running out of memory).
void RemovePendingFile();
/// The file a reader for `path` is written to: `path` itself, or where the symbolic links
/// at `path` lead, so that the links stay. Fails when that file exists and is not a
/// regular file (a directory, device, FIFO or socket), or a link cannot be read; a
/// directory's error suggests the file name `example` in it.
bool OutputTarget(const std::string& path, std::string_view example, std::string* target,
                  std::string* err);
/// True when both paths exist and name the same file (device and inode), links followed.
bool IsSameFile(const std::string& a, const std::string& b);

/// Where to look for the engine when none is named: the `folio` in the directory of
/// `selfExe`, then `installed` (may be empty), then `folio` in each directory of
/// `pathEnv`. The first regular executable file wins; empty when there is none.
std::string FindEngine(const std::string& selfExe, const std::string& installed,
                       const char* pathEnv);
/// Where to look for the engine of another machine, `name/file` (as "linux-arm64/folio"):
/// in engines/ in the directory of `selfExe` (a build tree), then in lib/folio/engines/ of
/// the prefix it is installed in (`selfExe` in its bin/). The first regular executable file
/// wins; `*looked` gets the places looked at, for a message; empty when there is none.
std::string FindTargetEngine(const std::string& selfExe, const std::string& nameAndFile,
                             std::vector<std::string>* looked);

}  // namespace folio
