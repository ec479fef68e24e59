// The small interfaces through which the dial window and the tray form act on
// the world: the window itself, timers, screen and files, skins, language,
// DDE publishing and the hooks of modules that plug into start-up. Each has a
// Win32 implementation in win/ and a fake in the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "language.h"

namespace dorvane {

struct WindowBounds {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowBounds&, const WindowBounds&) = default;
};

// The four call buttons of the dial window, by their control names.
enum class CallButton {
  bitbtn2,  // dial
  bitbtn1,  // drop
  bitbtn3,  // answer
  bitbtn4,  // dial from the clipboard
};

class DialWindowView {
 public:
  virtual ~DialWindowView() = default;

  virtual void SetLabel1(const std::string& text) = 0;
  virtual void SetPanel1(const std::string& text) = 0;
  virtual void SetButtonEnabled(CallButton button, bool enabled) = 0;
  virtual void SetButtonVisible(CallButton button, bool visible) = 0;
  virtual bool IsButtonEnabled(CallButton button) const = 0;
  // The hint shown when the pointer rests on the button; empty: no hint.
  virtual void SetButtonHint(CallButton button, const std::string& text) = 0;
  virtual std::string Edit1Text() const = 0;
  virtual void SetEdit1Text(const std::string& text) = 0;
  virtual void SetEdit1Items(const std::vector<std::string>& items) = 0;

  virtual bool IsVisible() const = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual WindowBounds GetBounds() const = 0;  // outer window, screen coordinates
  virtual void SetBounds(const WindowBounds& bounds) = 0;
  virtual int ToolBarWidth() const = 0;
  virtual void SetToolBarLeft(int left) = 0;
  virtual void SetEdit1Width(int width) = 0;
  virtual void SetShowHints(bool on) = 0;

  // The whole program, which on Windows is minimised through the dial window.
  virtual bool IsApplicationMinimized() const = 0;
  virtual void RestoreApplication() = 0;

  // Message boxes without icon: one OK button, or Yes and No (true for Yes).
  virtual void ShowMessage(const std::string& text) = 0;
  virtual bool AskYesNo(const std::string& text) = 0;

  virtual void ProcessMessages() = 0;
  virtual void Sleep(int milliseconds) = 0;

  // Closes the dial window the normal way (its close handlers run).
  virtual void Close() = 0;
  // Ends the program at once; no close handler runs.
  virtual void Terminate() = 0;
};

// The dial window's timers by their numbers (Timer1 ... Timer10).
enum class TimerId { Timer1 = 1, Timer2, Timer3, Timer4, Timer5, Timer6, Timer7, Timer8, Timer9, Timer10 };

class TimerPort {
 public:
  virtual ~TimerPort() = default;
  // (Re)starts the timer with that interval; an interval of 0 or below does nothing.
  virtual void Start(TimerId id, int interval_ms) = 0;
  virtual void Stop(TimerId id) = 0;
  // Milliseconds since some fixed moment (GetTickCount); wraps around.
  virtual std::uint32_t TickCount() = 0;
};

class Environment {
 public:
  virtual ~Environment() = default;
  // The bounding rectangle of all monitors.
  virtual WindowBounds VirtualScreen() const = 0;
  // The folder of the program file, without a trailing separator.
  virtual std::string ProgramFolder() const = 0;
  virtual bool FileExists(const std::string& path) const = 0;
  // Appends the file's lines to `lines`; false on an error (the lines read
  // so far stay).
  virtual bool ReadLines(const std::string& path, std::vector<std::string>& lines) const = 0;
  virtual bool RemoveFile(const std::string& path) = 0;
  // Opens the file for reading with no sharing at all (so a file that another
  // program still has open is refused), reads its first line and closes it.
  // False when it cannot be opened or read.
  virtual bool ReadFirstLineExclusive(const std::string& path, std::string& line) = 0;
  // Starts a program by the shell in the given working folder; true when the
  // shell reports success.
  virtual bool StartProgram(const std::string& path, const std::string& working_folder) = 0;
  // A 32-bit program running on 64-bit Windows.
  virtual bool IsWow64Process() const = 0;
};

class SkinPort {
 public:
  virtual ~SkinPort() = default;
  // By extension: ".ini" a described skin, ".skn" a compressed one, other: nothing.
  virtual void LoadSkinFile(const std::string& path) = 0;
  // On: windows keep the plain Windows look.
  virtual void SetUseVistaStyle(bool on) = 0;
  // The skin file dialog; the chosen full path, or nullopt when cancelled.
  virtual std::optional<std::string> ChooseSkinFile(const std::string& folder, const std::string& file_name) = 0;
};

// The language chooser (ChooseLanguage: the chosen language, or the current
// one when the user cancels) and the word lists of the two forms.
class LanguagePort : public LanguageChooser {
 public:
  // Sets the language of the dial window, the tray form and the skin texts.
  virtual void ApplyLanguage(int language) = 0;
  // A message of the dial window's word list ("@fi", "@first_start", ...).
  virtual std::string Word(std::string_view id) const = 0;
};

// The numbers published as DDE items.
class NumberPublisher {
 public:
  virtual ~NumberPublisher() = default;
  virtual void PublishCurrentNumber(const std::string& number) = 0;
  virtual void PublishCalledNumber(const std::string& number) = 0;
};

// The settings dialog, built as its own window.
class SettingsDialogHost {
 public:
  virtual ~SettingsDialogHost() = default;
  // Shows it without waiting, creating it when it does not exist, with the
  // focus in the area-code field.
  virtual void ShowForFirstStart() = 0;
  // Shows it modally.
  virtual void ShowModal() = 0;
};

// Registrations that run at fixed points of start-up, and again when the
// settings dialog has saved.
class StartupRegistrations {
 public:
  virtual ~StartupRegistrations() = default;
  virtual void RegisterAddins() = 0;
  virtual void RegisterProtocols() = 0;
  // Registers the hotkeys anew as a whole (the ones registered before go
  // first).
  virtual void RegisterHotkeys() = 0;
  virtual void UnregisterHotkeys() {}
};

// Ports with nothing behind them yet: the DDE server, the settings dialog and
// the registrations plug in here.
class NoNumberPublisher final : public NumberPublisher {
 public:
  void PublishCurrentNumber(const std::string&) override {}
  void PublishCalledNumber(const std::string&) override {}
};

class NoSettingsDialog final : public SettingsDialogHost {
 public:
  void ShowForFirstStart() override {}
  void ShowModal() override {}
};

class NoStartupRegistrations final : public StartupRegistrations {
 public:
  void RegisterAddins() override {}
  void RegisterProtocols() override {}
  void RegisterHotkeys() override {}
};

// The tray form's own window.
class TrayFormView {
 public:
  virtual ~TrayFormView() = default;
  virtual void SetPosition(int left, int top) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void StartTimer1(int interval_ms) = 0;
  virtual void StopTimer1() = 0;
  // Closes the tray form, which ends the program.
  virtual void Close() = 0;
};

}  // namespace dorvane
