// Owners of the Win32 handles the driver uses; one non-copyable type per kind.
#pragma once

#include <windows.h>

#include <utility>

namespace uidriver::detail {

// Traits: a type T, a static invalid() value and a static close(T).
template <typename Traits>
class Owner {
  using T = typename Traits::Type;


 public:
  Owner() = default;
  explicit Owner(T value) : value_(value) {}
  Owner(Owner&& other) noexcept : value_(std::exchange(other.value_, Traits::invalid())) {}
  Owner& operator=(Owner&& other) noexcept {
    if (this != &other) {
      reset();
      value_ = std::exchange(other.value_, Traits::invalid());
    }
    return *this;
  }
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  ~Owner() { reset(); }

  T get() const { return value_; }
  explicit operator bool() const { return value_ != Traits::invalid(); }
  void reset() noexcept {
    if (value_ != Traits::invalid()) Traits::close(value_);
    value_ = Traits::invalid();
  }

 private:
  T value_ = Traits::invalid();
};

struct HandleTraits {  // kernel objects, where failure is nullptr
  using Type = HANDLE;
  static HANDLE invalid() { return nullptr; }
  static void close(HANDLE h) { ::CloseHandle(h); }
};
struct FileTraits {  // CreateFile, where failure is INVALID_HANDLE_VALUE
  using Type = HANDLE;
  static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
  static void close(HANDLE h) { ::CloseHandle(h); }
};
struct MemDcTraits {
  using Type = HDC;
  static HDC invalid() { return nullptr; }
  static void close(HDC dc) { ::DeleteDC(dc); }
};
struct BitmapTraits {
  using Type = HBITMAP;
  static HBITMAP invalid() { return nullptr; }
  static void close(HBITMAP bitmap) { ::DeleteObject(bitmap); }
};

using UniqueHandle = Owner<HandleTraits>;
using UniqueFile = Owner<FileTraits>;
using UniqueMemDc = Owner<MemDcTraits>;
using UniqueBitmap = Owner<BitmapTraits>;

// A DC from GetDC, given back with ReleaseDC.
class WindowDc {
 public:
  explicit WindowDc(HWND window) : window_(window), dc_(::GetDC(window)) {}
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  ~WindowDc() {
    if (dc_) ::ReleaseDC(window_, dc_);
  }
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// Selects an object into a DC for the owner's lifetime.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), old_(::SelectObject(dc, object)) {}
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
  ~Selection() {
    if (old_ && old_ != HGDI_ERROR) ::SelectObject(dc_, old_);
  }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// Memory allocated in another process with VirtualAllocEx.
class RemoteMemory {
 public:
  RemoteMemory(HANDLE process, SIZE_T size)
      : process_(process),
        address_(::VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;
  ~RemoteMemory() {
    if (address_) ::VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
  }
  void* get() const { return address_; }

 private:
  HANDLE process_;
  void* address_;
};

}  // namespace uidriver::detail
