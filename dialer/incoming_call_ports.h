// The small interfaces through which incoming-call processing, the outgoing
// DDE, the caller-ID file and the caller web page act on the world. Each has a
// Win32 implementation in win/ and a fake in the tests.
#pragma once

#include <memory>
#include <string>

#include "dial_window_ports.h"

namespace dorvane {

// Where these modules report failures.
class CallStatusPort {
 public:
  virtual ~CallStatusPort() = default;
  // Label1 shows the text; Timer3 puts the line name back five seconds later.
  virtual void ShowLabel1Error(const std::string& text) = 0;
  // Panel1 shows the text until something overwrites it.
  virtual void SetPanel1(const std::string& text) = 0;
};

// The status port over the dial window's view and timers.
class ViewCallStatus : public CallStatusPort {
 public:
  static constexpr int kLabel1ErrorMs = 5000;
  ViewCallStatus(DialWindowView& view, TimerPort& timers) : view_(view), timers_(timers) {}
  void ShowLabel1Error(const std::string& text) override {
    view_.SetLabel1(text);
    timers_.Start(TimerId::Timer3, kLabel1ErrorMs);
  }
  void SetPanel1(const std::string& text) override { view_.SetPanel1(text); }

 private:
  DialWindowView& view_;
  TimerPort& timers_;
};

// The caller-ID file's clear timer (Timer9): every writer stops it first.
class ClearTimerPort {
 public:
  virtual ~ClearTimerPort() = default;
  virtual void StopTimer9() = 0;
};

class DialClearTimer : public ClearTimerPort {
 public:
  explicit DialClearTimer(TimerPort& timers) : timers_(timers) {}
  void StopTimer9() override { timers_.Stop(TimerId::Timer9); }

 private:
  TimerPort& timers_;
};

// One outgoing DDE conversation at a time: open, transfer, close.
class DdeClientPort {
 public:
  virtual ~DdeClientPort() = default;
  // Closes any open link, then connects. When that fails and `command_line`
  // is not empty, starts it (minimised, not activated) and keeps trying to
  // connect for a few seconds. False: no link.
  virtual bool Open(const std::string& service, const std::string& topic, const std::string& command_line) = 0;
  // False: the transaction was refused or there is no link.
  virtual bool Poke(const std::string& item, const std::string& text) = 0;
  virtual bool Execute(const std::string& text) = 0;
  virtual void Close() = 0;
};

// The caller-ID file's file operations. Texts are UTF-8; the Win32 side
// writes the system's ANSI code page.
class CallerFileSystem {
 public:
  virtual ~CallerFileSystem() = default;
  // Replaces the file's whole content, or leaves it as it was and returns false.
  // (The dial window deletes the file at program end through its environment.)
  virtual bool WriteWholeFile(const std::string& path, const std::string& content) = 0;
};

// Starting programs through the shell.
class ProgramLauncher {
 public:
  virtual ~ProgramLauncher() = default;
  // ShellExecute(no owner, default verb, file, parameters, folder, normal
  // window); the shell's result unchanged (above 32 is success).
  virtual int RunProgram(const std::string& file, const std::string& parameters, const std::string& folder) = 0;
};

// One automation object of the browser ("InternetExplorer.Application").
class Browser {
 public:
  virtual ~Browser() = default;
  virtual bool SetVisible(bool visible) = 0;
  virtual bool Navigate(const std::string& url) = 0;
  // The object's own top-level browser window still exists.
  virtual bool OwnWindowExists() = 0;
  virtual void BringOwnWindowForward() = 0;
};

class BrowserFactory {
 public:
  virtual ~BrowserFactory() = default;
  // A new browser object, or nullptr when it cannot be created.
  virtual std::unique_ptr<Browser> CreateBrowser() = 0;
};

}  // namespace dorvane
