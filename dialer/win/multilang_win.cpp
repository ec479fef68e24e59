/*
 * Puts translated texts into a window's controls, menus, status bar and tooltips, and loads word
 * lists from resources. Components reports which named controls exist and what texts they can
 * take; SetText finds an entry again by name and writes to it according to its kind.
 * TranslationDone comes last and redraws the menu bar if it was changed. Hints go to one tooltip
 * window per form, or into a shared store while the form defers them, until ShowDeferredHints
 * moves them over. That store has no lock, so it must be used from one thread.
 */
#include "multilang_win.h"

#include <commctrl.h>

#include <utility>
#include <vector>

#include "text.h"
#include "win/wide.h"

namespace dorvane::win {

namespace {

// Two window properties hold the state of a form: the handle of its tooltip window, and a mark
// that its hints are being kept for later.
constexpr wchar_t kHintWindowProperty[] = L"Dorvane.HintWindow";
constexpr wchar_t kDeferHintsProperty[] = L"Dorvane.DeferHints";

// The kept hints of the forms that defer them: form, then control and text.
using KeptHints = std::vector<std::pair<HWND, std::wstring>>;
// Entries are keyed by window handle, and handles are reused by the system; a form that is
// destroyed before it was shown has to call ForgetDeferredHints.
std::vector<std::pair<HWND, KeptHints>>& DeferredHints() {
  static std::vector<std::pair<HWND, KeptHints>> forms;
  return forms;
}

// The pointer refers into the vector and is lost when a form is added or removed, so it must not
// be kept.
KeptHints* KeptHintsOf(HWND form) {
  for (auto& [owner, hints] : DeferredHints()) {
    if (owner == form) return &hints;
  }
  return nullptr;
}

bool Defers(HWND form) { return GetPropW(form, kDeferHintsProperty) != nullptr; }

// Lower case, so that the comparisons with class names below do not depend on how the class was
// spelled.
std::string ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, static_cast<int>(std::size(name)));
  return AsciiLower(Narrow(name));
}

bool SetMenuText(HMENU menu, UINT item, bool by_position, std::string_view text) {
  // A local copy, because dwTypeData wants a writable pointer; the menu takes its own copy of the
  // text.
  std::wstring wide = Widen(text);
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_STRING;
  info.dwTypeData = wide.data();
  return SetMenuItemInfoW(menu, item, by_position, &info) != FALSE;
}

// GetMenuState searches submenus too when asked by command, and gives -1 for an id that is not
// there. A null menu counts as not having it.
bool MenuHasCommand(HMENU menu, int id) {
  return menu && GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND) != static_cast<UINT>(-1);
}

// Replaces item k of a list or combo box and keeps the selection.
template <UINT kDelete, UINT kInsert, UINT kGetSel, UINT kSetSel, UINT kCount>
bool ReplaceItem(HWND box, int k, std::string_view text) {
  if (k >= static_cast<int>(SendMessageW(box, kCount, 0, 0))) return false;
  // Deleting the selected item drops the selection. With item 1 of 3 selected and replaced, the
  // box has none after the deletion, then gets the new text at 1 and index 1 selected again. A
  // result of -1 means that nothing was selected, and nothing is set.
  const LRESULT selected = SendMessageW(box, kGetSel, 0, 0);
  const std::wstring wide = Widen(text);
  SendMessageW(box, kDelete, static_cast<WPARAM>(k), 0);
  const LRESULT at = SendMessageW(box, kInsert, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(wide.c_str()));
  if (selected >= 0) SendMessageW(box, kSetSel, static_cast<WPARAM>(selected), 0);
  return at >= 0;
}

// With `create` false this looks without making anything. The stored handle is tested because the
// tooltip window may have been destroyed since. The form owns the window, so both go together.
HWND HintWindow(HWND form, bool create) {
  HWND tip = static_cast<HWND>(GetPropW(form, kHintWindowProperty));
  if (tip && IsWindow(tip)) return tip;
  if (!create) return nullptr;
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, form, nullptr,
                        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(form, GWLP_HINSTANCE)), nullptr);
  if (!tip) return nullptr;
  SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 400);  // lets hints keep their line breaks
  SetPropW(form, kHintWindowProperty, tip);
  return tip;
}

