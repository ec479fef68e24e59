// The dial window's environment on Windows: screen, files, program start,
// skins and the two forms' languages.
#pragma once

#include <windows.h>

#include <memory>

#include "call_ports.h"
#include "dial_window_ports.h"
#include "multilang.h"
#include "win/clipboard.h"
#include "win/multilang_win.h"

namespace dorvane::win {

class WinEnvironment final : public Environment {
 public:
  WindowBounds VirtualScreen() const override;
  std::string ProgramFolder() const override;
  bool FileExists(const std::string& path) const override;
  bool ReadLines(const std::string& path, std::vector<std::string>& lines) const override;
  bool RemoveFile(const std::string& path) override;
  bool ReadFirstLineExclusive(const std::string& path, std::string& line) override;
  bool StartProgram(const std::string& path, const std::string& working_folder) override;
  bool IsWow64Process() const override;
};

class WinClipboard final : public ClipboardPort {
 public:
  std::optional<std::string> Text() override { return ReadClipboardText(); }
};

class WinSkins final : public SkinPort {
 public:
  explicit WinSkins(HWND owner) : owner_(owner) {}
  void LoadSkinFile(const std::string& path) override;
  void SetUseVistaStyle(bool on) override;
  std::optional<std::string> ChooseSkinFile(const std::string& folder, const std::string& file_name) override;

 private:
  HWND owner_;
};

// The word lists of the dial window and the tray form, and the chooser.
class WinLanguages final : public LanguagePort {
 public:
  // `tray_tip` receives the tray icon's hint.
  WinLanguages(HWND dial_window, HWND tray_window, HMENU tray_menu,
               std::function<void(const std::wstring&)> tray_tip);
  int ChooseLanguage(int program_language) override;
  void ApplyLanguage(int language) override;
  std::string Word(std::string_view id) const override;

  TMultiLang& DialWords() { return dial_ml_; }

 private:
  HWND dial_window_;
  WindowTranslationTarget dial_target_;
  WindowTranslationTarget tray_target_;
  mutable TMultiLang dial_ml_;
  TMultiLang tray_ml_;
};

}  // namespace dorvane::win
