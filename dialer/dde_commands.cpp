/*
 * Turns DDE text into a dial, hangup or answer on the target window. Execute commands pass their
 * first line to NUMBERPokeData, which takes the window's state once, classifies the text against
 * it and lets Run call the matching target method.
 */
#include "dde_commands.h"

#include "text.h"

namespace dorvane {

namespace {

bool IsCommandWord(std::string_view text) {
  return EqualsIgnoreCase(text, "HANGUP") || EqualsIgnoreCase(text, "ANSWER");
}

}  // namespace

std::string DdeServiceName(std::string_view program_path) {
  const auto slash = program_path.find_last_of("\\/:");
  std::string_view name = slash == std::string_view::npos ? program_path : program_path.substr(slash + 1);
  return std::string(name.substr(0, name.find('.')));
}

bool ExtractDdeDialText(std::string_view text, std::string& dial_text) {
  dial_text.clear();
  if (const auto comma = text.find(','); comma != std::string_view::npos) {
    if (comma + 1 == text.size()) return false;
    text = text.substr(comma + 1);
  }
  // The colon is sought only in what the comma step left: "Meier,Tel:123" gives "123", and
  // "a:b,12" gives "12". Text ending in a colon still succeeds, with an empty result.
  if (const auto colon = text.find(':'); colon != std::string_view::npos) text = text.substr(colon + 1);
  dial_text = std::string(text);
  return true;
}

DdeCommand ClassifyDdeText(std::string_view text, const DdeCommandState& state) {
  // Command words are caught even when no call is current, so an unusable "HANGUP" ends as nothing
  // instead of being dialled. During a call, a number is ignored too.
  if (state.call_current || IsCommandWord(text)) {
    if (state.drop_usable && EqualsIgnoreCase(text, "HANGUP")) return {DdeCommandKind::kHangup, {}};
    if (state.answer_usable && EqualsIgnoreCase(text, "ANSWER")) return {DdeCommandKind::kAnswer, {}};
    return {};
  }
  DdeCommand command;
  if (ExtractDdeDialText(text, command.dial_text)) command.kind = DdeCommandKind::kDial;
  return command;
}

std::vector<std::string> SplitDdeCommandLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // Skipping the LF of a CR LF pair keeps it from adding an empty line; "A\n\nB" still gives
    // three lines, the middle one empty.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

DdeCommand ClassifyDdeExecute(const std::vector<std::string>& lines, const DdeCommandState& state) {
  if (lines.empty()) return {};
  return ClassifyDdeText(lines.front(), state);
}

void DdeCommandHandler::NUMBERPokeData(const std::string& text) {
  const DdeCommandState state = target_.DdeState();
  const DdeCommand command = ClassifyDdeText(text, state);
  // kNothing also comes from commands that cannot run now. The other two tests rule those out, so
  // WorkingNumber is left alone during a call or after a command word.
  if (command.kind == DdeCommandKind::kNothing && !state.call_current && !IsCommandWord(text)) {
    target_.ClearWorkingNumber();  // "Meier," : nothing to dial
    return;
  }
  Run(command);
}

void DdeCommandHandler::TAPI_DDEExecuteMacro(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  NUMBERPokeData(lines.front());
}

void DdeCommandHandler::Run(const DdeCommand& command) {
  switch (command.kind) {
    case DdeCommandKind::kHangup: target_.BitBtn1_Click(); break;
    case DdeCommandKind::kAnswer: target_.BitBtn3_Click(); break;
    case DdeCommandKind::kDial: target_.DialDdeNumber(command.dial_text); break;
    case DdeCommandKind::kNothing: break;
  }
}

}  // namespace dorvane
