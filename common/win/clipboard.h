// Reading the clipboard's text, as Dorvane's hotkeys and the command-bar
// add-in's Word dial do: the Unicode format, read no further than the
// clipboard block holds, and tried again while the clipboard is briefly
// unavailable.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace dorvane::win {

// Opens the clipboard, trying every 20 ms while another program holds it
// (the one that is copying, a viewer, the system's clipboard bridge).
bool OpenClipboardRetrying(HWND owner, int tries);
// The clipboard's text (CF_UNICODETEXT), as UTF-8; nullopt when it holds
// none or stays busy for about 200 ms.
std::optional<std::string> ReadClipboardText();
// The same, read again a few times before a text that is announced counts
// as none: the owner of text that it renders on request may fail a request
// now and then (Wine's bridge to the X clipboard does).
std::optional<std::string> ReadClipboardTextRetrying();

}  // namespace dorvane::win
