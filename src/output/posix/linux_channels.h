// The printer and files of a Linux host behind the output channel.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <string_view>

#include "output/host_channels.h"
#include "output/posix/replace_file.h"

namespace folio {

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
/// No write or wait blocks: a job waits in slices of keepWaiting. A cancelled command's
/// process group gets SIGTERM, and SIGKILL when it has not ended a second later.
/// Files are named as typed, relative to the current directory, and written through a
/// fixed buffer (see replace_file.h).
struct LinuxChannels final : HostChannels {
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

 private:
  bool JobOpen() const override { return fd_ >= 0; }
  bool OpenFile(std::string_view name) override;
  bool WriteOut(const char* data, size_t n) override;
  bool CloseJob(bool complete) override;
  bool WaitForCommand() override;
  void EndJob() override;
  bool Wait(int fd, short events);
  bool Reap(long timeoutMs, int* status);
  void Cancel();
  void IgnoreBrokenPipes();

  std::array<char, 4096> printer_{};  ///< the device path, or the command after the '|'

  int fd_ = -1;           ///< the open job, non-blocking
  pid_t child_ = -1;      ///< the command taking a printer job, leader of its own group
  int pidfd_ = -1;        ///< child_ as a descriptor that turns readable when it ends
  bool stalled_ = false;  ///< the last wait found the job's descriptor ready at once
  Replacement file_;      ///< the file job's target and temporary file

  bool pipeIgnored_ = false;  ///< SIGPIPE is ignored while the job is open
  struct sigaction savedPipe_ {};
};

}  // namespace folio
