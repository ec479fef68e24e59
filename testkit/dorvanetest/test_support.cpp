#include "test_support.h"

#include <chrono>
#include <cstring>
#include <fstream>

#include "uidriver.h"

namespace dorvanetest {

using uidriver::narrow;
using uidriver::widen;

bool KeyExists(HKEY root, const std::string& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(root, widen(key).c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

std::optional<std::string> RegText(HKEY root, const std::string& key, const char* name) {
  wchar_t data[1024] = {};
  DWORD size = sizeof data;
  const std::wstring value_name = name ? widen(name) : std::wstring();
  if (RegGetValueW(root, widen(key).c_str(), name ? value_name.c_str() : nullptr, RRF_RT_REG_SZ, nullptr, data,
                   &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return narrow(data);
}

std::optional<DWORD> RegNumber(HKEY root, const std::string& key, const char* name) {
  DWORD data = 0, size = sizeof data;
  if (RegGetValueW(root, widen(key).c_str(), widen(name).c_str(), RRF_RT_REG_DWORD, nullptr, &data, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return data;
}

void SetText(HKEY root, const std::string& key, const char* name, const std::string& value) {
  const std::wstring data = widen(value);
  const std::wstring value_name = name ? widen(name) : std::wstring();
  RegSetKeyValueW(root, widen(key).c_str(), name ? value_name.c_str() : nullptr, REG_SZ, data.c_str(),
                  static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

void RegisterOfficeProgId(const std::string& prog_id) {
  // The class id only has to be one: COM maps the ProgID to it.
  SetText(HKEY_CLASSES_ROOT, prog_id + "\\CLSID", nullptr, "{0006F03A-0000-0000-C000-000000000046}");
}

void EraseOfficeProgId(const std::string& prog_id) { RegDeleteTreeW(HKEY_CLASSES_ROOT, widen(prog_id).c_str()); }

InstalledOffice::InstalledOffice(std::vector<std::string> prog_ids) : prog_ids_(std::move(prog_ids)) {
  for (const auto& p : prog_ids_) RegisterOfficeProgId(p);
}

InstalledOffice::~InstalledOffice() {
  for (const auto& p : prog_ids_) EraseOfficeProgId(p);
}

std::string TempFile(const std::string& name) {
  wchar_t dir[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, dir);
  return narrow(dir) + name + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(widen(path).c_str(), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::optional<DWORD> Regsvr32(const std::vector<std::string>& args) {
  // The system folder of this program's bitness holds the matching regsvr32.
  uidriver::LaunchOptions options;
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  options.program = narrow(system) + "\\regsvr32.exe";
  options.args = args;
  uidriver::Process process = uidriver::Process::start(options);
  if (!process.started()) return std::nullopt;
  return process.wait_exit(std::chrono::seconds(40));
}

namespace {

bool OpenClipboardSoon() {
  return uidriver::wait_until([] { return OpenClipboard(nullptr) != FALSE; }, uidriver::kDefaultTimeout);
}

}  // namespace

std::optional<std::string> ClipboardText() {
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboardSoon()) return std::nullopt;
  std::optional<std::string> text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = uidriver::narrow(chars);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

bool SetClipboardText(const std::string& text) {
  const std::wstring wide = uidriver::widen(text);
  const SIZE_T bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) return false;
  memcpy(GlobalLock(memory), wide.c_str(), bytes);
  GlobalUnlock(memory);
  if (!OpenClipboardSoon()) {
    GlobalFree(memory);
    return false;
  }
  EmptyClipboard();
  const bool set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  if (!set) GlobalFree(memory);
  CloseClipboard();
  return set;
}

}  // namespace dorvanetest
