// The tray form as a Win32 window: class "TForm2", invisible after start-up,
// owning the notification-area icon with its popup menu. The menu's commands
// may also be sent to this window as WM_COMMAND with the menu ids.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "dial_window_ports.h"
#include "tray_form.h"

namespace dorvane::win {

class TrayWindow final : public TrayFormView {
 public:
  // Message the notification icon sends to this window.
  static constexpr UINT kIconMessage = WM_APP + 1;

  TrayWindow() = default;
  ~TrayWindow() override;
  TrayWindow(const TrayWindow&) = delete;
  TrayWindow& operator=(const TrayWindow&) = delete;

  bool Create(HINSTANCE instance);
  void Attach(TForm2& model) { model_ = &model; }
  HWND Handle() const { return window_; }
  HMENU PopupMenu() const { return popup_; }
  // Shows the form (off-screen) as the message loop starts, and the icon.
  void ShowAtStart();
  void Destroy();
  // The icon's tip (the form's hint for the tray icon).
  void SetTip(const std::wstring& tip);
  bool IconShown() const { return icon_added_; }

  // TrayFormView
  void SetPosition(int left, int top) override;
  void SetVisible(bool visible) override;
  void StartTimer1(int interval_ms) override;
  void StopTimer1() override;
  void Close() override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void AddIcon();
  void RemoveIcon();
  void ShowPopupMenu();
  void OnCommand(int id);

  HWND window_ = nullptr;
  HMENU menu_ = nullptr;
  HMENU popup_ = nullptr;
  HICON icon_ = nullptr;
  std::wstring tip_ = L"Dorvane";
  bool icon_added_ = false;
  UINT taskbar_created_ = 0;
  TForm2* model_ = nullptr;
};

}  // namespace dorvane::win
