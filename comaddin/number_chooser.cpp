#include "number_chooser.h"

#include "connection_settings.h"

namespace dorvane::comaddin {

std::string NumberOfLine(std::string_view line) {
  // Counted from 1 as the form's own code counts: from the colon's position
  // plus 2 to the end (position 0, no colon, starts at the second character).
  const std::size_t colon = line.find(':');
  const std::size_t position = colon == std::string_view::npos ? 0 : colon + 1;
  const std::size_t start = position + 1;  // 0-based index of position + 2
  return start < line.size() ? std::string(line.substr(start)) : std::string();
}

void TForm1::FormShow(int language) {
  if (addincore::IsEnglish(language)) {
    Caption = "Which no.?";
    Button1Caption = "Cancel";
    Button2Caption = "Dial";
  }
  Visible = true;
}

void TForm1::Button21Click() {
  if (ItemIndex < 0 || static_cast<std::size_t>(ItemIndex) >= memo1.size()) return;
  chosen_number_ = NumberOfLine(memo1[static_cast<std::size_t>(ItemIndex)]);
  FormClose();
}

}  // namespace dorvane::comaddin
