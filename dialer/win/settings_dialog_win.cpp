#include "win/settings_dialog_win.h"

#include <commctrl.h>

#include <array>

#include "mainform.h"
#include "res/settings_dialog_ids.h"
#include "win/dial_window_controls.h"
#include "win/exception_guard.h"
#include "win/main_window.h"
#include "win/skin_win.h"
#include "win/wide.h"
#include "win/window_text.h"

namespace dorvane::win {

namespace {

#include "win/settings_dialog_controls.inc"

constexpr int kPageCount = 10;
// The pages by index, as the page control shows them; the last one, the
// Notes page, is built but never shown.
constexpr std::array<const char*, kPageCount> kPageNames = {"TabSheet1", "TabSheet6", "TabSheet11", "TabSheet10",
                                                            "TabSheet7", "TabSheet2", "TabSheet3",  "TabSheet4",
                                                            "TabSheet5", "TabSheet8"};
constexpr std::array<int, kPageCount> kPageDialogs = {
    IDD_TREIBER_SETTINGS, IDD_TREIBER_HOTKEY, IDD_TREIBER_OFFICE, IDD_TREIBER_BROWSER, IDD_TREIBER_PROTOCOLS,
    IDD_TREIBER_LCR,      IDD_TREIBER_DDEOUT, IDD_TREIBER_DDEIN,  IDD_TREIBER_COM,     IDD_TREIBER_NOTES};
constexpr int kShownPages = kPageCount - 1;

// Memo lines as a list of texts: a final line break starts no new line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// The skin's colours for a dialog or a page: a control colour goes back as the
// brush itself, the erased background through the message result.
std::optional<INT_PTR> SkinnedDialogMessage(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto skinned = HandleSkinMessage(dialog, message, wparam, lparam);
  if (!skinned) return std::nullopt;
  if (message == WM_ERASEBKGND) {
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, *skinned);
    return TRUE;
  }
  return static_cast<INT_PTR>(*skinned);
}

}  // namespace

SettingsDialogWin::SettingsDialogWin(HINSTANCE instance, MainWindow& dial_window)
    : instance_(instance), dial_window_(dial_window) {
  for (const TreiberControl& control : kTreiberControls) named_.push_back({control.name, NamedKind::Child, control.id});
  for (const char* page : kPageNames) named_.push_back({page, NamedKind::Callback});
  named_.push_back({"OKBtn", NamedKind::Child, IDOK});
  named_.push_back({"CancelBtn", NamedKind::Child, IDCANCEL});
}

SettingsDialogWin::~SettingsDialogWin() {
  // The dial window may be gone by now: nothing more reaches it.
  model_.reset();
  if (dialog_ && !modal_) DestroyWindow(dialog_);
}

// ---- opening ------------------------------------------------------------------------

void SettingsDialogWin::ShowModal() {
  if (!form_ || dialog_) return;
  modal_ = true;
  DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_TREIBER), dial_window_.Handle(), DialogProc,
                  reinterpret_cast<LPARAM>(this));
  modal_ = false;
}

void SettingsDialogWin::ShowForFirstStart() {
  if (!form_) return;
  if (!dialog_) {
    modal_ = false;
    if (!CreateDialogParamW(instance_, MAKEINTRESOURCEW(IDD_TREIBER), dial_window_.Handle(), DialogProc,
                            reinterpret_cast<LPARAM>(this)))
      return;
  }
  ShowWindow(dialog_, SW_SHOW);
  SetForegroundWindow(dialog_);
  FocusControl("Edit4");
}

bool SettingsDialogWin::PreTranslate(MSG& msg) {
  return dialog_ && !modal_ && IsDialogMessageW(dialog_, &msg);
}

