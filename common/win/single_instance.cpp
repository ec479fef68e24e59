/*
 * Tells the first copy of a program from later ones by a named mutex, and passes the first copy's
 * window to them through a small block of named shared memory. The first copy calls Loaded, then
 * RecordWindow; in a later copy Loaded itself goes on to SwitchToRecordedWindow, which reads and
 * checks the block through FindRecordedWindow. The block exists only while a handle to it is open,
 * so the recording object must live as long as its window should be found.
 */
#include "win/single_instance.h"

#include "../single_instance.h"  // the portable half, beside this folder
#include "win/wide.h"

#include <cstring>
#include <optional>

namespace dorvane::win {
namespace {

std::optional<InstanceRecord> ReadRecord(std::string_view title) {
  const std::wstring name = Widen(InstanceRecordName(title));
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
  if (mapping == nullptr) return std::nullopt;
  std::optional<InstanceRecord> record;
  if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kInstanceRecordBytes)) {
    // The string_view points into the mapping, so decoding must finish before the view is
    // unmapped.
    record = DecodeInstanceRecord(
        std::string_view(static_cast<const char*>(view), kInstanceRecordBytes));
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
  return record;
}

std::string ClassOf(HWND window) {
  wchar_t buffer[256] = {};
  const int length = GetClassNameW(window, buffer, 256);
  return length > 0 ? Narrow(std::wstring_view(buffer, static_cast<std::size_t>(length))) : std::string();
}

}  // namespace

XJustOne::XJustOne(std::string title) : title_(std::move(title)) {}

XJustOne::~XJustOne() {
  if (record_handle_ != nullptr) CloseHandle(record_handle_);
  if (owns_mutex_ && mutex_handle_ != nullptr) CloseHandle(mutex_handle_);
}

bool XJustOne::Loaded() {
  // Without this, a second call would find this copy's own mutex and take it for another copy's.
  if (owns_mutex_) return true;
  const std::wstring name = Widen(InstanceMutexName(title_));
  owns_mutex_ = false;
  mutex_handle_ = CreateMutexW(nullptr, FALSE, name.c_str());
  // CreateMutexW gives a valid handle for an existing mutex too; only the last error tells the
  // cases apart, and another API call could overwrite it.
  const DWORD error = GetLastError();
  if (mutex_handle_ == nullptr || error == ERROR_ALREADY_EXISTS) {
    if (mutex_handle_ != nullptr) {
      // Kept open, this handle would keep the mutex alive after the first copy ends.
      CloseHandle(mutex_handle_);
      mutex_handle_ = nullptr;
    }
    if (AlreadyExist) AlreadyExist(*this);
    if (SwitchToPrevious) SwitchToRecordedWindow(title_);
    return false;
  }
  owns_mutex_ = true;
  return true;
}

bool XJustOne::RecordWindow(HWND window) {
  if (!owns_mutex_ || window == nullptr) return false;
  // The mapping is made once and kept open; a later call overwrites the record with the new
  // window.
  if (record_handle_ == nullptr) {
    const std::wstring name = Widen(InstanceRecordName(title_));
    record_handle_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        static_cast<DWORD>(kInstanceRecordBytes), name.c_str());
    if (record_handle_ == nullptr) return false;
  }
  void* view = MapViewOfFile(record_handle_, FILE_MAP_WRITE, 0, 0, kInstanceRecordBytes);
  if (view == nullptr) return false;
  InstanceRecord record;
  record.process_id = GetCurrentProcessId();
  record.window = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window));
  record.window_class = ClassOf(window);
  const std::string bytes = EncodeInstanceRecord(record);
  std::memcpy(view, bytes.data(), bytes.size());
  UnmapViewOfFile(view);
  return true;
}

HWND FindRecordedWindow(std::string_view title) {
  const std::optional<InstanceRecord> record = ReadRecord(title);
  if (!record) return nullptr;
  HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(record->window));
  if (!IsWindow(window)) return nullptr;
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  // Windows reuses window handles, so a live handle may belong to another program by now.
  if (process_id != record->process_id) return nullptr;
  if (ClassOf(window) != record->window_class) return nullptr;
  return window;
}

HWND SwitchToRecordedWindow(std::string_view title) {
  HWND window = FindRecordedWindow(title);
  if (window == nullptr) return nullptr;
  if (IsIconic(window)) {
    ShowWindow(window, SW_RESTORE);
  } else {
    BringWindowToTop(window);
  }
  // Windows may refuse the foreground change; the window is returned all the same.
  SetForegroundWindow(window);
  return window;
}

}  // namespace dorvane::win
