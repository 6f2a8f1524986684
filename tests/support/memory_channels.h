// The in-memory output channels used by the tests: a file system of named byte strings and
// a printer that keeps every job's bytes, each able to fail on demand.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "output/channels.h"

namespace folio {

struct MemoryChannels final : OutputChannels {
  // What the test sets up.
  bool printerReady = true;
  bool printerOpens = true;  ///< false: the printer answers ready but cannot be opened
  bool createFails = false;  ///< creating or emptying a file fails (an empty name always does)
  long failAfter = -1;       ///< each job takes this many bytes, then every write fails; -1 never
  bool closeFails = false;   ///< closing fails: a file's last flush, or a printer command's exit
  std::string_view lineEnd = "\n";  ///< a file job's line end

  /// The file system: name to contents. A name in it exists; CreateFile adds or empties one.
  std::map<std::string, std::string> files;

  // What happened.
  std::deque<std::string> printerJobs;  ///< the bytes of every printer job, in order
  long offered = 0;                     ///< bytes offered to the last job, taken or not
  int opens = 0;
  int closes = 0;
  bool open = false;  ///< a job is open

  bool PrinterReady() override { return printerReady; }
  bool OpenPrinter() override;
  bool FileExists(std::string_view name) override { return files.count(std::string(name)) > 0; }
  bool CreateFile(std::string_view name) override;
  bool Write(std::string_view bytes) override;
  bool Close() override;
  std::string_view FileLineEnd() const override { return lineEnd; }

  /// The last printer job's bytes ("" when there was none).
  std::string LastJob() const { return printerJobs.empty() ? std::string() : printerJobs.back(); }

 private:
  std::string* job_ = nullptr;
  long taken_ = 0;
  bool Begin(std::string* job);
};

}  // namespace folio
