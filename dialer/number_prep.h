// Dial-number preparation: how a raw text (typed, pasted, poked, read from
// the call file, handed over by an automation client or a make-call request)
// becomes the string of dial characters that goes to lineMakeCall.
//
//   PrepareDialNumber = CleanNumber (unless it begins with "+")
//                     -> ConvertPlusNumber (a "+" number) or the outside-line rule
//                     -> ApplyLcr -> StripOwnPbx
//
// Portable: the address translation goes through the TelephoneLine port.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dial_settings.h"
#include "telephone_line.h"

namespace dorvane {

class TMainform;

// Which outside-line rule an entry path applies to a number without "+".
enum class OutsideLineRule {
  kStandard,  // dial button, Enter, clipboard button, makecall, dial hotkey
  kCallFile,  // the call file
  kDde,       // DDE poke and execute
  kRequest,   // assisted-telephony make-call requests
  kPreview,   // the hints of the dial and clipboard buttons
};

// "0"-"9", "*" and "#".
bool IsDialCharacter(char c);

// The dial characters of `text` in their order; everything else is dropped.
std::string CleanNumber(std::string_view text);

// The international calling codes in the order the "+" conversion tries them:
// no code is followed by a longer code that begins with it.
std::span<const std::string_view> CountryCodes();

// What the "+" conversion needs of the line session. Without a line every
// translation counts as failed.
struct AddressTranslation {
  TelephoneLine* line = nullptr;
  LineAppHandle app = 0;
  std::uint32_t device = 0;
  std::uint32_t api_version = 0;
  std::string own_area_code;       // "Nummern" "Vorwahl"
  std::string location_area_code;  // the TAPI location's area code (LocationAreaCode)
};

// Everything the pipeline reads. `settings` supplies AKZ, akz_start, akz_ab,
// LCR_DUWAS, INC_DDE_AKZ, INC_DDE_AKZ_Out and CallFile_AddAKZ.
struct NumberPrepContext {
  const DialWindowSettings& settings;
  std::string_view own_prefix;                 // OwnPrefix
  const std::vector<std::string>& lcr_table;   // LcrTable: the lines of "lcr.tab"
  AddressTranslation translation;
};

// The context of the dial window: its settings, OwnPrefix, LcrTable, the open
// line session (LineApp, DeviceId, ApiVersion, LocationAreaCode) and its line port.
// The result refers to `form`; use it right away.
NumberPrepContext NumberPrepContextOf(const TMainform& form);

// A number that begins with "+" turned into dial characters through the
// address translation, with the hand-made canonical form "+<code>(0)<rest>" /
// "+<code>()<rest>" when TAPI cannot translate it as written. nullopt when
// TAPI cannot translate that either: its bare digits would dial another
// party. Empty when the number holds no digits at all.
std::optional<std::string> ConvertPlusNumber(const AddressTranslation& translation, std::string_view number);

// The outside-line rule of an entry path applied to a cleaned number that does
// not begin with "+": the code in front, or the number unchanged.
std::string ApplyOutsideLineRule(const DialWindowSettings& settings, OutsideLineRule rule, std::string number);

// The lines of an "lcr.tab" text: CR, LF and CR LF each end a line.
std::vector<std::string> SplitLcrText(std::string_view text);

// The first rule of `lcr_table` ("prefix=replacement") whose prefix begins
// `number` rewrites that prefix; lines without "=" are skipped; no match: unchanged.
std::string ApplyLcr(const std::vector<std::string>& lcr_table, std::string_view number);

// A number inside the own telephone system (own_prefix followed by one of
// `extension_digits`) cut to the extension; any other number unchanged.
std::string StripOwnPbx(std::string_view own_prefix, std::string_view extension_digits, std::string_view number);

// The whole pipeline. Empty: nothing to dial (the entry path stops silently);
// nullopt: a "+" number that TAPI cannot translate (not dialled, an error).
std::optional<std::string> PrepareDialNumber(const NumberPrepContext& context, std::string_view raw,
                                             OutsideLineRule rule);

// The dial string for lineMakeCall: the prepared number, "#" appended when
// "Dial" "Raute" is on.
std::string DialString(const DialWindowSettings& settings, std::string_view prepared);

}  // namespace dorvane
