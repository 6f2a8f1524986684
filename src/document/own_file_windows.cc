// The reader's own file on Windows: its module's path, mapped read-only.
#include <windows.h>

#include "document/own_file.h"

namespace folio {

// The module path gives a file handle, the handle a mapping and the mapping a view, which is not
// unmapped here; `*data` and `*size` are written only on success.
bool MapOwnFile(const uint8_t** data, size_t* size, std::string* err) {
  wchar_t path[32768];
  const DWORD n = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
  // When no path was obtained, `path` is unset, so the open is skipped and the error reported is
  // that of the path call.
  HANDLE file = n == 0 ? INVALID_HANDLE_VALUE
                       : CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  LARGE_INTEGER length;
  if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &length)) {
    *err = "cannot open its own file (error " + std::to_string(GetLastError()) + ")";
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return false;
  }
  // Zero sizes mean the whole file; an empty file fails here.
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  const void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
  // Taken before the handles are closed, since those calls may change it.
  const DWORD error = GetLastError();
  if (mapping) CloseHandle(mapping);  // the view keeps the mapping alive
  CloseHandle(file);
  if (view == nullptr) {
    *err = "cannot map its own file (error " + std::to_string(error) + ")";
    return false;
  }
  *data = static_cast<const uint8_t*>(view);
  *size = static_cast<size_t>(length.QuadPart);
  return true;
}

}  // namespace folio
