// The job outline the host channels share: opening a file job, writing through the buffer,
// and closing a job with its command.
#include "output/host_channels.h"

#include <algorithm>
#include <cstring>

namespace folio {

bool HostChannels::CreateFile(std::string_view name) {
  if (JobOpen() || name.empty() || !OpenFile(name)) return false;
  buffered_ = true;
  failed_ = false;
  fill_ = 0;
  return true;
}

bool HostChannels::Flush() {
  if (failed_) return false;
  if (fill_ > 0 && !WriteOut(buffer_.data(), fill_)) failed_ = true;
  fill_ = 0;
  return !failed_;
}

bool HostChannels::Write(std::string_view bytes) {
  if (!JobOpen()) return false;
  if (!buffered_) return WriteOut(bytes.data(), bytes.size());
  if (failed_) return false;
  while (!bytes.empty()) {
    if (fill_ == buffer_.size() && !Flush()) return false;
    size_t n = std::min(bytes.size(), buffer_.size() - fill_);
    std::memcpy(buffer_.data() + fill_, bytes.data(), n);
    fill_ += n;
    bytes.remove_prefix(n);
  }
  return true;
}

bool HostChannels::Close() {
  bool ok = JobOpen();
  if (ok) {
    // A file takes its name only when every buffered byte went out; a wait given up on
    // while they go out has closed the job already.
    bool complete = !buffered_ || Flush();
    ok = JobOpen() && CloseJob(complete);
  }
  // The command's exit is the job's result: a status other than 0 is a failed job.
  if (!WaitForCommand()) ok = false;
  EndJob();
  return ok;
}

void HostChannels::EndJob() {
  buffered_ = false;
  failed_ = false;
  fill_ = 0;
  keepWaiting = nullptr;
  waitContext = nullptr;
}

}  // namespace folio
