// Carries a form's word list into a real window: the port of `TMultiLang`
// over a table that names the window's controls, menu items and special texts.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "../multilang.h"

namespace dorvane::win {

// Where a named control of a form lives.
enum class NamedKind {
  Child,        // a descendant window by control id; its window class decides which texts it takes
  MenuCommand,  // a menu item by command id, in the window's menu or in a menu added with AddMenu
  MenuBarItem,  // an item of the window's menu bar by position (popup headers have no command id)
  StatusPart,   // one part of a status bar: id is the status bar's control id, part the part
  Callback,     // caption and hint go to the form's callback (the tray icon's tip is its hint)
};

struct NamedControl {
  const char* name;  // the name the word list uses
  NamedKind kind;
  int id = 0;
  int part = 0;
};

class WindowTranslationTarget : public TranslationTarget {
 public:
  using Callback = std::function<bool(std::string_view name, TextPart part, std::string_view text)>;

  WindowTranslationTarget(HWND window, std::span<const NamedControl> controls);

  // A popup menu that is not the window's own menu (the tray menu).
  void AddMenu(HMENU menu) { menus_.push_back(menu); }
  void SetCallback(Callback callback) { callback_ = std::move(callback); }

  std::vector<ControlInfo> Components() override;
  bool SetFormCaption(std::string_view text) override;
  bool SetText(const ControlInfo& control, TextPart part, int index, std::string_view text) override;
  // The menu bar is laid out and drawn again once per switch.
  void TranslationDone() override;

 private:
  const NamedControl* Entry(const ControlInfo& control) const;
  HMENU MenuWithCommand(int id) const;
  bool SetChildText(HWND child, const ControlInfo& control, TextPart part, int index, std::string_view text);

  HWND window_;
  std::span<const NamedControl> controls_;
  std::vector<HMENU> menus_;
  Callback callback_;
  bool menu_bar_changed_ = false;
};

// A descendant of `parent` by control id (children of panels included).
HWND FindDescendant(HWND parent, int id);

// The hint of a control, shown as a tooltip of its form. The form's tooltip
// window is made on first use and lives as long as the form.
bool SetControlHint(HWND form, HWND control, std::wstring_view text);
std::wstring ControlHint(HWND form, HWND control);

// A form made hidden can keep its hints until it is first shown, so that
// making the tooltip window stays out of the program's start. From
// DeferHints on, SetControlHint keeps the texts (ControlHint reads them);
// ShowDeferredHints makes the tooltip window with them and ends the deferral
// (true when the form had deferred its hints); ForgetDeferredHints drops
// them for a form that goes without having been shown.
void DeferHints(HWND form);
bool ShowDeferredHints(HWND form);
void ForgetDeferredHints(HWND form);

// Word lists embedded as RCDATA (res/lang/lang.rc).
inline constexpr const wchar_t* kMainformWords = L"WORDS_MAINFORM";
inline constexpr const wchar_t* kForm2Words = L"WORDS_FORM2";
inline constexpr const wchar_t* kTreiberWords = L"WORDS_TREIBER";

// The parsed word list of a resource; nullopt when the module holds none.
std::optional<std::vector<std::string>> LoadWordList(HMODULE module, const wchar_t* resource_name);

}  // namespace dorvane::win
