// RAII owners of a DDEML instance and its string handles, shared by the DDE
// server and the DDE client. ANSI DDEML: items and texts are CF_TEXT in the
// system's code page, UTF-8 on our side.
#pragma once

#include <windows.h>
#include <ddeml.h>

#include <string>
#include <string_view>

namespace dorvane::win {

class DdeInstance {
 public:
  DdeInstance() = default;
  ~DdeInstance() { Reset(); }
  DdeInstance(const DdeInstance&) = delete;
  DdeInstance& operator=(const DdeInstance&) = delete;

  bool Initialize(PFNCALLBACK callback, DWORD flags) {
    Reset();
    DWORD id = 0;
    if (DdeInitializeA(&id, callback, flags, 0) != DMLERR_NO_ERROR) return false;
    id_ = id;
    return true;
  }
  void Reset() {
    if (id_ != 0) DdeUninitialize(id_);
    id_ = 0;
  }
  DWORD id() const { return id_; }

 private:
  DWORD id_ = 0;
};

class DdeString {
 public:
  DdeString() = default;
  DdeString(DWORD instance, std::string_view utf8);
  ~DdeString() { Reset(); }
  DdeString(const DdeString&) = delete;
  DdeString& operator=(const DdeString&) = delete;
  DdeString(DdeString&& other) noexcept : instance_(other.instance_), handle_(other.handle_) { other.handle_ = nullptr; }
  DdeString& operator=(DdeString&& other) noexcept {
    if (this != &other) {
      Reset();
      instance_ = other.instance_;
      handle_ = other.handle_;
      other.handle_ = nullptr;
    }
    return *this;
  }
  void Reset() {
    if (handle_ != nullptr) DdeFreeStringHandle(instance_, handle_);
    handle_ = nullptr;
  }
  HSZ get() const { return handle_; }
  // Same string as `other` (DDEML compares without regard to case).
  bool Matches(HSZ other) const { return handle_ != nullptr && DdeCmpStringHandles(handle_, other) == 0; }

 private:
  DWORD instance_ = 0;
  HSZ handle_ = nullptr;
};

// The text of a data handle read by its data length: CF_TEXT/CF_OEMTEXT in the
// ANSI/OEM code page or CF_UNICODETEXT, cut at the first NUL, as UTF-8.
// False for any other format.
bool ReadDdeText(HDDEDATA data, UINT format, std::string& text);

// A CF_TEXT data handle with the text in the ANSI code page and its NUL.
HDDEDATA MakeDdeText(DWORD instance, HSZ item, std::string_view utf8);

}  // namespace dorvane::win
