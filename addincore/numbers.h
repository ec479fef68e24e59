// Text helpers for telephone numbers that both Office add-ins share: digits,
// the sender name that is a number itself, the number in a mail's subject
// and in a journal entry's subject.
#pragma once

#include <string>
#include <string_view>

namespace dorvane::addincore {

// Deletes every character of `nr` that is not a digit ("0" to "9") and
// returns what is left.
std::string onlynumbers(std::string& nr);
// The first run of digits in `nr` (empty when there is none).
std::string onlynumbers2(std::string_view nr);

// Which digits of a sender name count: all of them (the command-bar add-in)
// or the first run of them (the ribbon add-in).
enum class SenderDigits { All, FirstRun };
// A sender name that is a number itself: at least two digits under the
// rule, and at most eight other characters (characters, not bytes).
bool SenderIsNumber(std::string_view sender_name, SenderDigits digits);

// The outside-line code and whether a subject number drops it.
struct OutsideLineDrop {
  std::string_view akz;  // "dial" "akz"
  bool on = false;       // "dial" "akz_m", where the add-in applies it
};
// When the rule is on, `akz` is not empty and `number` begins with it,
// removes the first character of `number`: exactly one, whatever the length
// of `akz`. Returns whether it did.
bool DropOutsideLine(std::string& number, OutsideLineDrop rule);
// A mail subject's number: the digits of the text after its first ":" (of
// the whole subject when it holds none), then the drop rule.
std::string SubjectNumber(std::string_view subject, OutsideLineDrop rule);

// A journal entry's number: the text between the first "<" and the first
// ">" (the text before ">" when there is no "<"); empty when ">" is missing
// or comes first.
std::string JournalNumber(std::string_view subject);

}  // namespace dorvane::addincore
