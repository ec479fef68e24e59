/*
 * Turns a phone number as written into the digits to dial. PrepareDialNumber runs the steps: a
 * number with a leading "+" is converted through TAPI, any other is cleaned and may get an
 * outside-line prefix, and both then pass the LCR table and the removal of the own PBX prefix, in
 * that order. An empty string means there is nothing to dial, while nullopt means that the number
 * could not be converted. Settings, tables and line access arrive in a context read from the form,
 * so the steps keep no state between calls.
 */
#include "number_prep.h"

#include <algorithm>
#include <array>

#include "mainform.h"
#include "text.h"

namespace dorvane {

namespace {

// Ordered so that the first code that begins a number is the longest one
// that fits ("213" before "21", "5901" before "590").
constexpr std::array<std::string_view, 214> kCountryCodes = {
    "1",   "20",  "213", "216", "218", "21",  "220", "221", "222", "223", "224", "225", "226",  "227", "228",
    "229", "230", "231", "232", "233", "234", "235", "236", "237", "238", "239", "240", "241",  "242", "243",
    "244", "245", "246", "247", "248", "249", "250", "251", "252", "253", "254", "255", "256",  "257", "258",
    "260", "261", "262", "263", "264", "265", "266", "267", "268", "269", "27",  "291", "297",  "298", "299",
    "29",  "30",  "31",  "32",  "33",  "34",  "350", "351", "352", "353", "354", "355", "356",  "357", "358",
    "359", "36",  "370", "371", "372", "373", "374", "375", "376", "377", "378", "379", "380",  "381", "385",
    "386", "387", "389", "39",  "40",  "41",  "420", "421", "423", "43",  "44",  "45",  "46",   "47",  "48",
    "49",  "500", "501", "502", "503", "504", "505", "506", "507", "508", "509", "51",  "52",   "5399", "53",
    "54",  "55",  "56",  "57",  "58",  "5901", "590", "591", "592", "593", "594", "595", "596", "597", "598",
    "599", "60",  "6101", "61", "62",  "63",  "64",  "65",  "66",  "670", "672", "673", "674",  "675", "676",
    "677", "678", "679", "680", "681", "682", "683", "684", "685", "686", "687", "688", "689",  "690", "691",
    "692", "705", "7",   "800", "81",  "82",  "84",  "850", "852", "853", "855", "856", "86",   "870", "871",
    "872", "873", "874", "880", "886", "90",  "91",  "92",  "93",  "94",  "95",  "960", "961",  "962", "963",
    "964", "965", "966", "967", "968", "971", "972", "973", "974", "975", "976", "977", "98",   "992", "993",
    "994", "995", "996", "998",
};

// The test of the standard, call-file and DDE rules: the first character
// (as a one-character text) equals all of "akz_start", or the number is
// longer than "akz_ab".
bool NeedsOutsideLine(const DialWindowSettings& settings, const std::string& number) {
  // The setting counts only when it is exactly one character; a longer text matches no number.
  if (!number.empty() && settings.akz_start.size() == 1 && number[0] == settings.akz_start[0]) return true;
  // "akz_ab" is read as every integer setting is; any other text counts as 0.
  const long long length = ParseInteger(settings.akz_ab).value_or(0);
  // Strictly longer: with "5" a six-digit number matches and a five-digit one does not. Zero must
  // be ruled out first, or every non-empty number would match.
  return length > 0 && static_cast<unsigned long long>(length) < number.size();
}

bool BeginsWithZero(const std::string& number) { return !number.empty() && number[0] == '0'; }

struct Translation {
  // Negative means failure to the callers, so a Translation that was never filled, as with a null
  // line, reads as a failed one.
  LineResult result = -1;
  std::optional<std::string> dialable;
  std::uint32_t translate_results = 0;
};

Translation Translate(const AddressTranslation& t, const std::string& address, std::uint32_t options) {
  Translation out;
  if (t.line == nullptr) return out;
  out.result = t.line->TranslateAddress(t.app, t.device, t.api_version, address, 0, options, out.dialable,
                                        out.translate_results);
  return out;
}

// The digits of a successful translation of `input`: a local number is
// translated once more as long distance when both area codes are known.
std::string TranslationResult(const AddressTranslation& t, const std::string& input, Translation first) {
  if ((first.translate_results & tapi::kTranslateResultLocal) != 0 && !t.own_area_code.empty() &&
      !t.location_area_code.empty()) {
    Translation forced = Translate(t, input, tapi::kTranslateOptionForceLd);
    // If the forced attempt fails, the first result is still good and is used.
    if (forced.result >= 0) first = std::move(forced);
  }
  // A translation may succeed without giving a dialable text; the digits of the input then stand
  // in for it.
  return CleanNumber(first.dialable ? std::string_view(*first.dialable) : std::string_view(input));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// "+" is not among these, so cleaning removes it: "+49 (0)30-12" becomes "4903012". Whoever needs
// to know about the plus must look before cleaning.
bool IsDialCharacter(char c) { return (c >= '0' && c <= '9') || c == '*' || c == '#'; }

std::string CleanNumber(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text)
    if (IsDialCharacter(c)) out.push_back(c);
  return out;
}

std::span<const std::string_view> CountryCodes() { return kCountryCodes; }

NumberPrepContext NumberPrepContextOf(const TMainform& form) {
  AddressTranslation translation;
  // The line port is held by address, so the context must not outlive it.
  translation.line = &form.ports().line;
  translation.app = form.LineApp;
  translation.device = static_cast<std::uint32_t>(form.DeviceId);
  translation.api_version = form.ApiVersion;
  translation.own_area_code = form.Vorwahl;
  translation.location_area_code = form.LocationAreaCode;
  return NumberPrepContext{form, form.OwnPrefix, form.LcrTable, std::move(translation)};
}

// Tries the number as written, then in a canonical form built from the country codes. If both
// fail, the result is nullopt when digits remain and an empty string when none do, as for "+00".
std::optional<std::string> ConvertPlusNumber(const AddressTranslation& translation, std::string_view number) {
  const std::string as_written(number);
  if (Translation first = Translate(translation, as_written, 0); first.result >= 0)
    return TranslationResult(translation, as_written, std::move(first));

  // TAPI cannot translate it as written: build the canonical form by hand.
  std::string digits = CleanNumber(number);
  // Zeros in front of the country code would hide it from the table: "+0049 30 123" becomes
  // "4930123". For zeros alone the search finds nothing, and min turns that into the full length,
  // so all are erased.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  std::string canonical = digits;
  for (const std::string_view code : kCountryCodes) {
    if (!StartsWith(digits, code)) continue;
    std::string_view rest = std::string_view(digits).substr(code.size());
    // A zero after the country code is moved into the brackets: "49030123" becomes "+49(0)30123",
    // while "4930123" becomes "+49()30123". If no code fits, canonical stays the bare digits.
    const bool trunk_zero = !rest.empty() && rest[0] == '0';
    if (trunk_zero) rest.remove_prefix(1);
    canonical.assign(1, '+');
    canonical.append(code).append(trunk_zero ? "(0)" : "()").append(rest);
    break;
  }
  if (Translation second = Translate(translation, canonical, 0); second.result >= 0)
    return TranslationResult(translation, canonical, std::move(second));
  // Its bare digits would lack the international prefix and reach another
  // party: such a number is not dialled.
  if (CleanNumber(canonical).empty()) return std::string();
  return std::nullopt;
}

// Adds at most one prefix; a number that does not meet its rule's conditions comes back unchanged.
std::string ApplyOutsideLineRule(const DialWindowSettings& settings, OutsideLineRule rule, std::string number) {
  switch (rule) {
    case OutsideLineRule::kStandard:
      if (!settings.AKZ.empty() && NeedsOutsideLine(settings, number)) return settings.AKZ + number;
      break;
    case OutsideLineRule::kCallFile:
      if (!settings.AKZ.empty() && settings.CallFile_AddAKZ && NeedsOutsideLine(settings, number))
        return settings.AKZ + number;
      break;
    case OutsideLineRule::kDde:
      if (!settings.INC_DDE_AKZ.empty() && settings.INC_DDE_AKZ_Out && NeedsOutsideLine(settings, number))
        return settings.AKZ + number;
      break;
    case OutsideLineRule::kRequest:
      // Looks only at the leading zero and ignores the length setting. An empty prefix needs no
      // test of its own, as it leaves the number as it was.
      if (settings.INC_DDE_AKZ_Out && BeginsWithZero(number)) return settings.INC_DDE_AKZ + number;
      break;
    case OutsideLineRule::kPreview:
      // With "9" as AKZ, "030123" becomes "9030123" and "123" stays.
      if (!settings.AKZ.empty() && BeginsWithZero(number)) return settings.AKZ + number;
      break;
  }
  return number;
}

std::vector<std::string> SplitLcrText(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
    // CR LF counts as one line end; otherwise each such pair would add an empty line.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

// The first line whose prefix fits is applied, once, and the search ends: "0=99" turns "030123"
// into "9930123". Order in the table therefore matters, and a line with nothing before "=" fits
// every number and hides all lines after it.
std::string ApplyLcr(const std::vector<std::string>& lcr_table, std::string_view number) {
  for (const std::string& entry : lcr_table) {
    // A loader that ends lines only at LF leaves a lone CR inside an entry:
    // the lines it holds count one by one.
    for (const std::string& line : SplitLcrText(entry)) {
      // The line is divided at its first "=", so any later one belongs to the replacement.
      const std::size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      const std::string_view prefix = std::string_view(line).substr(0, equals);
      if (!StartsWith(number, prefix)) continue;
      return line.substr(equals + 1) + std::string(number.substr(prefix.size()));
    }
  }
  return std::string(number);
}

std::string StripOwnPbx(std::string_view own_prefix, std::string_view extension_digits, std::string_view number) {
  // The number must be longer than the prefix, which also makes the next line's access to the
  // following digit valid.
  if (own_prefix.empty() || number.size() <= own_prefix.size() || !StartsWith(number, own_prefix))
    return std::string(number);
  // The digit after the prefix decides whether this is an extension. With prefix "55512" and
  // digits "123", "5551234" becomes "34", but "5551294" stays whole.
  if (extension_digits.find(number[own_prefix.size()]) == std::string_view::npos) return std::string(number);
  return std::string(number.substr(own_prefix.size()));
}

std::optional<std::string> PrepareDialNumber(const NumberPrepContext& context, std::string_view raw,
                                             OutsideLineRule rule) {
  // Only a plus in the very first position counts; after a leading blank it is cleaned away and
  // the number is treated as an ordinary one.
  const bool plus = !raw.empty() && raw[0] == '+';
  std::string number = plus ? std::string(raw) : CleanNumber(raw);
  if (number.empty()) return number;
  if (plus) {
    std::optional<std::string> converted = ConvertPlusNumber(context.translation, number);
    if (!converted) return std::nullopt;
    number = std::move(*converted);
    // "+" and nothing TAPI can dial: nothing to dial either (an LCR rule with
    // an empty prefix must not turn it into a number of its own).
    if (number.empty()) return number;
  } else {
    // Numbers with a plus do not come through here, so they get no outside-line prefix from these
    // settings.
    number = ApplyOutsideLineRule(context.settings, rule, std::move(number));
  }
  // The table sees the number with its outside-line prefix: once "030123" has become "0030123", a
  // line starting "030=" no longer fits.
  number = ApplyLcr(context.lcr_table, number);
  return StripOwnPbx(context.own_prefix, context.settings.LCR_DUWAS, number);
}

// The "#" is added without looking at the number, so an empty one would become "#" alone; test for
// empty before calling this.
std::string DialString(const DialWindowSettings& settings, std::string_view prepared) {
  std::string dial(prepared);
  if (settings.Raute) dial.push_back('#');
  return dial;
}

}  // namespace dorvane
