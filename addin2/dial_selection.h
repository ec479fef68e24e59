// The Dial command: takes a telephone number from what the user selected in
// the Office host (Access control, Word text, Excel cell, Outlook item), lets
// the user pick one of a person's numbers where several are known, and has
// the main program dial it. For a mail-like Outlook item whose sender is no
// number, the sender is looked up in the address book (CDO), the directory
// (ADSI through ADO) and the Outlook contact folders (sender_resolution.cpp).
// Portable: everything goes through the late-bound layer and the ports.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "late_bound.h"
#include "numbers.h"
#include "outlook_lookup.h"
#include "settings_store.h"

namespace dorvane::addin2 {

class TAddInModule;

// ---- text helpers ----

// One rule in both add-ins.
using addincore::JournalNumber;
using addincore::onlynumbers;
using addincore::onlynumbers2;
// The subject of a voice-mail message: it holds ":", "(", ")" and ">".
bool IsVoiceMailSubject(std::string_view subject);

// ---- the number-choice dialog TForm1, as the command fills it ----

struct NumberChoice {
  std::vector<std::string> memo1;  // label + number
  int item_index = -1;
  std::string panel2;  // the header
};

// What the command shows; the glue draws it.
class SelectionUi {
 public:
  virtual ~SelectionUi() = default;
  // The number-choice dialog, modal: the number the user picked (as the
  // dialog's choose action gives it), empty when the user cancelled.
  virtual std::string ShowChooser(const NumberChoice& choice) = 0;
  // showinfo(text, false): the Info dialog without "Show log", modal.
  virtual void ShowMessage(const std::string& text) = 0;
};

using addincore::FoldersKeyOpener;

// Outlook's numbers.
namespace outlook {
inline constexpr long long kAppointment = 26;
inline constexpr long long kMail = 43;
inline constexpr long long kContact = 40;
inline constexpr long long kJournal = 42;
inline constexpr long long kExplorer = 34;  // an explorer window's Class
inline constexpr long long kContactsFolder = 2;
inline constexpr long long kJournalFolder = 4;
bool IsMailLike(long long item_class);
}  // namespace outlook

// The password marker: the enciphering tool puts it before the password.
// Read from "LDAP"/"password_marker" with this built-in value as default.
inline constexpr std::string_view kPasswordMarkerName = "password_marker";
inline constexpr std::string_view kBuiltInPasswordMarker = "DvPw#1";
// "LDAP"/"Suchbasis" default: the users' container of a placeholder domain.
inline constexpr std::string_view kPlaceholderSearchBase = "LDAP://CN=Users,DC=example,DC=com";

// Getitem: the first selected item of an explorer, or an inspector's current
// item; empty text when there is none.
late::Value Getitem(const late::ObjectPtr& explorer_or_inspector);
// Whether an Outlook window object is an explorer (its Class is olExplorer).
bool IsExplorer(const late::ObjectPtr& window);

// Values of one Outlook press.
struct OutlookPress {
  std::string subject_number;
  std::string sender_address;
  int count = 0;  // entries in the dialog's list
  bool mail_like = false;
  bool contact = false;
  bool journal = false;
  bool chooser_shown = false;  // the user chose (or cancelled) in the dialog
  // A subject number of at least two characters.
  bool UsableSubjectNumber() const;
};

class SelectionDialer {
 public:
  explicit SelectionDialer(TAddInModule& module) : module_(module) {}

  // adxRibbonTab1Controls0Controls0Click: lets no failure escape.
  void Press();

  // Module-level state that outlives a press.
  late::ObjectPtr CdoSession;
  const std::optional<NumberChoice>& Form1() const { return form1_; }

 private:
  void PressAccess();
  void PressWord();
  void PressExcel();
  void PlainDial(const std::string& number);
  void PressOutlook();
  void LookUpSender(OutlookPress& press, const late::ObjectPtr& item);
  void FinalStep(OutlookPress& press);

  // Steps of the sender look-up (sender_resolution.cpp).
  late::ObjectPtr AddressBookEntry(const late::ObjectPtr& item);
  std::string SenderAddress(const late::ObjectPtr& item);
  void ReadAddressEntry(OutlookPress& press, const late::ObjectPtr& entry);
  void DirectoryStep(OutlookPress& press);
  std::string SearchBase();
  late::ObjectPtr FindContact(const std::string& address);

  // The dialog: created on first use, its list emptied, filled, shown.
  NumberChoice& Form();
  void ClearList();
  void AddEntry(OutlookPress& press, const std::string& line);
  void ShowDialog(OutlookPress& press, const std::string& header);
  void ShowInfo(const std::string& text);
  // The chooser's pick; empty when cancelled or when the host disconnected
  // the add-in.
  std::string Choose(const NumberChoice& form);
  void Log(std::string_view text);
  bool English() const;

  TAddInModule& module_;
  std::optional<NumberChoice> form1_;
};

}  // namespace dorvane::addin2
