// The printer and files of a Windows host behind the output channel.
#pragma once

#include <windows.h>
// OutputChannels::CreateFile is the channel's, not the Windows macro for CreateFileA/W.
#undef CreateFile

#include <array>
#include <cstddef>
#include <string_view>

#include "output/host_channels.h"

namespace folio {

/// A path as Windows takes it: UTF-16, ended by a 0.
using WidePath = std::array<wchar_t, 1024>;

/// A file being written in place of `target` (see OpenReplacement in windows_files.cc).
struct WindowsReplacement {
  WidePath target{};  ///< the name the new file takes when it is complete
  WidePath temp{};    ///< the temporary file beside it; empty when written in place
};

/// Opens `name` for overlapped writing as a whole new file, or returns INVALID_HANDLE_VALUE.
/// A new name or an existing disk file is written to a temporary file in the same folder,
/// which takes the name when it is complete; an existing file must be one that could be
/// opened for writing. A device (PRN, LPT1, NUL) or a pipe is written as it is.
HANDLE OpenReplacement(const wchar_t* name, WindowsReplacement* r);
/// Ends the writing and closes `h`. With `ok` the temporary file is flushed and replaces the
/// target (ReplaceFileW, else MoveFileExW); otherwise, or when that fails, it is deleted and
/// the target stays as it was. True when the new file is complete and in place.
bool FinishReplacement(HANDLE h, bool ok, WindowsReplacement* r);

/// `text` (code page 437, as typed in the reader) as a path; false when it does not fit.
bool WidenCp437(std::string_view text, WidePath* out);

/// The printer and files of a Windows host.
///
/// The printer is named by FOLIO_PRINTER: unset, the first parallel port PRN; a device
/// (LPT1, COM1, a shared printer's \\server\name) or an existing file, to which each job is
/// appended; "|command", a command run by the command interpreter (its environment names it, else
/// cmd.exe) that takes each job on its standard input (its output discarded, no window of its own),
/// in a job object so that cancelling ends it and everything it started. No write or wait blocks: a
/// job waits in slices of keepWaiting. Files are named as typed, relative to the current
/// folder, and written through a fixed buffer.
struct WindowsChannels final : HostChannels {
  /// The printer from the environment (FOLIO_PRINTER).
  WindowsChannels();
  /// The printer `printer` (UTF-8) in FOLIO_PRINTER's form; nullptr or "" means PRN.
  explicit WindowsChannels(const char* printer);
  ~WindowsChannels() override;
  WindowsChannels(const WindowsChannels&) = delete;
  WindowsChannels& operator=(const WindowsChannels&) = delete;

  bool PrinterReady() override;
  bool OpenPrinter() override;
  bool FileExists(std::string_view name) override;
  /// CR LF, as the system's editors and printers expect of a text file.
  std::string_view FileLineEnd() const override { return "\r\n"; }

 private:
  bool JobOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }
  bool OpenFile(std::string_view name) override;
  bool WriteOut(const char* data, size_t n) override;
  bool CloseJob(bool complete) override;
  bool WaitForCommand() override;
  bool StartCommand();
  bool WaitSlice(HANDLE object);
  void Cancel();

  std::array<wchar_t, 4096> printer_{};  ///< the device path, or the command after the '|'

  HANDLE handle_ = INVALID_HANDLE_VALUE;  ///< the open job, opened for overlapped writes
  HANDLE process_ = nullptr;              ///< the command taking a printer job
  HANDLE job_ = nullptr;                  ///< the job object around the command
  HANDLE written_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);  ///< an overlapped write's
  WindowsReplacement file_;
};

}  // namespace folio
