// Writing a file by replacing it whole: the new contents go to a temporary file beside the
// target, which takes the target's name only once every byte of it is written.
#pragma once

#include <array>

namespace folio {

/// A file being written in place of `target`.
struct Replacement {
  std::array<char, 4096> target{};  ///< the name the new file takes when it is complete
  std::array<char, 4096> temp{};    ///< the temporary file beside it; "" when written in place
};

/// Opens `name` for writing as a whole new file and returns the descriptor, or -1. A new
/// name, or an existing regular file (also through a symbolic link, whose destination is
/// replaced), is written to a temporary file in the same directory with the old file's
/// owner and permission bits (a new file's: 0666 less the umask); an existing file must be
/// one that could be opened for writing. Anything else the name stands for (a device, a
/// FIFO, a link to nothing), and a file with more than one hard link, whose other names
/// would keep the old contents after a rename, is opened and emptied in place.
int OpenReplacement(const char* name, Replacement* r);

/// Ends the writing and closes `fd`. With `ok`, the temporary file is synced and renamed
/// over the target; otherwise, or when that fails, it is removed and the target stays as it
/// was. True when the new file is complete and in place.
bool FinishReplacement(int fd, bool ok, Replacement* r);

/// Removes the temporary file of the replacement being written, if there is one, and
/// calls nothing a signal handler may not: for the handler of a signal that ends the
/// program, so that no temporary file outlives it.
void RemovePendingReplacement();

}  // namespace folio
