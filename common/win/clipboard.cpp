#include "win/clipboard.h"

#include <cwchar>

#include "win/wide.h"

namespace dorvane::win {

bool OpenClipboardRetrying(HWND owner, int tries) {
  for (int attempt = 0; attempt < tries; ++attempt) {
    if (OpenClipboard(owner)) return true;
    Sleep(20);
  }
  return false;
}

std::optional<std::string> ReadClipboardText() {
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return std::nullopt;
  if (!OpenClipboardRetrying(nullptr, 10)) return std::nullopt;
  std::optional<std::string> text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      // A text without its terminating NUL ends with the block.
      const std::size_t limit = GlobalSize(data) / sizeof(wchar_t);
      text = Narrow(std::wstring(chars, wcsnlen(chars, limit)));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

std::optional<std::string> ReadClipboardTextRetrying() {
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return std::nullopt;
    if (auto text = ReadClipboardText()) return text;
    Sleep(40);
  }
  return std::nullopt;
}

}  // namespace dorvane::win
