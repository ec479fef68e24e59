// TForm1, the number chooser: a list of lines "label: number" from which the
// user picks one; its Dial button hands the number on. The Windows glue
// shows it as a modal dialog and calls the handlers; this is its state and
// its rules. Portable.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dorvane::comaddin {

// The number of a chooser line: what follows its first ":" and the one
// character after it ("Mobil: 555 1234" gives "555 1234"), untrimmed.
std::string NumberOfLine(std::string_view line);

class TForm1 {
 public:
  // ChosenNumber is the add-in's, which the Dial button sets.
  explicit TForm1(std::string& ChosenNumber) : chosen_number_(ChosenNumber) {}

  // The form's texts: German as designed, English once shown in English.
  std::string Caption = "Welche Nr?";
  std::string Button1Caption = "Abbrechen";
  std::string Button2Caption = "Wählen";
  std::vector<std::string> memo1;  // the lines
  int ItemIndex = -1;              // the selected line, -1 for none
  std::string Panel2;              // the person's name
  bool Visible = false;

  // Captions for the language (non-zero: English).
  void FormShow(int language);
  // Dial (and a double click on a line): the selected line's number becomes
  // ChosenNumber and the form closes; without a selected line nothing happens.
  void Button21Click();
  // Cancel: the form closes, ChosenNumber stays.
  void Button11Click() { FormClose(); }
  // Closing hides the form; it stays for the next choice.
  void FormClose() { Visible = false; }

 private:
  std::string& chosen_number_;
};

}  // namespace dorvane::comaddin
