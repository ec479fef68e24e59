// The settings dialog TTreiber as a Win32 dialog: the frame IDD_TREIBER with
// its page control and one child dialog per page (res/settings_dialog.rc).
// It opens modally from the menus, or without waiting at the first start, and
// carries out what the portable TTreiber decides.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dial_window_ports.h"
#include "multilang.h"
#include "settings_dialog.h"
#include "win/multilang_win.h"

namespace dorvane::win {

class MainWindow;

// A named control of the dialog: its control id and the page it sits on.
struct TreiberControl {
  const char* name;
  int id;
  int page;
};

class SettingsDialogWin final : public SettingsDialogHost,
                                public SettingsDialogView,
                                public SettingsDialogPlatform {
 public:
  SettingsDialogWin(HINSTANCE instance, MainWindow& dial_window);
  ~SettingsDialogWin() override;
  SettingsDialogWin(const SettingsDialogWin&) = delete;
  SettingsDialogWin& operator=(const SettingsDialogWin&) = delete;

  // The dial window's model, once it exists; until then the dialog does not open.
  void Attach(TMainform& form) { form_ = &form; }
  // The open dialog, or null.
  HWND Handle() const { return dialog_; }
  // Keyboard navigation of the dialog while it is open without waiting.
  bool PreTranslate(MSG& msg);

  // SettingsDialogHost
  void ShowForFirstStart() override;
  void ShowModal() override;

  // SettingsDialogView
  std::string Text(std::string_view control) const override;
  void SetText(std::string_view control, const std::string& text) override;
  bool Checked(std::string_view control) const override;
  void SetChecked(std::string_view control, bool on) override;
  std::vector<std::string> Lines(std::string_view control) const override;
  void SetLines(std::string_view control, const std::vector<std::string>& lines) override;
  bool Modified(std::string_view control) const override;
  void ClearModified(std::string_view control) override;
  void SetLineItems(const std::vector<std::string>& items) override;
  int LineItemIndex() const override;
  int UpDownPosition() const override;
  void SetUpDownPosition(int position) override;
  void FocusControl(std::string_view control) override;
  void ShowMessage(const std::string& text) override;
  std::string Word(std::string_view id) const override;
  std::uintptr_t WindowHandle() const override;
  void Close() override;

  // SettingsDialogPlatform
  bool ShowHints() const override;
  bool ReplaceFileLines(const std::string& path, const std::vector<std::string>& lines) override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
  static INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK KeyFieldProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                       DWORD_PTR data);
  INT_PTR HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void InitDialog();
  void OnCommand(int id, int code);
  void ShowPage(int tab);
  void LayoutPages();
  // Ends the dialog once the handler that asked for it has returned.
  void FinishIfClosing();
  void Destroyed();
  HWND Control(std::string_view name) const;
  const TreiberControl* Find(std::string_view name) const;

  HINSTANCE instance_;
  MainWindow& dial_window_;
  TMainform* form_ = nullptr;
  HWND dialog_ = nullptr;
  bool modal_ = false;
  bool closing_ = false;
  // Saving runs: it pumps messages (its message box, the line change), so a
  // Cancel or close waiting in the queue must neither undo half of what is
  // being saved nor destroy the dialog under it.
  bool saving_ = false;
  std::vector<HWND> pages_;
  HFONT bold_font_ = nullptr;
  std::vector<NamedControl> named_;
  std::unique_ptr<WindowTranslationTarget> target_;
  std::unique_ptr<TMultiLang> ml_;
  std::unique_ptr<TTreiber> model_;
};

}  // namespace dorvane::win
