// The caller web page or program: the filled template goes to the program of
// "IE_APPL", or to the browser, which is driven by automation and either
// reused from call to call or opened anew for each.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "dial_settings.h"
#include "incoming_call_ports.h"

namespace dorvane {

// The file-name part and the folder part (with its trailing backslash) of a
// Windows path.
std::string ExtractFileName(std::string_view path);
std::string ExtractFilePath(std::string_view path);

// "Error starting " followed by the program's file name.
std::string ErrorStartingText(std::string_view program_path);

class CallerUrl {
 public:
  CallerUrl(const DialWindowSettings& settings, ProgramLauncher& launcher, BrowserFactory& browsers,
            CallStatusPort& status)
      : settings_(settings), launcher_(launcher), browsers_(browsers), status_(status) {}

  // Starts the program of "IE_APPL" with `text` as its parameters, or shows
  // `text` in the browser ("cancel" shows nothing). Browser errors are swallowed.
  void OpenCallerUrl(const std::string& text);

  bool HoldsBrowser() const { return browser_ != nullptr; }

 private:
  // A new browser object, made visible and sent to `text`; nullptr on failure.
  std::unique_ptr<Browser> OpenNewBrowser(const std::string& text);

  const DialWindowSettings& settings_;
  ProgramLauncher& launcher_;
  BrowserFactory& browsers_;
  CallStatusPort& status_;
  std::unique_ptr<Browser> browser_;  // kept between launches in reuse mode
};

}  // namespace dorvane
