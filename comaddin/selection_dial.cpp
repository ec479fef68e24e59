// The Dial command: the number in what the user selected (Word's selected
// text through the clipboard, Excel's cell, Outlook's mail, contact or
// journal entry), a choice where a person has several numbers, and the call
// through the main program. The bar's Dial button serves all three hosts;
// the Outlook context menu's dial entry takes the Outlook steps only.
#include <span>

#include "addin_object.h"
#include "numbers.h"
#include "outlook_lookup.h"
#include "text.h"

namespace dorvane::comaddin {

namespace {

using late::ObjectPtr;
using late::Value;

// Outlook's default item types of a folder.
constexpr long long kMailFolder = 0;
constexpr long long kContactFolder = 2;
constexpr long long kJournalFolder = 4;

constexpr std::string_view kSecurityWrapper = "qzredemption.SafeMailItem";

bool Contains(std::string_view name, std::string_view part) { return AsciiLower(name).find(part) != std::string::npos; }

std::span<const addincore::ContactField> ContactTable() {
  return std::span(addincore::ContactFields()).first(addincore::kContactFieldsWithoutPager);
}

std::span<const addincore::AddressBookField> AddressEntryTable() {
  return std::span(addincore::AddressBookFields()).first(addincore::kAddressBookFieldsWithoutPager);
}

// One click's run of the Dial command.
class SelectionDial {
 public:
  SelectionDial(AddinProcess& process, std::shared_ptr<HostConnection> connection, ObjectPtr application)
      : p_(process), connection_(std::move(connection)), app_(std::move(application)) {}

  void Word();
  void Excel();
  void Outlook();

 private:
  std::string ManualDialName() const { return std::string(addincore::ManualDialName(p_.english())); }
  // Dials a number under the manual-dial name, ChosenNumber and ChosenName
  // untouched.
  void DialPlain(const std::string& number);
  void MailSteps(const ObjectPtr& explorer, const ObjectPtr& wrapper);
  void ResolveSender(const ObjectPtr& item, const ObjectPtr& wrapper, const std::string& subject_number);
  void ContactSteps(const ObjectPtr& explorer);
  void JournalSteps(const ObjectPtr& explorer);
  void FinalDial();
  // Form1 with an empty list.
  TForm1& EmptyChooser();
  void ShowChooser(TForm1& form);
  void Tell(const std::string& text) { p_.ports.ui->ShowMessage(text); }