// Form and control handle together identify a tool, so the query, the update and the addition must
// all build it the same way.
TTTOOLINFOW ToolFor(HWND form, HWND control) {
  TTTOOLINFOW tool{};
  // The shorter structure size is accepted by older common controls as well, which refuse the full
  // one.
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  // The id is a window handle, and the tooltip watches that control's mouse messages itself, so
  // the form need not relay them.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = form;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  return tool;
}

}  // namespace

namespace {

struct DescendantSearch {
  int id;
  HWND found;
};

// FALSE ends the enumeration at the first match.
BOOL CALLBACK MatchDescendant(HWND child, LPARAM param) {
  auto* search = reinterpret_cast<DescendantSearch*>(param);
  if (GetDlgCtrlID(child) != search->id) return TRUE;
  search->found = child;
  return FALSE;
}

}  // namespace

// Direct children are tried first, so they win over a deeper control with the same id. The
// enumeration then covers all levels, for controls that sit on a panel. Null when there is none.
HWND FindDescendant(HWND parent, int id) {
  if (!parent) return nullptr;
  if (HWND direct = GetDlgItem(parent, id)) return direct;
  DescendantSearch search{id, nullptr};
  EnumChildWindows(parent, MatchDescendant, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Sets or replaces the hint of a control. While the form defers, the text is stored, one entry per
// control with the last text winning; otherwise the tool is updated if the tooltip knows it and
// added if not.
bool SetControlHint(HWND form, HWND control, std::wstring_view text) {
  if (form && Defers(form)) {
    if (!control) return false;
    KeptHints* hints = KeptHintsOf(form);
    if (!hints) hints = &DeferredHints().emplace_back(form, KeptHints{}).second;
    for (auto& [kept, kept_text] : *hints) {
      if (kept == control) {
        kept_text = text;
        return true;
      }
    }
    hints->emplace_back(control, std::wstring(text));
    return true;
  }
  HWND tip = HintWindow(form, true);
  if (!tip || !control) return false;
  std::wstring copy(text);
  TTTOOLINFOW tool = ToolFor(form, control);  // no text buffer: the query would copy the old text into it
  if (SendMessageW(tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool))) {
    tool.lpszText = copy.data();
    SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    return true;
  }
  // Built afresh, since the failed query had the structure to write to.
  tool = ToolFor(form, control);
  tool.lpszText = copy.data();
  return SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)) != 0;
}

// Reads from the store or the tooltip, wherever SetControlHint has put the text, and never makes a
// tooltip window. Empty when the control has no hint.
std::wstring ControlHint(HWND form, HWND control) {
  if (form && Defers(form)) {
    if (const KeptHints* hints = KeptHintsOf(form)) {
      for (const auto& [kept, text] : *hints) {
        if (kept == control) return text;
      }
    }
    return {};
  }
  HWND tip = HintWindow(form, false);
  if (!tip) return {};
  // Zeroed, so a control the tooltip does not know gives an empty string.
  wchar_t buffer[1024] = {};
  TTTOOLINFOW tool = ToolFor(form, control);
  tool.lpszText = buffer;
  SendMessageW(tip, TTM_GETTEXTW, std::size(buffer), reinterpret_cast<LPARAM>(&tool));
  return buffer;
}

// Has no effect once the form has a tooltip window, as hints can then go straight to it.
void DeferHints(HWND form) {
  if (form && !HintWindow(form, false)) SetPropW(form, kDeferHintsProperty, reinterpret_cast<HANDLE>(1));
}

// Returns true if the form was deferring, even with no hints kept; a second call returns false.
bool ShowDeferredHints(HWND form) {
  if (!form || !Defers(form)) return false;
  // The mark has to go before the loop below; otherwise SetControlHint would put the hints back
  // into the store.
  RemovePropW(form, kDeferHintsProperty);
  KeptHints hints;
  auto& forms = DeferredHints();
  for (auto it = forms.begin(); it != forms.end(); ++it) {
    if (it->first == form) {
      // Moved out before the erase, which destroys the entry.
      hints = std::move(it->second);
      forms.erase(it);
      break;
    }
  }
  for (const auto& [control, text] : hints) SetControlHint(form, control, text);
  return true;
}

