// Texts of standard controls: a window's text, a combo box's entries and a
// message box's text.
#pragma once

#include <windows.h>

#include <string>

#include "win/wide.h"

namespace dorvane::win {

inline std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

inline std::wstring ComboItemText(HWND combo, LRESULT index) {
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0) return {};
  std::wstring item(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item.data()));
  item.resize(static_cast<std::size_t>(length));
  return item;
}

// On CBN_SELCHANGE: the chosen entry becomes the box's text only after the
// notification; this makes it the text at once.
inline void TakeChosenComboItem(HWND combo) {
  const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (index != CB_ERR) SetWindowTextW(combo, ComboItemText(combo, index).c_str());
}

// Message texts break lines with a carriage return alone; a message box wants CR LF.
inline std::wstring MessageText(const std::string& text) {
  std::wstring out;
  const std::wstring wide = Widen(text);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    out.push_back(wide[i]);
    if (wide[i] == L'\r' && (i + 1 == wide.size() || wide[i + 1] != L'\n')) out.push_back(L'\n');
  }
  return out;
}

}  // namespace dorvane::win
