/*
 * Keeps a one-line file holding a prefix and a number. WriteNumber and Timer9Timer stop Timer9
 * first, then go through WriteCallerFile, which reads the prefix, lets CallerFileContent filter
 * and build the line, and replaces the file. Text that is filtered out leaves the file as it was
 * and counts as success.
 */
#include "caller_file.h"

#include "number_prep.h"
#include "text.h"

namespace dorvane {

bool BeginsWithCodeThenZero(std::string_view number, std::string_view akz) {
  return number.starts_with(akz) && number.size() > akz.size() && number[akz.size()] == '0';
}

CallerFileRules CallerFileRulesOf(const DialWindowSettings& settings) {
  return {settings.CallerFile_internal, settings.CallerFile_external, settings.CallerFile_ohneAKZ, settings.AKZ};
}

bool CallerFileWants(std::string_view s, const CallerFileRules& rules) {
  s = Trim(s);
  const std::string number = CleanNumber(s);
  const bool begins_with_code = number.starts_with(rules.akz);
  const bool code_then_zero = BeginsWithCodeThenZero(number, rules.akz);
  if (rules.internal && rules.external) return true;
  // With code "0", "123" passes because it lacks the code and "012" because it is short with no
  // second zero; "0123456" is refused.
  if (rules.internal) return !begins_with_code || (!code_then_zero && s.size() < 5);
  if (rules.external) return code_then_zero || s.size() >= 5 || s.starts_with('+');
  return false;
}

std::string CallerFileNumber(std::string_view s, const CallerFileRules& rules) {
  std::string w = CleanNumber(s);
  // Just the code goes and the zero after it stays: with code "9", "90301234" becomes "0301234".
  if (!w.empty() && rules.without_akz && !rules.akz.empty() && BeginsWithCodeThenZero(w, rules.akz)) {
    w.erase(0, rules.akz.size());
  }
  return w;
}

std::optional<std::string> CallerFileContent(std::string_view s, const CallerFileRules& rules,
                                             std::string_view prefix) {
  // The blank test is needed because CallerFileWants accepts even empty text when both switches
  // are on.
  if (!CallerFileWants(s, rules) || Trim(s).empty()) return std::nullopt;
  std::string content(prefix);
  content += CallerFileNumber(s, rules);
  content += "\r\n";
  return content;
}

bool CallerFile::WriteCallerFile(std::string_view s) {
  const std::string prefix = store_.ReadText("CallerFile", "CallerIDPrefix", "");
  const auto content = CallerFileContent(s, CallerFileRulesOf(settings_), prefix);
  if (!content) return true;
  return files_.WriteWholeFile(settings_.CallerFileName, *content);
}

void CallerFile::WriteNumber(std::string_view s, std::string_view error_text) {
  // A clear still pending from an earlier number would otherwise overwrite the new one.
  timer_.StopTimer9();
  if (!WriteCallerFile(s)) status_.SetPanel1(std::string(error_text));
}

void CallerFile::WriteCalledNumber(std::string_view working_number) {
  if (!settings_.MakeCallerFile || !settings_.CallerandCalledFile) return;
  WriteNumber(working_number, kErrorCalledFile);
}

void CallerFile::Timer9Timer() {
  timer_.StopTimer9();
  // An empty string would be dropped as blank, so a word is passed; the switches still apply to
  // it.
  if (!WriteCallerFile("clear")) status_.SetPanel1(std::string(kErrorClearCallerFile));
}
}  // namespace dorvane
