/*
 * Hands the text to the configured program if there is one, otherwise to a browser object. In
 * reuse mode browser_ carries that object from one call to the next, and a failed attempt leaves
 * it null so that the next call starts afresh.
 */
#include "caller_url.h"

namespace dorvane {

namespace {
constexpr int kShellSuccessAbove = 32;

std::size_t FileNameStart(std::string_view path) {
  // For "C:\a\b.exe" the name starts at 5; without a separator the folder part is empty.
  const auto pos = path.find_last_of("\\:");
  return pos == std::string_view::npos ? 0 : pos + 1;
}
}  // namespace

std::string ExtractFileName(std::string_view path) { return std::string(path.substr(FileNameStart(path))); }

std::string ExtractFilePath(std::string_view path) { return std::string(path.substr(0, FileNameStart(path))); }

std::string ErrorStartingText(std::string_view program_path) {
  return "Error starting " + ExtractFileName(program_path);
}

std::unique_ptr<Browser> CallerUrl::OpenNewBrowser(const std::string& text) {
  auto browser = browsers_.CreateBrowser();
  if (!browser) return nullptr;
  if (!browser->SetVisible(true)) return nullptr;
  if (!browser->Navigate(text)) return nullptr;
  return browser;
}

void CallerUrl::OpenCallerUrl(const std::string& text) {
  if (!settings_.IE_APPL.empty()) {
    const int result =
        launcher_.RunProgram(ExtractFileName(settings_.IE_APPL), text, ExtractFilePath(settings_.IE_APPL));
    // The Windows shell reports a failed start with a value of 32 or less.
    if (result <= kShellSuccessAbove) status_.SetPanel1(ErrorStartingText(settings_.IE_APPL));
    return;
  }
  if (text == "cancel") return;
  if (settings_.IE_neuerIE) {
    browser_.reset();
    OpenNewBrowser(text);  // released at once; its window stays open
    return;
  }
  if (browser_ && browser_->OwnWindowExists()) {
    if (browser_->Navigate(text)) {
      browser_->BringOwnWindowForward();
      return;
    }
  }
  // Reached when no window is left or navigation failed, so the old object is let go before its
  // successor is created.
  browser_.reset();
  browser_ = OpenNewBrowser(text);
}

}  // namespace dorvane