  AddinProcess& p_;
  std::shared_ptr<HostConnection> connection_;  // kept for the click
  ObjectPtr app_;
};

ObjectPtr SelectedItem(const ObjectPtr& explorer) {
  return explorer->Get("Selection").ToObject()->Call("Item", {Value::Of(1)}).ToObject();
}

void SelectionDial::DialPlain(const std::string& number) {
  connection_->dialer.Run(addincore::DialWithoutConfirm(ManualDialName(), number));
}

void SelectionDial::Word() {
  // The selection goes to the clipboard, and stays there.
  app_->Get("Selection").ToObject()->Call("copy");
  if (!p_.ports.clipboard_text) return;
  const std::optional<std::string> text = p_.ports.clipboard_text();
  if (!text || text->empty()) return;
  DialPlain(*text);
}

void SelectionDial::Excel() {
  // Several cells have no single value: the conversion fails and the click ends.
  const std::string text = app_->Get("Selection").ToObject()->Get("Value").ToText();
  if (Trim(text).empty()) return;
  DialPlain(text);
}

TForm1& SelectionDial::EmptyChooser() {
  TForm1& form = p_.EnsureForm1();
  form.memo1.clear();
  return form;
}

void SelectionDial::ShowChooser(TForm1& form) {
  form.ItemIndex = 0;
  form.Panel2 = p_.ChosenName;
  if (p_.ports.show_chooser) p_.ports.show_chooser(form);
}

void SelectionDial::Outlook() {
  p_.ChosenNumber.clear();
  p_.ChosenName.clear();
  // A new wrapper each click; without it installed the address book serves.
  ObjectPtr wrapper;
  try {
    wrapper = connection_->gated_binder->Create(kSecurityWrapper);
  } catch (const std::exception&) {
    wrapper.reset();
  }
  const ObjectPtr explorer = app_->Call("ActiveExplorer").ToObject();
  const ObjectPtr folder = explorer->Get("CurrentFolder").ToObject();
  if (folder->Get("DefaultItemType").ToInteger() == kMailFolder) MailSteps(explorer, wrapper);
  if (folder->Get("DefaultItemType").ToInteger() == kContactFolder) ContactSteps(explorer);
  if (folder->Get("DefaultItemType").ToInteger() == kJournalFolder) JournalSteps(explorer);
  FinalDial();
}

void SelectionDial::MailSteps(const ObjectPtr& explorer, const ObjectPtr& wrapper) {
  const ObjectPtr item = SelectedItem(explorer);
  std::string sender;
  std::string subject;
  if (wrapper) {
    wrapper->Put("Item", Value::Of(item));
    sender = wrapper->Get("sendername").ToText();
    subject = wrapper->Get("Subject").ToText();
  } else {
    sender = item->Get("sendername").ToText();
    subject = item->Get("Subject").ToText();
  }
  const std::string subject_number =
      subject.empty() ? std::string()
                      : addincore::SubjectNumber(subject, {p_.values.outside_line_code, p_.values.strip_switch});
  p_.ChosenNumber = sender;
  p_.ChosenName = ManualDialName();
  // A sender name that is a number itself is dialled as it stands.
  if (addincore::SenderIsNumber(sender, addincore::SenderDigits::All)) return;
  p_.ChosenName = sender;
  ResolveSender(item, wrapper, subject_number);
}

void SelectionDial::ResolveSender(const ObjectPtr& item, const ObjectPtr& wrapper, const std::string& subject_number) {
  const bool english = p_.english();
  std::string address;  // as far as it was read
  try {
    ObjectPtr entry;
    if (wrapper) {
      entry = wrapper->Get("Sender").ToObject();
      address = entry->Get("Address").ToText();
    } else {
      const ObjectPtr& session = addincore::LoggedOnCdoSession(*connection_->gated_binder, p_.CdoSession);
      const ObjectPtr message = session->Call("GetMessage", {item->Get("EntryID")}).ToObject();
      const Value sender_id =
          message->Get("Fields", {Value::Of(addincore::kSenderEntryIdTag)}).ToObject()->Get("Value");
      entry = session->Call("GetAddressEntry", {sender_id}).ToObject();
      address = message->Get("Fields", {Value::Of(addincore::kSenderEmailAddressTag)}).ToObject()->Get("Value").ToText();
    }
    address = std::string(Trim(address));

    TForm1& form = EmptyChooser();
    for (const addincore::LabelledValue& field : addincore::ReadAddressEntryFields(*entry, AddressEntryTable(), english))
      form.memo1.push_back(field.Line());
    p_.ChosenNumber.clear();
    if (!form.memo1.empty()) {
      ShowChooser(form);
      return;
    }

    const ObjectPtr contact = addincore::FindContact(*app_, p_.ports.open_folders_key, address);
    if (contact) {
      p_.ChosenName = contact->Get("fileas").ToText();
      TForm1& list = EmptyChooser();
      for (const addincore::LabelledValue& field :
           addincore::ReadContactFields(*contact, ContactTable(), english, addincore::ContactLabels::Resolved))
        list.memo1.push_back(field.Line());
      if (!list.memo1.empty()) {
        ShowChooser(list);
        return;
      }
    }
    if (!subject_number.empty()) {
      p_.ChosenNumber = subject_number;
      p_.ChosenName.clear();
      return;
    }
    Tell(contact ? addincore::NoNumberInAddressBookText(english, p_.ChosenName, address)
                 : addincore::NoNumberFoundText(english, p_.ChosenName, address));
    p_.ChosenNumber.clear();
    p_.ChosenName.clear();
  } catch (const std::exception&) {
    Tell(addincore::NotResolvedText(english, p_.ChosenName, address));
    p_.ChosenNumber.clear();
    p_.ChosenName.clear();
  }
}

void SelectionDial::ContactSteps(const ObjectPtr& explorer) {
  p_.ChosenNumber.clear();
  const ObjectPtr item = SelectedItem(explorer);
  TForm1& form = EmptyChooser();
  p_.ChosenName = item->Get("fileas").ToText();
  std::string only_value;
  for (const addincore::LabelledValue& field :
       addincore::ReadContactFields(*item, ContactTable(), p_.english(), addincore::ContactLabels::Selected)) {
    only_value = field.value;
    form.memo1.push_back(field.Line());
  }
  if (form.memo1.empty()) {
    Tell(addincore::NoNumberInContactText(p_.english(), p_.ChosenName));
    p_.ChosenNumber.clear();
    p_.ChosenName.clear();
  } else if (form.memo1.size() == 1) {
    p_.ChosenNumber = only_value;  // one number: dialled at once
  } else {
    ShowChooser(form);
  }
}

void SelectionDial::JournalSteps(const ObjectPtr& explorer) {
  const ObjectPtr item = SelectedItem(explorer);
  p_.ChosenNumber = addincore::JournalNumber(item->Get("Subject").ToText());
  p_.ChosenName = ManualDialName();
}

void SelectionDial::FinalDial() {
  if (p_.ChosenNumber.empty()) return;
  if (Trim(p_.ChosenName).empty()) p_.ChosenName = ManualDialName();
  connection_->dialer.Run(addincore::DialWithoutConfirm(p_.ChosenName, p_.ChosenNumber));
}

// Both entry points: the host by its name, then its steps. No failure leaves.
void DialFromSelection(AddinProcess& process, bool bar_button) {
  const std::shared_ptr<HostConnection> connection = process.connection;
  const ObjectPtr application = process.host_application;
  if (!connection || !application) return;
  try {
    SelectionDial dial(process, connection, application);
    const std::string name = application->Get("Name").ToText();
    if (Contains(name, "outlook")) {
      dial.Outlook();
    } else if (bar_button && Contains(name, "word")) {
      dial.Word();
    } else if (bar_button && Contains(name, "excel")) {
      dial.Excel();
    }
  } catch (...) {
    // No selection, no explorer, a member the item lacks, a failed dial:
    // the click ends without a word.
  }
}

}  // namespace

void T::CommandBarButtonClick(const ObjectPtr&, bool&) { DialFromSelection(process_, true); }

void AddinProcess::CommandBarButtonClick7(const ObjectPtr&, bool&) { DialFromSelection(*this, false); }

}  // namespace dorvane::comaddin
