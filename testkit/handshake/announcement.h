// How a stand-in started by a test tells the test where to reach it: once its
// control window exists, the program appends one line
//   window=0x0001002A process=1234
// to a file the test named (by an environment variable or a command-line
// option). The test waits for that line and sends to that very window; it
// never looks for a window by its title among those of other programs.
// Several processes may announce themselves in one file (a program started
// again, a second instance): the newest line whose window is still there
// counts. Header only: the line simulator's DLL, the Office host stand-in and
// their clients share it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>

#include <utility>
#include <vector>
#endif

namespace dorvane::handshake {

struct Announcement {
  uint32_t window = 0;  // the handle's 32 significant bits, the same in 32- and 64-bit processes
  uint32_t process = 0;
};

inline std::string announcementLine(uint32_t window, uint32_t process) {
  char text[64];
  std::snprintf(text, sizeof text, "window=0x%08X process=%u\r\n", static_cast<unsigned>(window),
                static_cast<unsigned>(process));
  return text;
}

namespace detail {

inline std::optional<uint32_t> number(std::string_view text, int base) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  if (value == 0 || value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace detail

// A line as announcementLine writes it (its line end optional); nothing for
// anything else, such as a line still being written.
inline std::optional<Announcement> parseAnnouncement(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  constexpr std::string_view kWindow = "window=0x", kProcess = " process=";
  if (line.substr(0, kWindow.size()) != kWindow) return std::nullopt;
  line.remove_prefix(kWindow.size());
  const size_t gap = line.find(kProcess);
  if (gap == std::string_view::npos) return std::nullopt;
  const auto window = detail::number(line.substr(0, gap), 16);
  const auto process = detail::number(line.substr(gap + kProcess.size()), 10);
  if (!window || !process) return std::nullopt;
  return Announcement{*window, *process};
}

#ifdef _WIN32

// Appends the window's announcement to the file; false when it cannot.
inline bool announceWindow(const std::wstring& path, HWND window) {
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const std::string line = announcementLine(HandleToULong(window), GetCurrentProcessId());
  DWORD written = 0;
  const bool ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                  written == line.size();
  CloseHandle(file);
  return ok;
}

// The whole lines of a file that another process may still be appending to
// (a line without its line end yet is left for later), without their line
// ends; none when the file cannot be read.
inline std::vector<std::string> readWholeLines(const std::wstring& path) {
  std::vector<std::string> lines;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lines;
  std::string text;
  char buffer[8192];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(file);
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

// The newest window announced in the file by `process` (by any process when
// 0) that still exists, belongs to that process and has the class
// `className`; nullptr when there is none (yet).
inline HWND announcedWindow(const std::wstring& path, DWORD process, const wchar_t* className) {
  const std::vector<std::string> lines = readWholeLines(path);
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    const auto a = parseAnnouncement(*line);
    if (!a || (process != 0 && a->process != process)) continue;
    HWND window = static_cast<HWND>(LongToHandle(static_cast<LONG>(a->window)));
    DWORD owner = 0;
    wchar_t name[128] = {};
    if (!IsWindow(window) || !GetWindowThreadProcessId(window, &owner) || owner != a->process) continue;
    if (GetClassNameW(window, name, 128) && lstrcmpiW(name, className) == 0) return window;
  }
  return nullptr;
}

#endif  // _WIN32

}  // namespace dorvane::handshake