void SettingsDialogWin::InitDialog() {
  // The page control and its pages.
  HWND tabs = GetDlgItem(dialog_, IDC_T_PAGECONTROL);
  for (int k = 0; k < kShownPages; ++k) {
    std::wstring name = Widen(kPageNames[static_cast<std::size_t>(k)]);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = name.data();
    SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&item));
  }
  pages_.clear();
  for (int page : kPageDialogs) {
    pages_.push_back(CreateDialogParamW(instance_, MAKEINTRESOURCEW(page), dialog_, PageProc,
                                        reinterpret_cast<LPARAM>(this)));
  }

  // Control details the resource script cannot say.
  if (HWND combo = Control("ComboBox1")) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(combo, WM_GETFONT, 0, 0)), sizeof font, &font);
    font.lfWeight = FW_BOLD;
    bold_font_ = CreateFontIndirectW(&font);
    SendMessageW(combo, WM_SETFONT, reinterpret_cast<WPARAM>(bold_font_), FALSE);
  }
  for (const char* one : {"Edit34", "Edit35", "Edit62", "Edit32", "Edit33", "Edit31"}) {
    SendMessageW(Control(one), EM_LIMITTEXT, 1, 0);
  }
  SendMessageW(Control("Edit58"), EM_LIMITTEXT, 3, 0);
  SetWindowSubclass(Control("Edit58"), KeyFieldProc, 1, 0);
  HWND updown = Control("bsSkinUpDown2");
  SendMessageW(updown, UDM_SETRANGE32, 0, kWaitMax);
  UDACCEL accel{0, static_cast<UINT>(kWaitStep)};
  SendMessageW(updown, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));

  // The texts in the program's language.
  target_ = std::make_unique<WindowTranslationTarget>(dialog_, named_);
  target_->SetCallback([this](std::string_view name, TextPart part, std::string_view text) {
    if (part != TextPart::Caption) return false;
    for (int k = 0; k < kShownPages; ++k) {
      if (name != kPageNames[static_cast<std::size_t>(k)]) continue;
      std::wstring wide = Widen(text);
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = wide.data();
      SendDlgItemMessageW(dialog_, IDC_T_PAGECONTROL, TCM_SETITEMW, static_cast<WPARAM>(k),
                          reinterpret_cast<LPARAM>(&item));
    }
    return true;
  });
  ml_ = std::make_unique<TMultiLang>(target_.get());
  if (auto words = LoadWordList(GetModuleHandleW(nullptr), kTreiberWords)) ml_->Words = std::move(*words);
  ml_->Inform = [this](const std::string& text) { ShowMessage(text); };
  ml_->Loaded();
  ml_->SetActiveLanguage(form_->ProgramLanguage);
  LayoutPages();

  ApplySkin(dialog_);
  for (HWND page : pages_) ApplySkin(page);

  model_ = std::make_unique<TTreiber>(*form_, *this, *this);
  model_->FormCreate();
  ShowPage(0);
}

void SettingsDialogWin::LayoutPages() {
  HWND tabs = GetDlgItem(dialog_, IDC_T_PAGECONTROL);
  RECT area{};
  GetWindowRect(tabs, &area);
  MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&area), 2);
  SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  for (HWND page : pages_) {
    SetWindowPos(page, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOACTIVATE);
  }
}

void SettingsDialogWin::ShowPage(int tab) {
  SendDlgItemMessageW(dialog_, IDC_T_PAGECONTROL, TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
  for (int k = 0; k < static_cast<int>(pages_.size()); ++k) {
    ShowWindow(pages_[static_cast<std::size_t>(k)], k == tab ? SW_SHOW : SW_HIDE);
  }
}

// ---- closing ---------------------------------------------------------------------------

void SettingsDialogWin::Close() { closing_ = true; }

void SettingsDialogWin::FinishIfClosing() {
  if (!closing_ || !dialog_ || saving_) return;
  if (modal_) {
    EndDialog(dialog_, IDOK);
  } else {
    DestroyWindow(dialog_);
  }
}

void SettingsDialogWin::Destroyed() {
  if (model_) model_->FormClose();
  model_.reset();
  ml_.reset();
  target_.reset();
  pages_.clear();
  if (bold_font_) DeleteObject(bold_font_);
  bold_font_ = nullptr;
  dialog_ = nullptr;
  closing_ = false;
}

// ---- messages ----------------------------------------------------------------------------

INT_PTR CALLBACK SettingsDialogWin::DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<SettingsDialogWin*>(lparam);
    SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    self->dialog_ = dialog;
  }
  auto* self = reinterpret_cast<SettingsDialogWin*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (!self || self->dialog_ != dialog) return FALSE;
  return static_cast<INT_PTR>(GuardMessage(FALSE, [&] { return static_cast<LRESULT>(self->HandleMessage(message, wparam, lparam)); }));
}

