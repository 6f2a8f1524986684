// The output channel behind printing and export: the printer and the file system, as one
// small boundary with the Linux implementation here and an in-memory one for tests
// (tests/support/memory_channels.h).
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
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
  /// Creates the file `name`, or empties it, and opens it for writing as the job.
  virtual bool CreateFile(std::string_view name) = 0;
  /// Writes `bytes` to the open job; false when the write failed. Printer writes go to the
  /// printer at once; file writes may wait in a buffer until it fills or the job closes.
  virtual bool Write(std::string_view bytes) = 0;
  /// Ends the job: flushes what is buffered and closes it. False when not everything
  /// written could be delivered, or when no job was open.
  virtual bool Close() = 0;

  /// Asked every few tens of milliseconds while a printer job waits for the printer to take
  /// its bytes or for its command to end, with `waitContext`: false cancels the job. Unset,
  /// a job waits as long as it takes.
  bool (*keepWaiting)(void* context) = nullptr;
  void* waitContext = nullptr;
};

/// PC printer status byte (as the printer BIOS reports it) from the Linux parallel-port
/// driver's status register, which holds the acknowledge and error lines inverted.
constexpr int BiosPrinterStatus(int lpStatus) { return (lpStatus ^ 0x48) & 0xFF; }
/// Ready: not busy and selected, with no paper-out and no I/O error.
constexpr bool BiosStatusReady(int biosStatus) { return (biosStatus & 0xB8) == 0x90; }

/// The printer and files of a Linux host.
///
/// The printer is named by FOLIO_PRINTER: unset, the first parallel port /dev/lp0; a path,
/// a printer device or an existing regular file, to which each job is appended; "|command",
/// a command run through /bin/sh that takes each job on its standard input (its own output
/// is discarded, since the screen belongs to the reader), the job ending when it has exited.
/// Files are named as typed, relative to the current directory, and written through a
/// fixed buffer.
struct LinuxChannels final : OutputChannels {
  /// The printer from the environment (FOLIO_PRINTER).
  LinuxChannels();
  /// The printer `printer` in FOLIO_PRINTER's form; nullptr or "" means /dev/lp0.
  explicit LinuxChannels(const char* printer);
  ~LinuxChannels() override;
  LinuxChannels(const LinuxChannels&) = delete;
  LinuxChannels& operator=(const LinuxChannels&) = delete;

  bool PrinterReady() override;
  bool OpenPrinter() override;
  bool FileExists(std::string_view name) override;
  bool CreateFile(std::string_view name) override;
  bool Write(std::string_view bytes) override;
  bool Close() override;

  static constexpr size_t kBufferSize = 4096;

 private:
  bool Flush();
  void IgnoreBrokenPipes();

  std::array<char, 4096> printer_{};  ///< the device path, or the command after the '|'
  bool command_ = false;              ///< printer_ is a command
  bool printerValid_ = true;          ///< the setting fit and names something

  int fd_ = -1;            ///< the open job
  pid_t child_ = -1;       ///< the command taking a printer job
  bool buffered_ = false;  ///< a file job: writes go through buffer_
  bool failed_ = false;    ///< a write to the file job has failed; later ones fail too
  std::array<char, kBufferSize> buffer_{};
  size_t fill_ = 0;

  bool pipeIgnored_ = false;  ///< SIGPIPE is ignored while the job is open
  struct sigaction savedPipe_ {};
};

}  // namespace folio
