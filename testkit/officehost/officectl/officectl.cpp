// officectl: drives a running officehost from a shell or a test script.
//   officectl [/world <file>] [/nowait] <command...>
// Commands: press <id> | change <id> <text> | context <menu id> | close |
// get <id> | refresh | ribbon | select <JSON> | folder <name> |
// window explorer|inspector|none | inspect <item id> | set <pointer> <JSON> |
// fail <member> [text] | unfail <member> | unload <ProgID> | load <ProgID> |
// library <ProgID> | quit | bars [<window>] |
// click <bar name> <index or caption> [in explorer <n>] |
// bar <name> move <top> <left> <row> | bar <name> hide|show | connections |
// explorer open [<folder>] | explorer close <n> | explorer activate <n> |
// newmail | itemmenu | foldermenu | menu click <caption> | menu dismiss |
// raise <source> <dispid> [flags] <JSON arguments> |
// document new [<name>] | document open|switch|close <name>
// Prints the host's reply; exit code 0 for "ok", 1 for an error, 2 when no
// host was reached.
#include <windows.h>

#include <cstdio>
#include <string>

#include "officehost_control.h"
#include "win/wide.h"

int wmain(int argc, wchar_t** argv) {
  std::string world, command;
  bool wait = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = dorvane::win::Narrow(argv[i]);
    if (command.empty() && arg == "/world" && i + 1 < argc) {
      world = dorvane::win::Narrow(argv[++i]);
    } else if (command.empty() && arg == "/nowait") {
      wait = false;
    } else {
      command += (command.empty() ? "" : " ") + arg;
    }
  }
  if (command.empty()) {
    std::fputs("usage: officectl [/world <file>] [/nowait] <command...>\n", stderr);
    return 2;
  }
  const auto reply = dorvane::officehost::send_control(command, world, wait ? 30000 : 0);
  std::printf("%s\n", reply.text.c_str());
  return !reply.reached ? 2 : reply.ok ? 0 : 1;
}