void ForgetDeferredHints(HWND form) {
  if (!form) return;
  RemovePropW(form, kDeferHintsProperty);
  auto& forms = DeferredHints();
  for (auto it = forms.begin(); it != forms.end(); ++it) {
    if (it->first == form) {
      forms.erase(it);
      return;
    }
  }
}

// ---- the port ---------------------------------------------------------------------

WindowTranslationTarget::WindowTranslationTarget(HWND window, std::span<const NamedControl> controls)
    : window_(window), controls_(controls) {}

// The window's own menu bar is searched before the additional menus, so it wins when both contain
// the command.
HMENU WindowTranslationTarget::MenuWithCommand(int id) const {
  if (HMENU own = GetMenu(window_); MenuHasCommand(own, id)) return own;
  for (HMENU menu : menus_) {
    if (MenuHasCommand(menu, id)) return menu;
  }
  return nullptr;
}

// Entries whose control, menu command or menu position is absent are left out, so the result may
// be shorter than the table. Callback entries are always listed, since there is nothing to look
// up.
std::vector<ControlInfo> WindowTranslationTarget::Components() {
  std::vector<ControlInfo> out;
  for (const NamedControl& entry : controls_) {
    ControlInfo info;
    info.name = entry.name;
    switch (entry.kind) {
      case NamedKind::Child: {
        HWND child = FindDescendant(window_, entry.id);
        if (!child) continue;
        // The window class decides which texts a child has: items, status parts, editable text or,
        // for any other class, a caption.
        const std::string cls = ClassOf(child);
        info.has_hint = true;
        if (cls == "combobox") {
          info.kind = ControlKind::TextList;
          info.item_count = static_cast<int>(SendMessageW(child, CB_GETCOUNT, 0, 0));
        } else if (cls == "listbox") {
          info.kind = ControlKind::TextList;
          info.item_count = static_cast<int>(SendMessageW(child, LB_GETCOUNT, 0, 0));
        } else if (cls == "systabcontrol32") {
          info.kind = ControlKind::TextList;
          info.item_count = static_cast<int>(SendMessageW(child, TCM_GETITEMCOUNT, 0, 0));
        } else if (cls == "msctls_statusbar32") {
          info.kind = ControlKind::StatusBar;
          info.item_count = static_cast<int>(SendMessageW(child, SB_GETPARTS, 0, 0));
        } else if (cls == "edit") {
          info.has_text = true;
          info.editable = true;
          info.read_only = (GetWindowLongW(child, GWL_STYLE) & ES_READONLY) != 0;
        } else {
          info.has_caption = true;
        }
        break;
      }
      case NamedKind::MenuCommand:
        if (!MenuWithCommand(entry.id)) continue;
        info.has_caption = true;
        info.has_hint = true;  // menu items carry a hint that nothing shows
        break;
      case NamedKind::MenuBarItem: {
        HMENU bar = GetMenu(window_);
        // For a menu bar item the id is a position, counted from 0.
        if (!bar || entry.id < 0 || entry.id >= GetMenuItemCount(bar)) continue;
        info.has_caption = true;
        info.has_hint = true;
        break;
      }
      case NamedKind::StatusPart:
        if (!FindDescendant(window_, entry.id)) continue;
        info.has_caption = true;
        break;
      case NamedKind::Callback:
        info.has_caption = true;
        info.has_hint = true;
        break;
    }
    out.push_back(std::move(info));
  }
  return out;
}

// The first entry with the name is taken, so names in the table should be unique.
const NamedControl* WindowTranslationTarget::Entry(const ControlInfo& control) const {
  for (const NamedControl& entry : controls_) {
    if (control.name == entry.name) return &entry;
  }
  return nullptr;
}

bool WindowTranslationTarget::SetFormCaption(std::string_view text) {
  return SetWindowTextW(window_, Widen(text).c_str()) != FALSE;
}

