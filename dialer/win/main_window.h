// The dial window as a Win32 window: class "TMainform", caption "Dorvane",
// always on top, with its menu bar, the status panel Label1, the number box
// Edit1, the four call buttons on the align panel ToolBar1 and the status bar
// with Panel1. It carries out what the portable TMainform decides.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>

#include "dial_window_ports.h"
#include "mainform.h"
#include "win/align_panel.h"
#include "win/on_top.h"

namespace dorvane::win {

class MainWindow final : public DialWindowView, public TimerPort {
 public:
  MainWindow() = default;
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Makes the (hidden) window and its controls, owned by `owner` so that it
  // has no taskbar button of its own.
  bool Create(HINSTANCE instance, HWND owner);
  void Attach(TMainform& model, TForm2& tray) {
    model_ = &model;
    tray_ = &tray;
  }
  HWND Handle() const { return window_; }
  bool Terminated() const { return terminated_; }
  // Destroys the window; its destroy handler closes the line.
  void Destroy();

  // Runs when the menu item "Sprache wechseln..." is chosen.
  std::function<void()> OnChangeLanguage;
  // WM_HOTKEY with the hotkey's id, and the ticks of Timer6 (the selection
  // hand-over), for the hotkeys' module.
  std::function<void(int)> OnHotKey;
  std::function<void()> OnTimer6;

  // DialWindowView
  void SetLabel1(const std::string& text) override;
  void SetPanel1(const std::string& text) override;
  void SetButtonEnabled(CallButton button, bool enabled) override;
  void SetButtonVisible(CallButton button, bool visible) override;
  bool IsButtonEnabled(CallButton button) const override;
  void SetButtonHint(CallButton button, const std::string& text) override;
  std::string Edit1Text() const override;
  void SetEdit1Text(const std::string& text) override;
  void SetEdit1Items(const std::vector<std::string>& items) override;
  bool IsVisible() const override;
  void SetVisible(bool visible) override;
  WindowBounds GetBounds() const override;
  void SetBounds(const WindowBounds& bounds) override;
  int ToolBarWidth() const override;
  void SetToolBarLeft(int left) override;
  void SetEdit1Width(int width) override;
  void SetShowHints(bool on) override;
  bool IsApplicationMinimized() const override;
  void RestoreApplication() override;
  void ShowMessage(const std::string& text) override;
  bool AskYesNo(const std::string& text) override;
  void ProcessMessages() override;
  void Sleep(int milliseconds) override;
  void Close() override;
  void Terminate() override;

  // TimerPort
  void Start(TimerId id, int interval_ms) override;
  void Stop(TimerId id) override;
  std::uint32_t TickCount() override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void CreateControls(HINSTANCE instance);
  void LayoutBars();
  void OnCommand(int id, int code);
  void OnSetCursor(HWND over);
  void OnTimer(UINT_PTR id);
  // A minimise of the dial window, by whatever route, hides it instead.
  void HideMinimized();
  HWND Button(CallButton button) const;

  HWND window_ = nullptr;
  HWND label1_ = nullptr;
  HWND label2_ = nullptr;
  HWND edit1_ = nullptr;
  HWND status_ = nullptr;
  AlignPanel* toolbar_ = nullptr;
  std::array<HWND, 4> buttons_{};
  std::unique_ptr<TOnTop> on_top_;
  TMainform* model_ = nullptr;
  TForm2* tray_ = nullptr;
  bool terminated_ = false;
  bool hints_ = true;
  bool minimized_ = false;
  bool restoring_minimized_ = false;
};

}  // namespace dorvane::win
