// The add-in's windows inside the host: Timer1 on a message-only window, the
// Info dialog TForm2 and the number-choice dialog TForm1, all modal over the
// host's active window.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "addin_module.h"

namespace dorvane::addin2::win {

// Timer1's clock on a message-only window of the add-in, made when the timer
// first runs: each tick calls `tick`. Destroying it kills the timer and its window, so no tick can reach
// an unloaded add-in.
class Timer1Window {
 public:
  explicit Timer1Window(std::function<void()> tick);
  ~Timer1Window();
  Timer1Window(const Timer1Window&) = delete;
  Timer1Window& operator=(const Timer1Window&) = delete;

  void Set(bool enabled);

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  std::function<void()> tick_;
  HWND window_ = nullptr;
};

// TForm2: the text, "Show log" when the log setting is on, OK.
// showinfo(text, log): "Show log" only when `log` is true.
void ShowInfoDialog(TAddInModule& module, const std::string& text, bool log = true);

// TForm1: the lines to choose from, the caption of the panel above the
// buttons and the line selected at first; sets module.ChosenNumber (empty
// unless a line was picked).
void ShowNumberChoice(TAddInModule& module, const std::vector<std::string>& lines, const std::string& panel_caption,
                      int selected);

// A failure that left a timer event, in a message box over the host (as the
// class library shows it).
void ShowTimerFailure(const std::string& text);

// Ends the add-in's dialogs and message boxes still open in this thread, as
// if cancelled, so that their message loops return (the host disconnects
// the add-in while one is open).
void EndAddinDialogs();

// The host's window the dialogs are modal over.
HWND HostWindow();

// At the DLL's unloading.
void UnregisterUiClasses();

}  // namespace dorvane::addin2::win