// The pages hand their controls' messages to the frame.
INT_PTR CALLBACK SettingsDialogWin::PageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  if (auto skinned = SkinnedDialogMessage(page, message, wparam, lparam)) return *skinned;
  switch (message) {
    case WM_INITDIALOG:
      return FALSE;
    case WM_COMMAND:
    case WM_VSCROLL:
      SendMessageW(GetParent(page), message, wparam, lparam);
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT CALLBACK SettingsDialogWin::KeyFieldProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                                 DWORD_PTR) {
  if (message == WM_CHAR) {
    if (wparam > 0x7F) return 0;
    char key = static_cast<char>(wparam);
    if (!Edit58KeyPress(key)) return 0;
    wparam = static_cast<unsigned char>(key);
  } else if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(edit, KeyFieldProc, 1);
  }
  return DefSubclassProc(edit, message, wparam, lparam);
}

INT_PTR SettingsDialogWin::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (auto skinned = SkinnedDialogMessage(dialog_, message, wparam, lparam)) return *skinned;
  switch (message) {
    case WM_INITDIALOG:
      InitDialog();
      return TRUE;
    case WM_COMMAND:
      OnCommand(LOWORD(wparam), HIWORD(wparam));
      FinishIfClosing();
      return TRUE;
    case WM_VSCROLL:
      if (model_ && reinterpret_cast<HWND>(lparam) == Control("bsSkinUpDown2")) model_->bsSkinUpDown2Change();
      return TRUE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      if (header->idFrom == IDC_T_PAGECONTROL && header->code == TCN_SELCHANGE) {
        ShowPage(static_cast<int>(SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0)));
        return TRUE;
      }
      return FALSE;
    }
    case WM_CLOSE:
      if (saving_) return TRUE;
      if (model_) model_->CancelBtnClick();
      FinishIfClosing();
      return TRUE;
    case WM_DESTROY:
      Destroyed();
      return FALSE;
    default:
      return FALSE;
  }
}

void SettingsDialogWin::OnCommand(int id, int code) {
  if (!model_) return;
  const auto is = [&](const char* name) { return id == Find(name)->id; };
  if (saving_ && (id == IDOK || id == IDCANCEL)) return;
  if (id == IDOK) {
    saving_ = true;
    struct Saved {
      bool& flag;
      ~Saved() { flag = false; }
    } saved{saving_};
    model_->OKBtnClick();
  } else if (id == IDCANCEL) {
    model_->CancelBtnClick();
  } else if (is("Button1") && code == BN_CLICKED) {
    model_->Button1Click();
  } else if (is("ComboBox1")) {
    if (code == CBN_SELCHANGE) {
      TakeChosenComboItem(Control("ComboBox1"));
      model_->ComboBox1Change();
    } else if (code == CBN_EDITCHANGE) {
      model_->ComboBox1Change();
    }
  } else if (code == BN_CLICKED) {
    if (is("CheckBox86")) model_->CheckBox86Click();
    if (is("CheckBox87")) model_->CheckBox87Click();
    if (is("DDE_Poke")) model_->DDE_PokeClick();
    if (is("DDE_ExecMacro")) model_->DDE_ExecMacroClick();
  }
}

// ---- SettingsDialogView ------------------------------------------------------------------

