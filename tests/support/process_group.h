// Whether anything of a process group still runs, as /proc shows it, for the tests that end
// a printer command's whole group; and waiting, with a time limit, for another process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

namespace folio::testing {

/// How many processes of the group `pgid` are still running. An ended one that is only
/// waiting to be reaped (a zombie, perhaps never reaped in a container) does not count.
/// A process may end while its entry is read: C stdio, which reports that as a short read
/// where a stream would throw.
inline int RunningInGroup(pid_t pgid) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    FILE* in = std::fopen((e.path() / "stat").c_str(), "r");
    if (in == nullptr) continue;
    char buf[512];
    const size_t got = std::fread(buf, 1, sizeof buf - 1, in);
    std::fclose(in);
    const std::string stat(buf, got);
    size_t close = stat.rfind(')');
    char state = 0;
    int ppid = 0, group = 0;
    if (close != std::string::npos &&
        std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &ppid, &group) == 3 &&
        group == pgid && state != 'Z')
      ++n;
  }
  return n;
}

/// Whether `ready()` holds within `timeoutMs`, checked every 10 ms: for a state that
/// another process reaches in its own time. The limit is generous, only for giving up: a
/// loaded machine or an emulator may take seconds.
inline bool WaitUntil(const std::function<bool()>& ready, int timeoutMs = 60000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

/// Whether the group `pgid` has nothing running within `timeoutMs`: a process sent a
/// signal may take a moment to act on it on a loaded machine.
inline bool GroupEnds(pid_t pgid, int timeoutMs = 60000) {
  return WaitUntil([pgid] { return RunningInGroup(pgid) == 0; }, timeoutMs);
}

}  // namespace folio::testing
