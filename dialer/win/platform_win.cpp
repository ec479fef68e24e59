#include "win/platform_win.h"

#include <commdlg.h>
#include <shellapi.h>

#include <fstream>

#include "win/addin_registration_win.h"
#include "win/dial_window_controls.h"
#include "win/language_dialog.h"
#include "win/skin_win.h"
#include "win/program_path.h"
#include "win/wide.h"

namespace dorvane::win {

// ---- environment ------------------------------------------------------------------

WindowBounds WinEnvironment::VirtualScreen() const {
  return WindowBounds{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                      GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

std::string WinEnvironment::ProgramFolder() const {
  std::wstring path = ThisProgramPath();
  const auto slash = path.find_last_of(L"\\/");
  if (slash != std::wstring::npos) path.resize(slash);
  return Narrow(path);
}

bool WinEnvironment::FileExists(const std::string& path) const {
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool WinEnvironment::ReadLines(const std::string& path, std::vector<std::string>& lines) const {
  std::ifstream file(Widen(path).c_str(), std::ios::binary);
  if (!file) return false;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(FromAnsi(line));
  }
  return !file.bad();
}

bool WinEnvironment::RemoveFile(const std::string& path) { return DeleteFileW(Widen(path).c_str()) != FALSE; }

bool WinEnvironment::ReadFirstLineExclusive(const std::string& path, std::string& line) {
  // No sharing: a file that its writer still holds open is refused.
  const HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::string bytes;
  char chunk[512];
  bool ok = true;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &read, nullptr)) {
      ok = false;
      break;
    }
    if (read == 0) break;
    bytes.append(chunk, read);
    if (bytes.find_first_of("\r\n") != std::string::npos) break;
  }
  CloseHandle(file);
  if (!ok) return false;
  const auto end = bytes.find_first_of("\r\n");
  if (end != std::string::npos) bytes.resize(end);
  line = FromAnsi(bytes);
  return true;
}

bool WinEnvironment::StartProgram(const std::string& path, const std::string& working_folder) {
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", Widen(path).c_str(), nullptr,
                                                              Widen(working_folder).c_str(), SW_SHOWNORMAL));
  return result > 32;
}

bool WinEnvironment::IsWow64Process() const { return IsWow64(); }

// ---- skins -------------------------------------------------------------------------

void WinSkins::LoadSkinFile(const std::string& path) { win::LoadSkinFile(path); }

void WinSkins::SetUseVistaStyle(bool on) { win::SetUseVistaStyle(on); }

std::optional<std::string> WinSkins::ChooseSkinFile(const std::string& folder, const std::string& file_name) {
  wchar_t buffer[MAX_PATH * 2] = {};
  lstrcpynW(buffer, Widen(file_name).c_str(), static_cast<int>(std::size(buffer)));
  const std::wstring initial = Widen(folder);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner_;
  ofn.lpstrFilter = L"Skins (*.skn;*.ini)\0*.skn;*.ini\0*.*\0*.*\0";
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = static_cast<DWORD>(std::size(buffer));
  ofn.lpstrInitialDir = initial.c_str();
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  // The common dialogs (and the printing libraries they pull in) are loaded
  // when the user first asks for a skin file, not at every start.
  using OpenDialog = BOOL(WINAPI*)(OPENFILENAMEW*);
  static const auto open_dialog = [] {
    const HMODULE dialogs = LoadLibraryW(L"comdlg32.dll");
    return dialogs ? reinterpret_cast<OpenDialog>(reinterpret_cast<void*>(GetProcAddress(dialogs, "GetOpenFileNameW")))
                   : nullptr;
  }();
  if (!open_dialog || !open_dialog(&ofn)) return std::nullopt;
  return Narrow(buffer);
}

// ---- languages ---------------------------------------------------------------------

WinLanguages::WinLanguages(HWND dial_window, HWND tray_window, HMENU tray_menu,
                           std::function<void(const std::wstring&)> tray_tip)
    : dial_window_(dial_window),
      dial_target_(dial_window, kMainformControls),
      tray_target_(tray_window, kForm2Controls),
      dial_ml_(&dial_target_),
      tray_ml_(&tray_target_) {
  tray_target_.AddMenu(tray_menu);
  tray_target_.SetCallback([tip = std::move(tray_tip)](std::string_view name, TextPart part, std::string_view text) {
    if (name != "TrayIcon1" || part != TextPart::Hint) return false;
    if (tip) tip(Widen(text));
    return true;
  });
  const HMODULE module = GetModuleHandleW(nullptr);
  if (auto words = LoadWordList(module, kMainformWords)) dial_ml_.Words = std::move(*words);
  if (auto words = LoadWordList(module, kForm2Words)) tray_ml_.Words = std::move(*words);
  dial_ml_.Inform = [this](const std::string& text) {
    MessageBoxW(dial_window_, Widen(text).c_str(), kApplicationTitle, MB_OK | MB_ICONINFORMATION);
  };
  tray_ml_.Inform = dial_ml_.Inform;
  // Both forms are still hidden here, and the dial window's creation sets
  // the program's language at once (ApplyLanguage): that one switch gives
  // them their texts. Switching to the start language first as well would
  // only write every text twice.
}

int WinLanguages::ChooseLanguage(int program_language) {
  return ShowLanguageDialog(dial_window_, program_language);
}

void WinLanguages::ApplyLanguage(int language) {
  dial_ml_.SetActiveLanguage(language);
  tray_ml_.SetActiveLanguage(language);
}

std::string WinLanguages::Word(std::string_view id) const { return dial_ml_.GetWord(id); }

}  // namespace dorvane::win
