/*
 * Builds a dialog template in memory and runs it as a modal language chooser, so no dialog
 * resource is needed. ShowLanguageDialog assembles the frame, a drop-down list and two buttons,
 * then passes a small state struct to the dialog procedure. The procedure fills the list,
 * preselects the current language and writes the choice back into that struct when OK is pressed.
 * Every other way out leaves the language as it was.
 */
#include "language_dialog.h"

#include <cstdint>
#include <string>
#include <vector>

#include "win/wide.h"

namespace dorvane::win {

namespace {

// An in-memory dialog template (DLGTEMPLATE followed by its items).
class DialogTemplate {
 public:
  // The order of the fields is fixed by the DLGTEMPLATE layout. Style and extended style take two
  // words each, so count_at_ becomes 4; an index is kept because a pointer would dangle when the
  // vector grows.
  DialogTemplate(DWORD style, short cx, short cy, std::wstring_view title) {
    // DS_SETFONT announces the point size and face name at the end of the header; without them the
    // items would be read from the wrong place.
    Add<DWORD>(style | DS_SETFONT);
    Add<DWORD>(0);                   // extended style
    count_at_ = words_.size();
    Add<WORD>(0);                    // number of items, set as they come
    Add<short>(0), Add<short>(0), Add<short>(cx), Add<short>(cy);
    Add<WORD>(0);                    // no menu
    Add<WORD>(0);                    // the standard dialog class
    AddString(title);
    Add<WORD>(8);                    // point size
    AddString(L"MS Shell Dlg");
  }

  // Positions and sizes are in dialog units, which scale with the font, not in pixels.
  void AddItem(WORD atom, int id, DWORD style, short x, short y, short cx, short cy, std::wstring_view text) {
    if (words_.size() % 2) words_.push_back(0);  // items start on a DWORD boundary
    Add<DWORD>(style | WS_CHILD | WS_VISIBLE);
    Add<DWORD>(0);
    Add<short>(x), Add<short>(y), Add<short>(cx), Add<short>(cy);
    Add<WORD>(static_cast<WORD>(id));
    // 0xFFFF says that a predefined class atom follows in place of a class name.
    Add<WORD>(0xFFFF), Add<WORD>(atom);
    AddString(text);
    Add<WORD>(0);  // no creation data
    ++words_[count_at_];
  }

  // The pointer is valid until the next AddItem, which may move the storage.
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  template <typename T>
  void Add(T value) {
    static_assert(sizeof(T) % sizeof(WORD) == 0);
    const auto* parts = reinterpret_cast<const WORD*>(&value);
    words_.insert(words_.end(), parts, parts + sizeof(T) / sizeof(WORD));
  }
  void AddString(std::wstring_view text) {
    for (wchar_t c : text) words_.push_back(static_cast<WORD>(c));
    words_.push_back(0);
  }

  std::vector<WORD> words_;  // WORD-aligned by construction; vector storage is suitably aligned
  std::size_t count_at_ = 0;
};

constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kComboAtom = 0x0085;

// Carries the language in and the choice out; it has to live until the modal call returns.
struct DialogState {
  int language;
};

// The catch-all turns an exception into Cancel, since none may pass through the system code that
// calls this procedure.
INT_PTR CALLBACK LanguageDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  try {
    switch (message) {
      case WM_INITDIALOG: {
        // Later messages do not carry the creation parameter, so the state pointer is kept in the
        // dialog itself.
        SetWindowLongPtrW(dialog, DWLP_USER, lparam);
        auto* state = reinterpret_cast<DialogState*>(lparam);
        HWND combo = GetDlgItem(dialog, kLanguageComboId);
        for (std::string_view entry : kTlanguageEntries) {
          SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(entry).c_str()));
        }
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(TlanguageInitialSelection(state->language)), 0);
        return TRUE;
      }
      case WM_COMMAND: {
        auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
        const int id = LOWORD(wparam);
        if (id == IDOK && state) {
          const int selected = static_cast<int>(SendDlgItemMessageW(dialog, kLanguageComboId, CB_GETCURSEL, 0, 0));
          state->language = TlanguageConfirmed(selected, state->language);
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        if (id == IDCANCEL) {
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        }
        break;
      }
      case WM_CLOSE:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
  } catch (...) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

int ShowLanguageDialog(HWND owner, int program_language) {
  DialogTemplate dialog(DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION, 160, 58, Widen(kTlanguageCaption));
  dialog.AddItem(kComboAtom, kLanguageComboId, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 10, 10, 140, 60, L"");
  dialog.AddItem(kButtonAtom, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 24, 34, 50, 14, Widen(kTlanguageOk));
  // The buttons sit symmetrically: 24 units are free on the left, and 160 - (86 + 50) = 24 on the
  // right.
  dialog.AddItem(kButtonAtom, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 86, 34, 50, 14, Widen(kTlanguageCancel));
  DialogState state{program_language};
  const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.get(), owner, LanguageDialogProc,
                                                 reinterpret_cast<LPARAM>(&state));
  // A dialog that could not be made returns 0 or -1, which also ends in the unchanged language.
  return result == IDOK ? state.language : program_language;
}

}  // namespace dorvane::win
