// The small chooser `Tlanguage`: German or English, asked at the first start
// and from the dial window's "Change language". It shows both languages at
// once and has no word list.
#pragma once

#include <windows.h>

#include "../language.h"

namespace dorvane::win {

// Control ids: `ComboBox1`; `Button1` is IDOK, `Button2` IDCANCEL.
inline constexpr int kLanguageComboId = 1001;

// Shows `Tlanguage` modally, centred on the screen, owned by `owner` (may be
// null). Returns the program's language afterwards: the chosen entry on OK,
// `program_language` unchanged on Cancel or when the dialog is dismissed.
int ShowLanguageDialog(HWND owner, int program_language);

// The chooser port over the dialog.
class DialogLanguageChooser : public LanguageChooser {
 public:
  explicit DialogLanguageChooser(HWND owner) : owner_(owner) {}
  int ChooseLanguage(int program_language) override { return ShowLanguageDialog(owner_, program_language); }

 private:
  HWND owner_;
};

}  // namespace dorvane::win
