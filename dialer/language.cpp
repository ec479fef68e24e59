/*
 * Reads, asks for and stores the program language, treating any value other than German or English
 * as not chosen. At startup `EstablishProgramLanguage` settles it; a later switch is stored and
 * ends the program.
 */
#include "language.h"

#include "multilang.h"

namespace dorvane {

namespace {
bool IsChosen(int language) { return language == kGerman || language == kEnglish; }
}  // namespace

int ReadProgramLanguage(const SettingsStore& store) {
  const int stored = store.ReadInteger(kLanguageSection, kLanguageValue, kLanguageNotChosen);
  return IsChosen(stored) ? stored : kLanguageNotChosen;
}

int TlanguageInitialSelection(int program_language) { return IsChosen(program_language) ? program_language : kGerman; }

// An invalid selection keeps the present language.
int TlanguageConfirmed(int selected_entry, int program_language) {
  return IsChosen(selected_entry) ? selected_entry : program_language;
}

int EstablishProgramLanguage(SettingsStore& store, LanguageChooser& chooser) {
  int language = ReadProgramLanguage(store);
  if (language != kLanguageNotChosen) return language;
  language = chooser.ChooseLanguage(language);
  // Without a valid answer German is used and stored, so the question does not come back at the
  // next start.
  if (!IsChosen(language)) language = kGerman;
  store.WriteInteger(kLanguageSection, kLanguageValue, language);
  return language;
}

bool Sprachewechseln1Click(int& program_language, SettingsStore& store, LanguageSwitchPort& port,
                           TMultiLang& dial_window_words) {
  const int remembered = program_language;
  program_language = port.ChooseLanguage(program_language);
  // Choosing the same language again writes nothing and does not end the program.
  if (program_language == remembered) return false;
  // Stored before `Terminate`, so the next start finds the new language.
  store.WriteInteger(kLanguageSection, kLanguageValue, program_language);
  port.ShowMessage(dial_window_words.GetWord(msg::kPleaseRestart));
  port.Terminate();
  return true;
}

}  // namespace dorvane
