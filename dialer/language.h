// The program's language (0 German, 1 English): asked once at the first start
// with the chooser `Tlanguage`, stored as "Program" "language", and changed
// from the dial window's menu, which stores the new value and ends the program
// so that the next start speaks the new language.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "settings_store.h"

namespace dorvane {

class TMultiLang;

inline constexpr int kGerman = 0;
inline constexpr int kEnglish = 1;
inline constexpr int kLanguageNotChosen = -1;

inline constexpr std::string_view kLanguageSection = "Program";
inline constexpr std::string_view kLanguageValue = "language";

// The message ids the program looks up in the dial window's word list.
namespace msg {
inline constexpr std::string_view kPleaseRestart = "@please_restart";
inline constexpr std::string_view kAreaCode = "@area_code";
inline constexpr std::string_view kNewDriver = "@new_driver";
inline constexpr std::string_view kDialing = "@dialing";
inline constexpr std::string_view kConnected = "@connected";
inline constexpr std::string_view kCallback = "@callback";
inline constexpr std::string_view kConference = "@conference";
inline constexpr std::string_view kBusy = "@busy";
inline constexpr std::string_view kDisconn = "@disconn";
inline constexpr std::string_view kDialtone = "@dialtone";
inline constexpr std::string_view kDialtone2 = "@dialtone2";
inline constexpr std::string_view kFree = "@free";
inline constexpr std::string_view kOffering = "@offering";
inline constexpr std::string_view kClipboard = "@clipboard";
inline constexpr std::string_view kNoNumber = "@no_number";
inline constexpr std::string_view kCallFile = "@call_file";
inline constexpr std::string_view kDial = "@dial";
inline constexpr std::string_view kFi = "@fi";
inline constexpr std::string_view kFirstStart = "@first_start";
}  // namespace msg

inline constexpr std::array<std::string_view, 19> kProgramMessageIds = {
    msg::kPleaseRestart, msg::kAreaCode,  msg::kNewDriver, msg::kDialing,   msg::kConnected,
    msg::kCallback,      msg::kConference, msg::kBusy,     msg::kDisconn,   msg::kDialtone,
    msg::kDialtone2,     msg::kFree,      msg::kOffering,  msg::kClipboard, msg::kNoNumber,
    msg::kCallFile,      msg::kDial,      msg::kFi,        msg::kFirstStart};

// The stored language. Only 0 and 1 count as chosen: an absent value, -1, any
// other number or a text that is no number gives kLanguageNotChosen.
int ReadProgramLanguage(const SettingsStore& store);

// ---- the chooser `Tlanguage` -----------------------------------------------------

// Its fixed texts: it shows both languages at once and has no word list.
inline constexpr std::string_view kTlanguageCaption = "Sprache wählen / Choose language";
inline constexpr std::array<std::string_view, 2> kTlanguageEntries = {"Deutsch", "English"};
inline constexpr std::string_view kTlanguageOk = "OK";
inline constexpr std::string_view kTlanguageCancel = "Cancel";

// `FormShow`: the entry to select for the program's language ("Deutsch" when
// none has been chosen).
int TlanguageInitialSelection(int program_language);
// `Button1Click`: the language becomes the selected entry's position (an
// invalid selection leaves it as it was). `Button2Click` (and closing the
// dialog any other way) leaves it unchanged.
int TlanguageConfirmed(int selected_entry, int program_language);

// Shows the chooser modally; returns the program's language afterwards.
class LanguageChooser {
 public:
  virtual ~LanguageChooser() = default;
  virtual int ChooseLanguage(int program_language) = 0;
};

// ---- first start -------------------------------------------------------------------

// Reads the stored language; when none is chosen, asks with the chooser
// (dismissed: German) and stores the answer. Returns the program's language.
int EstablishProgramLanguage(SettingsStore& store, LanguageChooser& chooser);

// ---- "Change language" --------------------------------------------------------------

class LanguageSwitchPort : public LanguageChooser {
 public:
  // The dial window's message box: no icon, one OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  // Ends the program the normal way, so that its shutdown runs.
  virtual void Terminate() = 0;
};

// `Sprachewechseln1Click`: asks for the language; a different one is stored,
// "@please_restart" is shown in the language still active and the program
// ends. Returns true when the program is ending.
bool Sprachewechseln1Click(int& program_language, SettingsStore& store, LanguageSwitchPort& port,
                           TMultiLang& dial_window_words);

}  // namespace dorvane