bool WindowTranslationTarget::SetChildText(HWND child, const ControlInfo& control, TextPart part, int index,
                                           std::string_view text) {
  // Comes before the split by kind, because a hint is set the same way for every child.
  if (part == TextPart::Hint) return SetControlHint(window_, child, Widen(text));
  if (control.kind == ControlKind::TextList) {
    const std::string cls = ClassOf(child);
    if (cls == "combobox") {
      return ReplaceItem<CB_DELETESTRING, CB_INSERTSTRING, CB_GETCURSEL, CB_SETCURSEL, CB_GETCOUNT>(child, index, text);
    }
    if (cls == "listbox") {
      return ReplaceItem<LB_DELETESTRING, LB_INSERTSTRING, LB_GETCURSEL, LB_SETCURSEL, LB_GETCOUNT>(child, index, text);
    }
    // The remaining list class is the tab control, which can change a label in place and keeps its
    // selection.
    std::wstring wide = Widen(text);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = wide.data();
    return SendMessageW(child, TCM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) != 0;
  }
  if (control.kind == ControlKind::StatusBar) {
    // SB_SIMPLEID addresses the text shown in simple mode, which is separate from the numbered
    // parts.
    const WPARAM which = part == TextPart::SimpleText ? SB_SIMPLEID : static_cast<WPARAM>(index);
    return SendMessageW(child, SB_SETTEXTW, which, reinterpret_cast<LPARAM>(Widen(text).c_str())) != 0;
  }
  return SetWindowTextW(child, Widen(text).c_str()) != FALSE;
}

bool WindowTranslationTarget::SetText(const ControlInfo& control, TextPart part, int index, std::string_view text) {
  const NamedControl* entry = Entry(control);
  if (!entry) return false;
  switch (entry->kind) {
    case NamedKind::Child: {
      HWND child = FindDescendant(window_, entry->id);
      return child && SetChildText(child, control, part, index, text);
    }
    case NamedKind::MenuCommand: {
      // Components reports a hint for menu items, but there is nowhere to put it, so that part is
      // refused here.
      if (part != TextPart::Caption) return false;
      HMENU menu = MenuWithCommand(entry->id);
      if (!menu || !SetMenuText(menu, static_cast<UINT>(entry->id), false, text)) return false;
      // Just the window's own bar needs a redraw; other menus are drawn anew when they open.
      if (menu == GetMenu(window_)) menu_bar_changed_ = true;
      return true;
    }
    case NamedKind::MenuBarItem: {
      if (part != TextPart::Caption) return false;
      HMENU bar = GetMenu(window_);
      if (!bar || !SetMenuText(bar, static_cast<UINT>(entry->id), true, text)) return false;
      menu_bar_changed_ = true;
      return true;
    }
    // The id names the status bar and `part` the field within it, unlike a Child entry, where the
    // index comes from the caller.
    case NamedKind::StatusPart: {
      HWND bar = FindDescendant(window_, entry->id);
      if (!bar || part != TextPart::Caption) return false;
      return SendMessageW(bar, SB_SETTEXTW, static_cast<WPARAM>(entry->part),
                          reinterpret_cast<LPARAM>(Widen(text).c_str())) != 0;
    }
    case NamedKind::Callback:
      return callback_ && callback_(control.name, part, text);
  }
  return false;
}

// One redraw for the whole translation; clearing the flag lets the next run start afresh.
void WindowTranslationTarget::TranslationDone() {
  if (std::exchange(menu_bar_changed_, false)) DrawMenuBar(window_);
}

// ---- resources ------------------------------------------------------------------------

std::optional<std::vector<std::string>> LoadWordList(HMODULE module, const wchar_t* resource_name) {
  // No value means that the resource is missing or could not be loaded, which a caller can tell
  // from an empty list.
  HRSRC found = FindResourceW(module, resource_name, RT_RCDATA);
  if (!found) return std::nullopt;
  HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return std::nullopt;
  // The length comes from the resource itself, as its data need not end in a zero. Resource memory
  // stays with the module and is not freed here.
  const DWORD size = SizeofResource(module, found);
  return ParseWordList(std::string_view(static_cast<const char*>(data), size));
}

}  // namespace dorvane::win
