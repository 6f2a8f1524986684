// The export file on Windows: a temporary file beside the target that replaces it once
// every byte is written, and names typed in the reader as paths.
#include <cwchar>

#include "document/cp437.h"
#include "output/windows/windows_channels.h"

namespace folio {
namespace {

HANDLE OpenForWriting(const wchar_t* name, DWORD disposition) {
  return ::CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
}

// The folder part of `path` ("." when it has none), for the temporary file beside it.
void FolderOf(const wchar_t* path, WidePath* folder) {
  size_t cut = 0;
  for (size_t i = 0; path[i] != 0; ++i) {
    if (path[i] == L'\\' || path[i] == L'/') cut = i + 1;
    if (path[i] == L':' && i == 1) cut = i + 1;  // "C:name" is in C:'s current folder
  }
  if (cut == 0) {
    std::wcscpy(folder->data(), L".");
  } else {
    std::wmemcpy(folder->data(), path, cut);
    (*folder)[cut] = 0;
  }
}

}  // namespace

bool WidenCp437(std::string_view text, WidePath* out) {
  if (text.size() >= out->size()) return false;
  size_t n = 0;
  for (char c : text) (*out)[n++] = static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(c)));
  (*out)[n] = 0;
  return true;
}

HANDLE OpenReplacement(const wchar_t* name, WindowsReplacement* r) {
  r->temp[0] = 0;
  size_t length = std::wcslen(name);
  if (length == 0 || length >= r->target.size()) return INVALID_HANDLE_VALUE;
  // What the name stands for now: nothing, a disk file, or a device or pipe.
  HANDLE existing = OpenForWriting(name, OPEN_EXISTING);
  if (existing != INVALID_HANDLE_VALUE) {
    if (GetFileType(existing) != FILE_TYPE_DISK) return existing;  // written as it is
    CloseHandle(existing);
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    // A read-only or locked file, a folder, a path that does not lead anywhere: a file
    // that may not be written as it stands is not replaced either.
    return INVALID_HANDLE_VALUE;
  }
  std::wmemcpy(r->target.data(), name, length + 1);
  WidePath folder{};
  FolderOf(name, &folder);
  // GetTempFileNameW makes a new empty file of a name of its own in the folder.
  if (GetTempFileNameW(folder.data(), L"fol", 0, r->temp.data()) == 0) {
    r->temp[0] = 0;
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = OpenForWriting(r->temp.data(), TRUNCATE_EXISTING);
  if (h == INVALID_HANDLE_VALUE) {
    DeleteFileW(r->temp.data());
    r->temp[0] = 0;
  }
  return h;
}

bool FinishReplacement(HANDLE h, bool ok, WindowsReplacement* r) {
  if (r->temp[0] == 0) {
    bool closed = CloseHandle(h) != 0;
    return ok && closed;
  }
  if (ok && !FlushFileBuffers(h)) ok = false;
  if (!CloseHandle(h)) ok = false;
  if (ok) {
    // ReplaceFileW keeps the old file's attributes and permissions; a target that is new,
    // or that it cannot replace, takes the new file's name by a move.
    bool replaced = GetFileAttributesW(r->target.data()) != INVALID_FILE_ATTRIBUTES &&
                    ReplaceFileW(r->target.data(), r->temp.data(), nullptr,
                                 REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    ok = replaced || MoveFileExW(r->temp.data(), r->target.data(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  }
  if (!ok) DeleteFileW(r->temp.data());
  r->temp[0] = 0;
  return ok;
}

}  // namespace folio
