// The Windows printer and file channels: the FOLIO_PRINTER mapping, the printer command in
// a job object fed through a pipe, and overlapped writes whose waits Esc can end.
#include "output/windows/windows_channels.h"

#include <algorithm>
#include <cwchar>

namespace folio {
namespace {

constexpr const wchar_t* kDefaultPrinter = L"PRN";
// How long one wait for the printer lasts before the job is asked whether to go on.
constexpr DWORD kWaitSliceMs = 50;
// How long a cancelled command has to end once its job object has been terminated.
constexpr DWORD kKillGraceMs = 1000;

HANDLE OpenPrinterDevice(const wchar_t* name) {
  return ::CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
}

void CloseIfOpen(HANDLE* h) {
  if (*h != nullptr && *h != INVALID_HANDLE_VALUE) CloseHandle(*h);
  *h = nullptr;
}

}  // namespace

WindowsChannels::WindowsChannels() {
  std::array<wchar_t, 4096> value;
  DWORD n = GetEnvironmentVariableW(L"FOLIO_PRINTER", value.data(), value.size());
  // Too long to fit is an invalid setting, not an unset one.
  if (n >= value.size()) {
    printerValid_ = false;
    return;
  }
  SetPrinter(n == 0 ? nullptr : value.data(), kDefaultPrinter, &printer_);
}

WindowsChannels::WindowsChannels(const char* printer) {
  std::array<wchar_t, 4096> value;
  int n = printer == nullptr || *printer == '\0'
              ? 0
              : MultiByteToWideChar(CP_UTF8, 0, printer, -1, value.data(), value.size());
  if (printer != nullptr && *printer != '\0' && n == 0) {
    printerValid_ = false;
    return;
  }
  SetPrinter(n == 0 ? nullptr : value.data(), kDefaultPrinter, &printer_);
}

WindowsChannels::~WindowsChannels() {
  // A job still open when the reader ends is given up, its command ended.
  keepWaiting = nullptr;
  Cancel();
  EndJob();
  CloseIfOpen(&written_);
}

bool WindowsChannels::PrinterReady() {
  if (!printerValid_) return false;
  // Whether a command runs is the command interpreter's to say: its failure is reported
  // when the job ends.
  if (command_) return true;
  HANDLE h = OpenPrinterDevice(printer_.data());
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

bool WindowsChannels::OpenPrinter() {
  if (handle_ != INVALID_HANDLE_VALUE || !printerValid_) return false;
  buffered_ = false;
  failed_ = false;
  if (command_) return StartCommand();
  handle_ = OpenPrinterDevice(printer_.data());
  return handle_ != INVALID_HANDLE_VALUE;
}

// The command with the job on its standard input: the reader's end of a pipe of its own,
// the command's output to NUL, the command and what it starts in a job object that ends
// them all when it is closed.
bool WindowsChannels::StartCommand() {
  static LONG serial = 0;
  wchar_t pipeName[64];
  swprintf(pipeName, 64, L"\\\\.\\pipe\\folio-print-%lu-%ld", GetCurrentProcessId(),
           InterlockedIncrement(&serial));
  HANDLE pipe = CreateNamedPipeW(
      pipeName, PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return false;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE input = ::CreateFileW(pipeName, GENERIC_READ, 0, &inherit, OPEN_EXISTING, 0, nullptr);
  HANDLE null = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);
  std::array<wchar_t, 4096 + 300> line;
  wchar_t shell[260];
  DWORD n = GetEnvironmentVariableW(L"ComSpec", shell, 260);
  if (n == 0 || n >= 260) std::wcscpy(shell, L"cmd.exe");
  // /s: everything between the first and the last quote is the command, as it was typed.
  swprintf(line.data(), line.size(), L"\"%ls\" /d /s /c \"%ls\"", shell, printer_.data());
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = input;
  start.hStdOutput = null;
  start.hStdError = null;
  PROCESS_INFORMATION child{};
  job_ = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job_ != nullptr) {
    SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  bool started =
      input != INVALID_HANDLE_VALUE && null != INVALID_HANDLE_VALUE &&
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                     CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &start, &child);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
  if (!started) {
    CloseHandle(pipe);
    CloseIfOpen(&job_);
    return false;
  }
  // In the job before it runs, so that nothing it starts escapes the job.
  if (job_ != nullptr) AssignProcessToJobObject(job_, child.hProcess);
  ResumeThread(child.hThread);
  CloseHandle(child.hThread);
  process_ = child.hProcess;
  handle_ = pipe;
  return true;
}

bool WindowsChannels::FileExists(std::string_view name) {
  WidePath path{};
  if (!WidenCp437(name, &path)) return false;
  DWORD attributes = GetFileAttributesW(path.data());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool WindowsChannels::OpenFile(std::string_view name) {
  WidePath path{};
  if (!WidenCp437(name, &path)) return false;
  handle_ = OpenReplacement(path.data(), &file_);
  return handle_ != INVALID_HANDLE_VALUE;
}

// One slice of a wait for `object`; false when the job is to be given up.
bool WindowsChannels::WaitSlice(HANDLE object) {
  WaitForSingleObject(object, kWaitSliceMs);
  return keepWaiting == nullptr || keepWaiting(waitContext);
}

bool WindowsChannels::WriteOut(const char* data, size_t n) {
  while (n > 0) {
    OVERLAPPED at{};
    // Every job is written at its end: a printer file is appended to, a new file grows.
    at.Offset = at.OffsetHigh = 0xFFFFFFFF;
    at.hEvent = written_;
    ResetEvent(written_);
    DWORD done = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(n, 1 << 16));
    if (!WriteFile(handle_, data, chunk, &done, &at)) {
      if (GetLastError() != ERROR_IO_PENDING) return false;
      while (!GetOverlappedResult(handle_, &at, &done, FALSE)) {
        if (GetLastError() != ERROR_IO_INCOMPLETE) return false;
        if (!WaitSlice(written_)) {
          CancelIoEx(handle_, &at);
          GetOverlappedResult(handle_, &at, &done, TRUE);
          Cancel();
          return false;
        }
      }
    }
    if (done == 0) return false;
    data += done;
    n -= done;
  }
  return true;
}

bool WindowsChannels::WaitForCommand() {
  if (process_ == nullptr) return true;
  while (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    if (!WaitSlice(process_)) {
      Cancel();
      return false;
    }
  }
  DWORD status = 1;
  GetExitCodeProcess(process_, &status);
  CloseIfOpen(&process_);
  CloseIfOpen(&job_);
  return status == 0;
}

bool WindowsChannels::CloseJob(bool complete) {
  bool ok = buffered_ ? FinishReplacement(handle_, complete, &file_) : CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  return ok;
}

void WindowsChannels::Cancel() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseJob(false);
  if (process_ != nullptr) {
    if (job_ != nullptr) {
      TerminateJobObject(job_, 1);
    } else {
      TerminateProcess(process_, 1);
    }
    WaitForSingleObject(process_, kKillGraceMs);
    CloseIfOpen(&process_);
  }
  CloseIfOpen(&job_);
}

}  // namespace folio
