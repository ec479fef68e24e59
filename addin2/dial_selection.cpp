#include "dial_selection.h"

#include "addin_module.h"
#include "sender_resolution.h"
#include "text.h"

namespace dorvane::addin2 {

namespace {

using late::Value;

}  // namespace

bool IsVoiceMailSubject(std::string_view subject) {
  for (char c : {':', '(', ')', '>'}) {
    if (subject.find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool outlook::IsMailLike(long long item_class) {
  return item_class == kAppointment || item_class == kMail || (item_class >= 53 && item_class <= 57);
}

bool OutlookPress::UsableSubjectNumber() const { return CharCount(subject_number) >= 2; }

bool IsExplorer(const late::ObjectPtr& window) {
  try {
    return window && window->Get("Class").ToInteger() == outlook::kExplorer;
  } catch (const std::exception&) {
    return false;
  }
}

Value Getitem(const late::ObjectPtr& explorer_or_inspector) {
  Value result = Value::Of("");
  if (IsExplorer(explorer_or_inspector)) {
    late::ObjectPtr selection;
    try {
      selection = explorer_or_inspector->Get("Selection").ToObject();
    } catch (const std::exception&) {
      selection = nullptr;  // no selection
    }
    if (selection && selection->Get("Count").ToInteger() >= 1) result = selection->Call("Item", {Value::Of(1)});
  } else {
    result = explorer_or_inspector->Get("CurrentItem");
  }
  return result;
}

// ---- module helpers ----

bool SelectionDialer::English() const { return IsEnglish(module_.language()); }

void SelectionDialer::Log(std::string_view text) { module_.addin_log().Add(text); }

void SelectionDialer::ShowInfo(const std::string& text) {
  if (!module_.cut_off()) module_.ports().selection_ui->ShowMessage(text);
}

std::string SelectionDialer::Choose(const NumberChoice& form) {
  if (module_.cut_off()) return {};
  std::string number = module_.ports().selection_ui->ShowChooser(form);
  if (module_.cut_off()) number.clear();  // the host disconnected the add-in meanwhile
  return number;
}

NumberChoice& SelectionDialer::Form() {
  if (!form1_) form1_.emplace();
  return *form1_;
}

void SelectionDialer::ClearList() { Form().memo1.clear(); }

void SelectionDialer::AddEntry(OutlookPress& press, const std::string& line) {
  Form().memo1.push_back(line);
  ++press.count;
}

void SelectionDialer::ShowDialog(OutlookPress& press, const std::string& header) {
  NumberChoice& form = Form();
  if (press.UsableSubjectNumber()) form.memo1.push_back((English() ? "Subject: " : "Betreff: ") + press.subject_number);
  form.item_index = 0;
  form.panel2 = header;
  press.chooser_shown = true;
  module_.ChosenNumber = Choose(form);
}

// ---- the press ----

void SelectionDialer::Press() {
  try {
    const std::optional<Host> host = module_.host();
    if (!host || !module_.host_application()) return;
    switch (*host) {
      case Host::Access: PressAccess(); break;
      case Host::Word: PressWord(); break;
      case Host::Excel: PressExcel(); break;
      case Host::Outlook: PressOutlook(); break;
    }
  } catch (...) {
    // A press that fails ends silently; the log keeps what it wrote.
  }
}

void SelectionDialer::PlainDial(const std::string& number) {
  module_.dialer().Run(DialWithConfirm(module_.ManualDialName(), number));
}

void SelectionDialer::PressAccess() {
  const late::ObjectPtr& app = module_.host_application();
  if (!app->Call("CurrentDb").IsObject()) return;  // no database open
  std::string number;
  try {
    number = app->Get("Screen").ToObject()->Get("ActiveControl").ToObject()->Get("Value").ToText();
  } catch (const std::exception&) {
    number.clear();  // no active control, or it shows nothing
  }
  if (Trim(number).empty()) return;
  PlainDial(number);
}

void SelectionDialer::PressWord() {
  const std::string number = module_.host_application()->Get("Selection").ToObject()->Get("Text").ToText();
  if (number.empty()) return;
  PlainDial(number);
}

void SelectionDialer::PressExcel() {
  // Several cells have no single value: the conversion fails and the press ends.
  const std::string number = module_.host_application()->Get("Selection").ToObject()->Get("Value").ToText();
  if (Trim(number).empty()) return;
  PlainDial(number);
}

void SelectionDialer::PressOutlook() {
  std::string& number = module_.ChosenNumber;
  std::string& name = module_.ChosenName;
  number.clear();
  name.clear();
  if (form1_) form1_->memo1.clear();
  Log(": Outlook Dial pressed");

  const late::ObjectPtr& app = module_.host_application();
  OutlookPress press;
  Value item_value = Value::Of("");
  bool from_explorer = false;
  const Value window = app->Get("ActiveWindow");
  if (window.IsObject()) {
    if (IsExplorer(window.ToObject())) {
      item_value = Getitem(app->Get("ActiveExplorer").ToObject());
      from_explorer = true;
      Log(": Outlook Active Explorer detected");
    } else {
      Log(": Outlook Active Inspector detected");
      item_value = Getitem(app->Get("ActiveInspector").ToObject());
    }
  }
  // The folder counts only for an item of the active explorer: a mail open
  // in its own window is no contact because the explorer shows Contacts.
  late::ObjectPtr folder;
  const Value explorer = app->Get("ActiveExplorer");
  if (explorer.IsObject()) {
    const Value current = explorer.ToObject()->Get("CurrentFolder");
    if (from_explorer && current.IsObject()) folder = current.ToObject();
  }
  const late::ObjectPtr item = item_value.ToObject();  // nothing selected: the press ends
  const long long item_class = item->Get("Class").ToInteger();
  Log(": Current Class - " + std::to_string(item_class));

  if (outlook::IsMailLike(item_class)) {
    press.mail_like = true;
    const std::string subject = item->Get("Subject").ToText();
    std::string sender;
    if (item_class == outlook::kAppointment) {
      sender = item->Get("Organizer").ToText();
      Log(": organizer (without Redemption) - " + sender);
    } else {
      sender = item->Get("sendername").ToText();
      auto guarded = [&item](std::string_view member) {
        try {
          return item->Get(member).ToText();
        } catch (const std::exception&) {
          return std::string();
        }
      };
      const std::string behalf = guarded("SentOnBehalfOfName");
      const std::string to = guarded("to");
      Log(": sendername (without Redemption) - " + sender);
      Log(": subject (without Redemption) - " + subject);
      Log(": sentonbehalfofname (without Redemption) - " + behalf);
      Log(": to (without Redemption) - " + to);
    }
    if (!subject.empty()) {
      if (IsVoiceMailSubject(subject)) {
        // The outside-line code is dropped from voice-mail subjects only.
        const addincore::OutsideLineDrop drop{module_.outside_line_code(), module_.strip_switch()};
        press.subject_number = addincore::SubjectNumber(subject, {drop.akz, false});
        Log(": IPO detected Subject - " + press.subject_number);
        if (addincore::DropOutsideLine(press.subject_number, drop)) {
          Log(": IPO detected Subject after modify - " + press.subject_number);
        }
      } else {
        press.subject_number = onlynumbers2(subject);
        Log(": no IPO detected Subject - " + press.subject_number);
      }
    }
    number = sender;
    name = module_.ManualDialName();
    if (!addincore::SenderIsNumber(sender, addincore::SenderDigits::FirstRun)) {
      name = sender;
      LookUpSender(press, item);
    }
  }

  // The folder's kind only adds to what the item's class says: when it
  // cannot be read, the class decides alone and a number already picked stays.
  std::optional<long long> folder_type;
  if (folder) {
    try {
      folder_type = folder->Get("DefaultItemType").ToInteger();
    } catch (const std::exception&) {
      folder_type.reset();
    }
  }

  if (folder_type == outlook::kContactsFolder || item_class == outlook::kContact) {
    press.contact = true;
    number.clear();
    Form();
    ClearList();
    press.count = 0;
    name = item->Get("fileas").ToText();
    for (const auto& field : ReadContactFields(*item, ContactFields(), English(), ContactLabels::Selected)) {
      AddEntry(press, field.Line());
    }
    if (press.count == 0) {
      if (press.UsableSubjectNumber()) {
        number = press.subject_number;
        name.clear();
      } else {
        ShowInfo(addincore::NoNumberInContactText(English(), name));
        number.clear();
        name.clear();
      }
    } else {
      ShowDialog(press, name + " (Outlook)");
    }
  }

  if (folder_type == outlook::kJournalFolder || item_class == outlook::kJournal) {
    press.journal = true;
    // A user who has chosen in the number-choice dialog of this press keeps
    // that choice: a cancel dials nothing, a pick dials the pick.
    if (!press.chooser_shown) {
      number = JournalNumber(item->Get("Subject").ToText());
      name = module_.ManualDialName();
    }
  }

  FinalStep(press);
}

void SelectionDialer::LookUpSender(OutlookPress& press, const late::ObjectPtr& item) {
  std::string& number = module_.ChosenNumber;
  std::string& name = module_.ChosenName;
  const bool english = English();
  Log(": Trying to resolve name - " + name);
  try {
    // Address book.
    const late::ObjectPtr entry = AddressBookEntry(item);
    press.sender_address = SenderAddress(item);
    press.count = 0;
    ClearList();
    if (entry) {
      ReadAddressEntry(press, entry);
    } else {
      Log(": Mapi not available");
    }
    number.clear();
    if (press.count > 0) {
      Log(": entries found in mapi for " + name);
      ShowDialog(press, name + " (MAPI)");
      return;
    }
    // Directory.
    if (!press.sender_address.empty()) {
      Log(": nothing found in mapi, searching in AD");
      DirectoryStep(press);
      if (press.count > 0) return;
    }
    // Contact folders.
    const late::ObjectPtr contact = FindContact(press.sender_address);
    if (contact) {
      name = contact->Get("fileas").ToText();
      ClearList();
      for (const auto& field : ReadContactFields(*contact, ContactFields(), english, ContactLabels::Resolved)) {
        AddEntry(press, field.Line());
      }
      if (press.count > 0) {
        Log(": " + std::to_string(press.count) + ": entries found in Mavrel OL Folders for " + name);
        ShowDialog(press, name + " (Outlook)");
        return;
      }
      // A: the contact has no telephone value.
      if (press.UsableSubjectNumber()) {
        number = press.subject_number;
        name.clear();
        return;
      }
      ShowInfo(addincore::NoNumberInAddressBookText(english, name, press.sender_address));
      Log(": nothing found in GAL (exit) for " + name);
      number.clear();
      name.clear();
      return;
    }
    // B: no contact; C: with a usable subject number.
    if (press.UsableSubjectNumber()) {
      Log(": using subject to dial - " + press.subject_number);
      number = press.subject_number;
      name.clear();
      return;
    }
    ShowInfo(addincore::NoNumberFoundText(english, name, press.sender_address));
    Log(": nothing found in GAL/Outlook (exit) for " + name);
    number.clear();
    name.clear();
  } catch (const std::exception&) {
    // D: the look-up failed.
    ShowInfo(addincore::NotResolvedText(english, name, press.sender_address));
    Log(": could not be resolved " + name);
    number.clear();
    name.clear();
  }
}

void SelectionDialer::FinalStep(OutlookPress& press) {
  std::string& number = module_.ChosenNumber;
  std::string& name = module_.ChosenName;
  const bool english = English();
  number = std::string(Trim(number));
  if (CharCount(number) < 2) {
    if (press.mail_like && CharCount(number) == 1) ShowInfo(english ? "No number found" : "Keine Nummer gefunden");
    return;
  }
  if (Trim(name).empty()) name = module_.ManualDialName();
  if (!form1_ || form1_->memo1.empty()) {
    // Nothing was offered in this press: the user confirms the number.
    NumberChoice& form = Form();
    form.memo1 = {(english ? "Subject: " : "Betreff: ") + number};
    form.item_index = 0;
    form.panel2 = name + (english ? " (Subject)" : " (Betreff)");
    number = Choose(form);
  }
  if (number.empty()) return;  // cancelled

  DialerSequence first = {DialerStep::Put("dialname", name)};
  for (bool on : {press.mail_like, press.contact, press.journal}) {
    if (on) first.push_back(DialerStep::Confirm());
  }
  first.push_back(DialerStep::Put("dialnumber", number));
  first.push_back(DialerStep::Call("makecall"));
  const DialerSequence repeat = {DialerStep::Put("dialname", name), DialerStep::Put("dialnumber", number),
                                 DialerStep::Call("makecall")};
  module_.dialer().Run(first, repeat);
}

}  // namespace dorvane::addin2
