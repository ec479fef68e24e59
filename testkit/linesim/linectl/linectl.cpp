// linectl: commands for a running line simulator, from a test script or a
// person at the keyboard.
//   linectl [-c <config file> | -a <announcement file>] <command> [arguments...]
//   linectl --list
// Prints the simulator's reply. Exit code 0 for "ok", 1 for an error reply,
// 2 when no simulator could be reached, 3 for a usage error.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "control_client.h"
#include "control_protocol.h"

namespace ctl = dorvane::linesim::control;

namespace {

void usage() {
  // Goes to stderr, so a script that captures stdout gets nothing but replies.
  std::fputs(
      "usage: linectl [-c <config file> | -a <announcement file>] <command> [arguments...]\n"
      "       linectl --list\n"
      "commands:\n"
      "  ring <number|-> [called=<n>] [name=<text>] [redirecting=<n>] [dev=<i>]\n"
      "  answer [connected=<n>] | busy | noanswer        far end of an outgoing call\n"
      "  hangup [mode=normal|busy|noanswer|reject|...]   far end hangs up\n"
      "  outgoing wait|answer|busy|noanswer [default]    far end of the next (or every) call\n"
      "  callerid <n> [name=<text>] | connected <n> | redirecting <n> | charge <units>\n"
      "  request <number> [name=<text>]                  assisted-telephony make-call request\n"
      "  close [dev=<i>]                                 LINE_CLOSE\n"
      "  fail <entry point> <code> [once] [reply]        the entry point fails with the code, at once\n"
      "                                                  or (reply: lineMakeCall, lineAccept, lineAnswer,\n"
      "                                                  lineDrop) through its LINE_REPLY\n"
      "  clear [<entry point>]                           removes injected failures\n"
      "  status\n"
      "-c finds the simulator by the world file it runs with; -a sends to the one\n"
      "announced in the file that DORVANE_LINESIM_ANNOUNCE named (the newest still running).\n"
      "  call=<handle> picks a call; otherwise the newest call in progress.\n"
      "Failures before the first TAPI call: the world file's [fail] section\n"
      "(<entry point> = <code> [once] [reply]) or DORVANE_LINESIM_FAIL (fail arguments\n"
      "separated by \";\").\n",
      stderr);
}

// The shell has already removed the quotes from each argument, so a word with a blank needs them
// back before the words are joined into one command. For key=value only the value is quoted:
// name=John Smith becomes name="John Smith".
std::string quoteIfNeeded(const std::string& word) {
  if (word.find(' ') == std::string::npos) return word;
  const size_t eq = word.find('=');
  if (eq != std::string::npos) return word.substr(0, eq + 1) + "\"" + word.substr(eq + 1) + "\"";
  return "\"" + word + "\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(ctl::narrow(argv[i]));
  std::string config, announced;
  size_t i = 0;
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "/?")) {
    usage();
    return 0;
  }
  // Prints the window titles, one per line, and exits with 0 even when no simulator is running; a
  // script has to look at the output.
  if (!args.empty() && args[0] == "--list") {
    for (const auto& s : ctl::findSimulators()) std::printf("%s\n", s.title.c_str());
    return 0;
  }
  // The options count only as the first argument. A later "-c" or "-a" is passed on as part of the
  // command.
  if (args.size() >= 2 && args[0] == "-c") {
    config = args[1];
    i = 2;
  } else if (args.size() >= 2 && args[0] == "-a") {
    announced = args[1];
    i = 2;
  } else {
    wchar_t value[1024] = {};
    // The call returns 0 for an unset variable, which leaves the zeroed buffer and so an empty
    // config. For a value that does not fit it returns the size needed, at least 1024, and the
    // value is ignored instead of being used cut off.
    if (GetEnvironmentVariableW(ctl::widen(dorvane::linesim::kConfigVariable).c_str(), value, 1024) < 1024) {
      config = ctl::narrow(value);
    }
  }
  // Tested once the options are consumed, so "-c file" without a command also ends in the usage
  // text.
  if (i >= args.size()) {
    usage();
    return 3;
  }
  std::string command;
  for (; i < args.size(); ++i) {
    if (!command.empty()) command += ' ';
    command += quoteIfNeeded(args[i]);
  }
  ctl::CommandResult result;
  // An announced simulator is addressed directly by its window. If none is found there is no
  // search for another one, so the command cannot reach a simulator the caller did not mean.
  if (!announced.empty()) {
    HWND simulator = ctl::announcedSimulator(announced);
    result = simulator ? ctl::sendCommandTo(simulator, command)
                       : ctl::CommandResult{false, false, "no running simulator announced itself in " + announced};
  } else {
    result = ctl::sendCommand(command, config);
    // Applies to a path from -c as well as one from the environment. An error reply from a
    // simulator that was reached is final and is not sent again. With no simulator or several
    // running, the first result stands.
    if (!result.reached && !config.empty() && ctl::findSimulators().size() == 1) {
      // A configuration named in the environment of another program's run:
      // with a single simulator running there is no doubt which one is meant.
      result = ctl::sendCommand(command, {});
    }
  }
  std::printf("%s\n", result.reply.c_str());
  // reached must be tested before ok: a result that reached nobody also has ok false and would
  // otherwise exit with 1, like an error reply.
  if (!result.reached) return 2;
  return result.ok ? 0 : 1;
}
