// The add-in's windows: its message boxes, the manual dial's input box, the
// number chooser TForm1 and the dial icon's pictures. Each window counts as
// a live object of the DLL while it is open, so the host cannot unload the
// DLL under it.
#include <windows.h>
#include <olectl.h>
#include <ole2.h>

#include <string>

#include "addin_glue.h"
#include "resource.h"
#include "win/inproc_server.h"
#include "win/late_bound_com.h"
#include "win/wide.h"

namespace dorvane::comaddin::win {

namespace {

using dorvane::win::Narrow;
using dorvane::win::Widen;
using dorvane::addincore::win::LiveObject;

// The host's window on this thread, which the add-in's windows are modal over.
HWND HostWindow() { return GetActiveWindow(); }

struct InputBoxState {
  std::wstring title;
  std::wstring prompt;
  std::wstring text;
};

INT_PTR CALLBACK InputBoxProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  try {
    auto* state = reinterpret_cast<InputBoxState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
      case WM_INITDIALOG:
        state = reinterpret_cast<InputBoxState*>(lparam);
        SetWindowLongPtrW(dialog, DWLP_USER, lparam);
        SetWindowTextW(dialog, state->title.c_str());
        SetDlgItemTextW(dialog, IDC_PROMPT, state->prompt.c_str());
        return TRUE;
      case WM_COMMAND:
        if (LOWORD(wparam) == IDOK && state) {
          const int length = GetWindowTextLengthW(GetDlgItem(dialog, IDC_VALUE));
          std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
          GetDlgItemTextW(dialog, IDC_VALUE, text.data(), length + 1);
          text.resize(static_cast<std::size_t>(length));
          state->text = std::move(text);
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        }
        break;
      default:
        break;
    }
  } catch (...) {
    EndDialog(dialog, IDCANCEL);
  }
  return FALSE;
}

struct ChooserState {
  AddinProcess* process;
  TForm1* form;
};

// Lays the chooser out in pixels: client 212 x 226, the list above the
// bottom panel of 67 with the name (17 high) and the two buttons.
void LayOutChooser(HWND dialog) {
  RECT client{0, 0, 212, 226};
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE));
  const DWORD ex_style = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE));
  AdjustWindowRectEx(&client, style, FALSE, ex_style);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  // Centred on the screen: it has no owner form to centre over.
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  SetWindowPos(dialog, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  MoveWindow(GetDlgItem(dialog, IDC_MEMO1), 0, 0, 212, 159, FALSE);
  MoveWindow(GetDlgItem(dialog, IDC_PANEL2), 0, 159, 212, 17, FALSE);
  MoveWindow(GetDlgItem(dialog, IDC_BUTTON2), 16, 159 + 27, 85, 25, FALSE);
  MoveWindow(GetDlgItem(dialog, IDC_BUTTON1), 116, 159 + 27, 85, 25, FALSE);
  SendDlgItemMessageW(dialog, IDC_MEMO1, LB_SETITEMHEIGHT, 0, 14);
}

INT_PTR CALLBACK ChooserProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  try {
    auto* state = reinterpret_cast<ChooserState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
      case WM_INITDIALOG: {
        state = reinterpret_cast<ChooserState*>(lparam);
        SetWindowLongPtrW(dialog, DWLP_USER, lparam);
        TForm1& form = *state->form;
        form.FormShow(state->process->language());
        SetWindowTextW(dialog, Widen(form.Caption).c_str());
        SetDlgItemTextW(dialog, IDC_BUTTON1, Widen(form.Button1Caption).c_str());
        SetDlgItemTextW(dialog, IDC_BUTTON2, Widen(form.Button2Caption).c_str());
        SetDlgItemTextW(dialog, IDC_PANEL2, Widen(form.Panel2).c_str());
        for (const std::string& line : form.memo1)
          SendDlgItemMessageW(dialog, IDC_MEMO1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(line).c_str()));
        SendDlgItemMessageW(dialog, IDC_MEMO1, LB_SETCURSEL, static_cast<WPARAM>(form.ItemIndex), 0);
        LayOutChooser(dialog);
        SetFocus(GetDlgItem(dialog, IDC_BUTTON2));
        return FALSE;  // the focus is set
      }
      case WM_COMMAND: {
        if (!state) break;
        TForm1& form = *state->form;
        const int id = LOWORD(wparam);
        const bool dial = id == IDC_BUTTON2 || id == IDOK ||
                          (id == IDC_MEMO1 && HIWORD(wparam) == LBN_DBLCLK);
        if (dial) {
          form.ItemIndex = static_cast<int>(SendDlgItemMessageW(dialog, IDC_MEMO1, LB_GETCURSEL, 0, 0));
          form.Button21Click();
        } else if (id == IDC_BUTTON1) {
          form.Button11Click();
        }
        // Escape (IDCANCEL) has no button of its own here: it does nothing.
        if (!form.Visible) EndDialog(dialog, id);
        return dial || id == IDC_BUTTON1 || id == IDCANCEL;
      }
      default:
        break;
    }
  } catch (...) {
    EndDialog(dialog, IDCANCEL);
  }
  return FALSE;
}

late::Value Picture(int id) {
  HBITMAP bitmap = static_cast<HBITMAP>(
      LoadImageW(g_instance, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!bitmap) throw late::Error(static_cast<std::int32_t>(HRESULT_FROM_WIN32(GetLastError())), "No dial icon.");
  PICTDESC desc{};
  desc.cbSizeofstruct = sizeof desc;
  desc.picType = PICTYPE_BITMAP;
  desc.bmp.hbitmap = bitmap;
  IDispatch* picture = nullptr;
  const HRESULT hr = OleCreatePictureIndirect(&desc, IID_IDispatch, TRUE, reinterpret_cast<void**>(&picture));
  if (FAILED(hr) || !picture) {
    DeleteObject(bitmap);
    throw dorvane::win::ComError(FAILED(hr) ? hr : E_FAIL);
  }
  late::Value value = late::Value::Of(dorvane::win::WrapDispatch(picture));
  picture->Release();
  return value;
}

}  // namespace

void WinUi::ShowError(const std::string& text) {
  LiveObject window;
  MessageBoxW(HostWindow(), Widen(text).c_str(), L"Fehler", MB_OK | MB_ICONERROR);
}

void WinUi::ShowMessage(const std::string& text) {
  LiveObject window;
  MessageBoxW(HostWindow(), Widen(text).c_str(), L"DorvaneAddin", MB_OK);
}

std::string WinUi::InputBox(const std::string& title, const std::string& prompt) {
  LiveObject window;
  InputBoxState state{Widen(title), Widen(prompt), {}};
  const INT_PTR result = DialogBoxParamW(g_instance, MAKEINTRESOURCEW(IDD_INPUTBOX), HostWindow(), InputBoxProc,
                                         reinterpret_cast<LPARAM>(&state));
  if (result == -1 || result == 0) {
    throw late::Error(static_cast<std::int32_t>(HRESULT_FROM_WIN32(GetLastError())), "The input box cannot be shown.");
  }
  return result == IDOK ? Narrow(state.text) : std::string();
}

void ShowChooser(AddinProcess& process, TForm1& form) {
  LiveObject window;
  ChooserState state{&process, &form};
  DialogBoxParamW(g_instance, MAKEINTRESOURCEW(IDD_FORM1), HostWindow(), ChooserProc, reinterpret_cast<LPARAM>(&state));
  form.FormClose();
}

late::Value DialPicture() { return Picture(IDB_DIAL); }
late::Value DialMask() { return Picture(IDB_DIAL_MASK); }

}  // namespace dorvane::comaddin::win
