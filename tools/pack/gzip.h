// Compressed document sources: a file such as README.md.gz, as Debian ships documentation,
// is read as its contents.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace folio {

/// True when `data` starts with the gzip magic bytes (1F 8B), which no UTF-8 text does.
bool IsGzip(std::string_view data);

/// Replaces `*data`, gzip data of one or more members, with its contents. Contents of more
/// than `limit` bytes are an error ("too large"), found without inflating further; so is
/// data that is damaged or cut short. `name` is the file's, for the message.
bool Gunzip(const std::string& name, std::string* data, std::string* err, size_t limit);

}  // namespace folio
