// The number chooser: its line rule and what its buttons do.
#include "number_chooser.h"

#include <gtest/gtest.h>

namespace dorvane::comaddin {
namespace {

TEST(NumberOfLineTest, TakesWhatFollowsTheFirstColonAndOneCharacter) {
  const std::pair<const char*, const char*> cases[] = {
      {"Mobil: 555 1234", "555 1234"},
      {"Haupt Nr.: 555 1234", "555 1234"},
      {"Office: +49 (711) 12:34", "+49 (711) 12:34"},  // only the first colon counts
      {"Privat:  0711 ", " 0711 "},                     // untrimmed
      {"Auto:x555", "555"},                             // the one character after ":" whatever it is
      {"Leer: ", ""},
      {"Leer:", ""},
      {"", ""},
  };
  for (const auto& [line, number] : cases) EXPECT_EQ(NumberOfLine(line), number) << line;
}

TEST(TForm1Test, DialTakesTheSelectedLineCancelKeepsTheNumber) {
  std::string chosen = "before";
  TForm1 form(chosen);
  form.memo1 = {"Geschäft: 0711 1", "Mobil: 0171 2"};
  form.FormShow(0);
  EXPECT_EQ(form.Caption, "Welche Nr?");
  EXPECT_EQ(form.Button2Caption, "Wählen");

  form.ItemIndex = -1;  // no line selected: nothing happens, the form stays
  form.Button21Click();
  EXPECT_EQ(chosen, "before");
  EXPECT_TRUE(form.Visible);

  form.Button11Click();
  EXPECT_EQ(chosen, "before");
  EXPECT_FALSE(form.Visible);

  form.FormShow(1);
  EXPECT_EQ(form.Caption, "Which no.?");
  EXPECT_EQ(form.Button1Caption, "Cancel");
  EXPECT_EQ(form.Button2Caption, "Dial");
  form.ItemIndex = 1;
  form.Button21Click();
  EXPECT_EQ(chosen, "0171 2");
  EXPECT_FALSE(form.Visible);
}

}  // namespace
}  // namespace dorvane::comaddin
