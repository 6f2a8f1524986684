// What the printer and file channels of every host share: the form of the FOLIO_PRINTER
// setting, the state of the one open job, and the fixed buffer a file job is written
// through. Each host's channels (output/posix/linux_channels.h,
// output/windows/windows_channels.h) add how a job is opened, written, closed and waited
// for.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "output/channels.h"

namespace folio {

/// The host-independent half of the printer and file channels. A file job's writes collect
/// in buffer_ and go out in WriteOut calls when it fills and when the job closes; a printer
/// job's go out at once.
struct HostChannels : OutputChannels {
  bool CreateFile(std::string_view name) final;
  bool Write(std::string_view bytes) final;
  bool Close() final;

  static constexpr size_t kBufferSize = 4096;

 protected:
  /// Whether a job (a printer job or a file) is open.
  virtual bool JobOpen() const = 0;
  /// Opens the file job `name` (never empty) for writing from its start; false when the name
  /// is no path of the host or the file cannot be opened.
  virtual bool OpenFile(std::string_view name) = 0;
  /// Writes all `n` bytes to the open job, waiting in slices of keepWaiting; false when a
  /// write failed or the wait was given up.
  virtual bool WriteOut(const char* data, size_t n) = 0;
  /// Closes the open job. A file job takes its name when `complete` and is removed
  /// otherwise; true when everything written is delivered and, for a file, in place.
  virtual bool CloseJob(bool complete) = 0;
  /// Waits for the printer command, when one runs, to end; true when none runs or it exited
  /// with status 0.
  virtual bool WaitForCommand() = 0;
  /// Forgets the closed job: its buffer and the wait callback.
  virtual void EndJob();

  /// Writes out what buffer_ holds; false when that, or an earlier write of the file job,
  /// failed.
  bool Flush();

  /// Takes a FOLIO_PRINTER setting: unset or empty means `fallback`, a leading '|' makes
  /// the rest a command. The setting is invalid when nothing remains or it does not fit
  /// `printer` with its ending 0.
  template <class Char, size_t N>
  void SetPrinter(const Char* setting, const Char* fallback, std::array<Char, N>* printer) {
    std::basic_string_view<Char> target = setting == nullptr || *setting == 0 ? fallback : setting;
    command_ = !target.empty() && target.front() == Char('|');
    if (command_) target.remove_prefix(1);
    printerValid_ = !target.empty() && target.size() < N;
    if (!printerValid_) return;
    target.copy(printer->data(), target.size());
    (*printer)[target.size()] = 0;
  }

  bool command_ = false;      ///< the printer is a command
  bool printerValid_ = true;  ///< the setting fit and names something
  bool buffered_ = false;     ///< a file job: writes go through buffer_
  bool failed_ = false;       ///< a write to the file job has failed; later ones fail too
  std::array<char, kBufferSize> buffer_{};
  size_t fill_ = 0;
};

}  // namespace folio
