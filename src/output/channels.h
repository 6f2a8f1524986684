// The output channel behind printing and export: the printer and the file system, as one
// small boundary with an implementation for each system (output/posix/linux_channels.h,
// output/windows/windows_channels.h) and an in-memory one for tests
// (tests/support/memory_channels.h).
#pragma once

#include <string_view>

namespace folio {

/// The printer and the file system as the output dialog and engine use them. At most one
/// job (a printer job or a file being written) is open at a time; Write and Close act on it.
struct OutputChannels {
  virtual ~OutputChannels() = default;

  /// Whether the printer would take a job now.
  virtual bool PrinterReady() = 0;
  /// Opens the printer for one job; false when it cannot be opened.
  virtual bool OpenPrinter() = 0;
  /// Whether `name` names an existing file, which creating it would replace (a directory
  /// is not a file).
  virtual bool FileExists(std::string_view name) = 0;
  /// Opens the file `name` for writing as the job: a whole new file, which takes the name
  /// only when the job closes with every byte written; until then, and after a failure, a
  /// file of that name stays as it was.
  virtual bool CreateFile(std::string_view name) = 0;
  /// Writes `bytes` to the open job; false when the write failed. Printer writes go to the
  /// printer at once; file writes may wait in a buffer until it fills or the job closes.
  virtual bool Write(std::string_view bytes) = 0;
  /// Ends the job: flushes what is buffered and closes it, and waits for the printer's
  /// command to end. False when not everything written could be delivered, when the command
  /// did not exit with status 0, or when no job was open.
  virtual bool Close() = 0;
  /// The line end of a file job: what a text file has on the system, LF unless said
  /// otherwise. (Printer jobs end lines with CR LF everywhere: what printers take.)
  virtual std::string_view FileLineEnd() const { return "\n"; }

  /// Asked every few tens of milliseconds while a job waits for the printer to take its
  /// bytes or for its command to end, with `waitContext`: false cancels the job (nothing
  /// more is written, the command is ended, a file job leaves no file). Unset, a job waits
  /// as long as it takes. Close clears it.
  bool (*keepWaiting)(void* context) = nullptr;
  void* waitContext = nullptr;
};

}  // namespace folio
