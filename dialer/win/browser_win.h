// The browser for caller web pages: an "InternetExplorer.Application"
// automation object reached late-bound by member name (Visible, Navigate,
// HWND).
#pragma once

#include "incoming_call_ports.h"

namespace dorvane::win {

inline constexpr wchar_t kBrowserProgId[] = L"InternetExplorer.Application";
inline constexpr wchar_t kBrowserWindowClass[] = L"IEFrame";

class AutomationBrowserFactory : public BrowserFactory {
 public:
  // Initialises COM on the calling thread when nothing has yet.
  std::unique_ptr<Browser> CreateBrowser() override;
};

}  // namespace dorvane::win
