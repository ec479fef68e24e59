/*
 * Checks how the program language is read from the settings store, asked for on a first start and
 * changed later. Most cases pair a store kept in memory with a scripted chooser, call one
 * function, and compare the language, the stored text and what the chooser recorded. The chooser's
 * answer has to be set before that call, because the function shows the chooser itself and acts on
 * the result at once.
 */
#include "language.h"

#include <gtest/gtest.h>

#include "multilang.h"

namespace dorvane {
namespace {

// The chooser and the message box of the dial window, scripted.
class FakeLanguageUi : public LanguageSwitchPort {
 public:
  // Cancel hands back the language passed in, so the caller cannot tell it from confirming the
  // current one. On a first start that value is kLanguageNotChosen, which the caller has to turn
  // into a real language.
  int ChooseLanguage(int program_language) override {
    ++shown;
    shown_with = program_language;
    return answer ? *answer : program_language;  // nullopt: Cancel
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void Terminate() override { ++terminated; }

  std::optional<int> answer;
  int shown = 0;
  int shown_with = -99;
  std::vector<std::string> messages;
  int terminated = 0;
};

struct StoredCase {
  std::optional<const char*> stored;
  int read_as;
};

TEST(LanguageTest, OnlyZeroAndOneCountAsChosen) {
  const StoredCase table[] = {
      {std::nullopt, kLanguageNotChosen}, {"0", kGerman}, {"1", kEnglish}, {"-1", kLanguageNotChosen},
      {"2", kLanguageNotChosen},          {"english", kLanguageNotChosen}, {"", kLanguageNotChosen},
  };
  for (const StoredCase& c : table) {
    // A fresh backend for each row, so the "absent" row really finds no entry.
    MemorySettingsBackend backend;
    SettingsStore store(backend);
    if (c.stored) store.WriteText("Program", "language", *c.stored);
    EXPECT_EQ(ReadProgramLanguage(store), c.read_as) << (c.stored ? *c.stored : "absent");
  }
}

struct FirstStartCase {
  std::optional<const char*> stored;
  std::optional<int> answer;  // nullopt: the chooser is cancelled
  bool asks;
  int language;
};

TEST(LanguageTest, FirstStartAsksOnlyWhenNoLanguageIsChosen) {
  const FirstStartCase table[] = {
      {std::nullopt, std::nullopt, true, kGerman},  // dismissed: German
      {std::nullopt, kEnglish, true, kEnglish},
      {std::nullopt, kGerman, true, kGerman},
      {"-1", kEnglish, true, kEnglish},
      {"2", std::nullopt, true, kGerman},
      {"garbage", kEnglish, true, kEnglish},
      {"1", kGerman, false, kEnglish},
      {"0", kEnglish, false, kGerman},
  };
  for (const FirstStartCase& c : table) {
    SCOPED_TRACE(c.stored ? *c.stored : "absent");
    MemorySettingsBackend backend;
    SettingsStore store(backend);
    // Written with different capitals than the read below uses, so the row also depends on section
    // and key names matching regardless of case.
    if (c.stored) store.WriteText("program", "LANGUAGE", *c.stored);
    FakeLanguageUi ui;
    ui.answer = c.answer;
    EXPECT_EQ(EstablishProgramLanguage(store, ui), c.language);
    EXPECT_EQ(ui.shown, c.asks ? 1 : 0);
    if (c.asks) {
      EXPECT_EQ(ui.shown_with, kLanguageNotChosen);
    }
    // The result is stored even after a cancel and replaces unusable text such as "garbage", so
    // the next start finds a valid choice and does not ask again.
    EXPECT_EQ(store.ReadText("Program", "language", "absent"), std::to_string(c.language));
  }
}

// The list position equals the language number, so selection and language convert directly.
// Confirming with nothing selected keeps the language passed in.
TEST(LanguageTest, ChooserSelectsTheProgramLanguageOrDeutsch) {
  EXPECT_EQ(TlanguageInitialSelection(kLanguageNotChosen), 0);
  EXPECT_EQ(TlanguageInitialSelection(kGerman), 0);
  EXPECT_EQ(TlanguageInitialSelection(kEnglish), 1);
  EXPECT_EQ(TlanguageConfirmed(1, kLanguageNotChosen), kEnglish);
  EXPECT_EQ(TlanguageConfirmed(0, kEnglish), kGerman);
  EXPECT_EQ(TlanguageConfirmed(-1, kEnglish), kEnglish);  // nothing selected
  EXPECT_EQ(kTlanguageEntries[kGerman], "Deutsch");
  EXPECT_EQ(kTlanguageEntries[kEnglish], "English");
}

class ChangeLanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A key followed by its German and its English text, the order in which the active language
    // picks one.
    words.Words = {"@please_restart", "Bitte Dorvane neu starten", "Please restart Dorvane"};
    store.WriteInteger("Program", "language", kGerman);
  }
  MemorySettingsBackend backend;
  SettingsStore store{backend};
  TMultiLang words;
  FakeLanguageUi ui;
};

TEST_F(ChangeLanguageTest, OtherLanguageIsStoredAnnouncedInTheOldOneAndEndsTheProgram) {
  int language = kGerman;
  // The active language stays German through the change, so the restart message appears in the
  // language the user has been reading.
  words.SetActiveLanguage(language);
  ui.answer = kEnglish;
  EXPECT_TRUE(Sprachewechseln1Click(language, store, ui, words));
  EXPECT_EQ(language, kEnglish);
  EXPECT_EQ(store.ReadText("Program", "language", ""), "1");
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Bitte Dorvane neu starten"});
  EXPECT_EQ(ui.terminated, 1);
}

// Both answers reach the function as the current language, so it returns false without storing,
// announcing or ending anything. The chooser still opens once for each answer, which gives the
// count of 2.
TEST_F(ChangeLanguageTest, SameLanguageOrCancelDoesNothing) {
  for (std::optional<int> answer : {std::optional<int>(kGerman), std::optional<int>()}) {
    int language = kGerman;
    ui.answer = answer;
    EXPECT_FALSE(Sprachewechseln1Click(language, store, ui, words));
    EXPECT_EQ(language, kGerman);
  }
  EXPECT_EQ(ui.shown, 2);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(ui.terminated, 0);
  EXPECT_EQ(store.ReadText("Program", "language", ""), "0");
}

}  // namespace
}  // namespace dorvane
