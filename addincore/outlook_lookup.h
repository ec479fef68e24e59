// The look-ups of a mail's sender that both Office add-ins share: the
// contact search over the default and the extra Outlook contact folders,
// the telephone fields of a contact and of an address-book entry with their
// labels, the CDO session, and the messages that tell the user what was not
// found. Portable: everything goes through the late-bound layer.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "late_bound.h"
#include "settings_store.h"

namespace dorvane::addincore {

// ---- the contact search ----

// The extra contact folders key ("software\cti\mavrel" of the user), opened
// (and created when missing); throws when it cannot be opened.
using FoldersKeyOpener = std::function<std::shared_ptr<SettingsBackend>()>;
inline constexpr long long kDefaultContactsFolder = 10;  // olFolderContacts
// Passes over extra folders stop at this index whatever "folder_count" says:
// a huge count must not keep Outlook busy for hours.
inline constexpr int kMaxExtraFolder = 999;

// An Outlook Find filter: [property] = "address", double quotes doubled.
std::string OutlookFilter(std::string_view property, std::string_view address);
// The first item of the folder that one of the three address filters finds
// and whose "fileas" can be read; null when there is none. Each filter fails
// by itself.
late::ObjectPtr FindInFolder(late::Object& folder, const std::string& address);
// The contact of an e-mail address: the default contacts folder of the
// application's "MAPI" namespace, then the extra folders 0 up to and
// including "folder_count" (section "Outlook"); a pass that fails goes on
// with the next folder. An empty address finds no one: no filter is run, as
// [Email1Address] = "" would match a contact without an address. Throws
// when the namespace, its default folder or the key cannot be had.
late::ObjectPtr FindContact(late::Object& application, const FoldersKeyOpener& open_key, const std::string& address);

// ---- telephone fields with their labels ----

struct LabelledValue {
  std::string label;
  std::string value;
  std::string Line() const { return label + value; }
};

// The address book's telephone fields (MAPI property tags of text values).
struct AddressBookField {
  long long tag;
  std::string_view label_en;
  std::string_view label_de;
};
// Six fields, then the pager; the command-bar add-in reads the six.
const std::array<AddressBookField, 7>& AddressBookFields();
inline constexpr std::size_t kAddressBookFieldsWithoutPager = 6;
inline constexpr long long kSenderEntryIdTag = 0x0C190102;       // PR_SENDER_ENTRYID
inline constexpr long long kSenderEmailAddressTag = 0x0C1F001E;  // PR_SENDER_EMAIL_ADDRESS

// A field of an address entry by its tag as text: CDO hands out a field
// object (its Value), other libraries the value itself.
std::string AddressEntryField(late::Object& entry, long long tag);
// label + value for every field that is not empty, in table order; a field
// that cannot be read is left out.
std::vector<LabelledValue> ReadAddressEntryFields(late::Object& entry, std::span<const AddressBookField> fields,
                                                  bool english);

// A contact's telephone fields: a contact found for a sender (Resolved) and
// one the user selected (Selected) differ in three German labels.
enum class ContactLabels { Resolved, Selected };
struct ContactField {
  std::string_view property;
  std::string_view label_en;
  std::string_view label_de_resolved;
  std::string_view label_de_selected;
};
// Eleven fields, then the pager; the command-bar add-in reads the eleven.
const std::array<ContactField, 12>& ContactFields();
inline constexpr std::size_t kContactFieldsWithoutPager = 11;
std::string_view LabelOf(const ContactField& field, bool english, ContactLabels labels);
// label + value for every field that is not empty, in table order. Any
// failing read fails the whole read (late::Error).
std::vector<LabelledValue> ReadContactFields(late::Object& contact, std::span<const ContactField> fields,
                                             bool english, ContactLabels labels);

// ---- the address book ----

// The CDO session, joined to the running Outlook profile: made from
// "MAPI.Session" and logged on when `session` is empty. It is kept only
// once logged on, so a failed logon is tried again the next time; the
// failure is thrown.
const late::ObjectPtr& LoggedOnCdoSession(late::Binder& binder, late::ObjectPtr& session);

// ---- what the user is told ----

// A contact was found by address but holds no number.
std::string NoNumberInAddressBookText(bool english, std::string_view name, std::string_view address);
// No contact was found.
std::string NoNumberFoundText(bool english, std::string_view name, std::string_view address);
// The look-up of the sender failed.
std::string NotResolvedText(bool english, std::string_view name, std::string_view address);
// A selected contact holds no number.
std::string NoNumberInContactText(bool english, std::string_view name);

}  // namespace dorvane::addincore
