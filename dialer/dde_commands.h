// What the DDE server does with a text that a client pokes into "NUMBER" or
// sends as an execute command on the topic "TAPI_DDE": dial it, drop or answer
// the current call, or nothing. Portable; the DDEML glue is in win/dde_server.*.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

inline constexpr std::string_view kDdeTopic = "TAPI_DDE";
inline constexpr std::string_view kDdeItemNumber = "NUMBER";
inline constexpr std::string_view kDdeItemCurrentNumber = "CURRENTNUMBER";
inline constexpr std::string_view kDdeItemCalledNumber = "CALLEDNUMBER";

enum class DdeCommandKind {
  kNothing,  // ends silently
  kDial,     // prepare `dial_text` with the DDE outside-line rule and dial it
  kHangup,   // run the drop handler (BitBtn1_Click)
  kAnswer,   // run the answer handler (BitBtn3_Click)
};

struct DdeCommand {
  DdeCommandKind kind = DdeCommandKind::kNothing;
  std::string dial_text;  // for kDial: the text after the "," and ":" steps
  friend bool operator==(const DdeCommand&, const DdeCommand&) = default;
};

// What the command step looks at.
struct DdeCommandState {
  bool call_current = false;  // CurrentCall is not 0
  bool drop_usable = false;   // bitbtn1 visible and enabled
  bool answer_usable = false; // bitbtn3 visible and enabled
};

// The service name: the program's file name without its folder and without
// everything from its first "." on ("C:\x\Dorvane.exe" gives "Dorvane").
std::string DdeServiceName(std::string_view program_path);

// The text to prepare for dialling: after the first "," when there is one
// (nothing when that "," ends the text), then after the first ":". Empty
// result with `ok` false: nothing is dialled.
bool ExtractDdeDialText(std::string_view text, std::string& dial_text);

// A poked text (or the first line of an execute command): the command step
// while a call is current or for "HANGUP"/"ANSWER" (any case, blanks count),
// otherwise a dial.
DdeCommand ClassifyDdeText(std::string_view text, const DdeCommandState& state);

// An execute command's text split into lines as the DDE layer hands them
// over: CR LF, LF and CR end a line; a final line end adds no empty line.
std::vector<std::string> SplitDdeCommandLines(std::string_view text);

// An execute command: its first line as a poke; no line, nothing.
DdeCommand ClassifyDdeExecute(const std::vector<std::string>& lines, const DdeCommandState& state);

// What the DDE server calls for a poke into "NUMBER" and for an execute
// command; requests and advise links are served from the published texts.
class DdeServerHandler {
 public:
  virtual ~DdeServerHandler() = default;
  virtual void NUMBERPokeData(const std::string& text) = 0;
  virtual void TAPI_DDEExecuteMacro(const std::vector<std::string>& lines) = 0;
};

// What the DDE commands act on: the dial window.
class DdeCommandTarget {
 public:
  virtual ~DdeCommandTarget() = default;
  virtual DdeCommandState DdeState() const = 0;
  virtual void BitBtn1_Click() = 0;  // drop
  virtual void BitBtn3_Click() = 0;  // answer
  // Empties WorkingNumber, prepares `text` with the DDE outside-line rule and,
  // when that gives a number, dials it (no button change, no history entry).
  virtual void DialDdeNumber(const std::string& text) = 0;
  // Empties WorkingNumber (a comma-last text dials nothing).
  virtual void ClearWorkingNumber() = 0;
};

// The server's handler over the dial window.
class DdeCommandHandler : public DdeServerHandler {
 public:
  explicit DdeCommandHandler(DdeCommandTarget& target) : target_(target) {}
  void NUMBERPokeData(const std::string& text) override;
  void TAPI_DDEExecuteMacro(const std::vector<std::string>& lines) override;

 private:
  void Run(const DdeCommand& command);
  DdeCommandTarget& target_;
};

}  // namespace dorvane