const TreiberControl* SettingsDialogWin::Find(std::string_view name) const {
  for (const TreiberControl& control : kTreiberControls) {
    if (name == control.name) return &control;
  }
  static constexpr TreiberControl kNone{"", -1, 0};
  return &kNone;
}

HWND SettingsDialogWin::Control(std::string_view name) const {
  const TreiberControl* control = Find(name);
  return control->id < 0 ? nullptr : FindDescendant(dialog_, control->id);
}

std::string SettingsDialogWin::Text(std::string_view control) const {
  HWND window = Control(control);
  return window ? Narrow(WindowText(window)) : std::string();
}

void SettingsDialogWin::SetText(std::string_view control, const std::string& text) {
  if (HWND window = Control(control)) SetWindowTextW(window, Widen(text).c_str());
}

bool SettingsDialogWin::Checked(std::string_view control) const {
  HWND window = Control(control);
  return window && SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void SettingsDialogWin::SetChecked(std::string_view control, bool on) {
  if (HWND window = Control(control)) SendMessageW(window, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

std::vector<std::string> SettingsDialogWin::Lines(std::string_view control) const {
  return SplitLines(Text(control));
}

void SettingsDialogWin::SetLines(std::string_view control, const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k) text += "\r\n";
    text += lines[k];
  }
  SetText(control, text);
}

bool SettingsDialogWin::Modified(std::string_view control) const {
  HWND window = Control(control);
  return window && SendMessageW(window, EM_GETMODIFY, 0, 0) != 0;
}

void SettingsDialogWin::ClearModified(std::string_view control) {
  if (HWND window = Control(control)) SendMessageW(window, EM_SETMODIFY, FALSE, 0);
}

void SettingsDialogWin::SetLineItems(const std::vector<std::string>& items) {
  HWND combo = Control("ComboBox1");
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const auto& item : items) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item).c_str()));
}

int SettingsDialogWin::LineItemIndex() const {
  HWND combo = Control("ComboBox1");
  const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (index == CB_ERR) return -1;
  // A text edited after the choice chooses nothing.
  return ComboItemText(combo, index) == WindowText(combo) ? static_cast<int>(index) : -1;
}

int SettingsDialogWin::UpDownPosition() const {
  return static_cast<int>(SendMessageW(Control("bsSkinUpDown2"), UDM_GETPOS32, 0, 0));
}

void SettingsDialogWin::SetUpDownPosition(int position) {
  SendMessageW(Control("bsSkinUpDown2"), UDM_SETPOS32, 0, position);
}

void SettingsDialogWin::FocusControl(std::string_view control) {
  const TreiberControl* entry = Find(control);
  if (entry->id < 0) return;
  if (entry->page < kShownPages) ShowPage(entry->page);
  if (HWND window = Control(control)) SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(window), TRUE);
}

void SettingsDialogWin::ShowMessage(const std::string& text) {
  MessageBoxW(dialog_, MessageText(text).c_str(), kApplicationTitle, MB_OK);
}

std::string SettingsDialogWin::Word(std::string_view id) const {
  return ml_ ? ml_->GetWord(id) : std::string(id);
}

std::uintptr_t SettingsDialogWin::WindowHandle() const { return reinterpret_cast<std::uintptr_t>(dialog_); }

// ---- SettingsDialogPlatform ----------------------------------------------------------------

bool SettingsDialogWin::ShowHints() const { return dial_window_.ShowHints(); }

bool SettingsDialogWin::ReplaceFileLines(const std::string& path, const std::vector<std::string>& lines) {
  const std::wstring target = Widen(path);
  const std::wstring temporary = target + L".new";
  std::string bytes;
  for (const auto& line : lines) bytes += ToAnsi(line) + "\r\n";
  const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = (bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                              nullptr)) &&
                  written == bytes.size() && FlushFileBuffers(file);
  CloseHandle(file);
  if (ok && MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  DeleteFileW(temporary.c_str());
  return false;
}

}  // namespace dorvane::win
