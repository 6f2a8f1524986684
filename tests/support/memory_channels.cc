// The in-memory output channels.
#include "support/memory_channels.h"

namespace folio {

// Resetting taken_ gives each job the full failAfter allowance; the string stays owned by the
// caller.
bool MemoryChannels::Begin(std::string* job) {
  job_ = job;
  taken_ = 0;
  offered = 0;
  open = true;
  ++opens;
  return true;
}

bool MemoryChannels::OpenPrinter() {
  if (open || !printerOpens) return false;
  printerJobs.emplace_back();
  return Begin(&printerJobs.back());
}

bool MemoryChannels::CreateFile(std::string_view name) {
  if (open || createFails || name.empty()) return false;
  // Map nodes do not move, so the pointer to the job survives later insertions.
  std::string& contents = files[std::string(name)];
  contents.clear();
  return Begin(&contents);
}

bool MemoryChannels::Write(std::string_view bytes) {
  if (!open) return false;
  offered += static_cast<long>(bytes.size());
  // With failAfter 10 and 8 bytes taken, a 5-byte write has room 2: two bytes are kept and the
  // write fails.
  long room = failAfter < 0 ? static_cast<long>(bytes.size()) : failAfter - taken_;
  if (room >= static_cast<long>(bytes.size())) {
    job_->append(bytes);
    taken_ += static_cast<long>(bytes.size());
    return true;
  }
  if (room > 0) {
    job_->append(bytes.substr(0, static_cast<size_t>(room)));
    taken_ += room;
  }
  return false;
}

bool MemoryChannels::Close() {
  if (!open) return false;
  // A failing close still ends the job, so another can open.
  open = false;
  ++closes;
  job_ = nullptr;
  return !closeFails;
}

}  // namespace folio
