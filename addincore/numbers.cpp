#include "numbers.h"

#include "text.h"

namespace dorvane::addincore {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::string onlynumbers(std::string& nr) {
  std::string digits;
  for (char c : nr) {
    if (IsDigit(c)) digits += c;
  }
  nr = digits;
  return nr;
}

std::string onlynumbers2(std::string_view nr) {
  std::size_t start = 0;
  while (start < nr.size() && !IsDigit(nr[start])) ++start;
  std::size_t end = start;
  while (end < nr.size() && IsDigit(nr[end])) ++end;
  return std::string(nr.substr(start, end - start));
}

bool SenderIsNumber(std::string_view sender_name, SenderDigits digits) {
  std::size_t count = 0;
  if (digits == SenderDigits::FirstRun) {
    count = onlynumbers2(sender_name).size();
  } else {
    for (char c : sender_name) count += IsDigit(c) ? 1 : 0;
  }
  return count >= 2 && CharCount(sender_name) <= count + 8;
}

bool DropOutsideLine(std::string& number, OutsideLineDrop rule) {
  if (!rule.on || number.empty() || rule.akz.empty() || number.compare(0, rule.akz.size(), rule.akz) != 0) return false;
  number.erase(0, 1);
  return true;
}

std::string SubjectNumber(std::string_view subject, OutsideLineDrop rule) {
  const std::size_t colon = subject.find(':');
  std::string number(colon == std::string_view::npos ? subject : subject.substr(colon + 1));
  onlynumbers(number);
  DropOutsideLine(number, rule);
  return number;
}

std::string JournalNumber(std::string_view subject) {
  const auto close = subject.find('>');
  if (close == std::string_view::npos) return {};
  const auto open = subject.find('<');
  if (open == std::string_view::npos) return std::string(subject.substr(0, close));
  if (close < open) return {};
  return std::string(subject.substr(open + 1, close - open - 1));
}

}  // namespace dorvane::addincore
