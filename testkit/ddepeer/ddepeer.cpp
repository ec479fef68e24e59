// ddepeer: a small DDE peer for tests.
//
//   ddepeer.exe [serve [SERVICE [TOPIC]]]
//       Serves SERVICE/TOPIC (defaults: %DDEPEER_SERVICE% or "DDEPEER",
//       %DDEPEER_TOPIC% or "PEER"), appending to %DDEPEER_LOG% (default
//       ddepeer.log beside the program) one line per event:
//         START <service> <topic> / CONNECT / POKE <ITEM> <text> / EXECUTE <text>
//       (item names in upper case)
//       A poke stores the text as the item's value for requests and advise
//       links. Pokes to the item "REFUSE" and executes beginning with
//       "REFUSE" are refused. An execute beginning with "HOLD" keeps the peer
//       busy inside its DDE callback until the file <log path>.release exists
//       (looked for every 20 ms, for at most 30 s), then is logged and
//       acknowledged like any other. The execute "QUIT" ends it; so does the
//       end of its lifetime (%DDEPEER_LIFETIME_MS%, default 60000).
//   ddepeer.exe poke SERVICE TOPIC ITEM TEXT     (sent by its length, no NUL)
//   ddepeer.exe execute SERVICE TOPIC TEXT
//       Exit code 0 when acknowledged, 1 when refused, 2 when no connection.
//   ddepeer.exe request SERVICE TOPIC ITEM OUTFILE
//       Writes the item's text to OUTFILE; exit code as above.
//   ddepeer.exe advise SERVICE TOPIC ITEM OUTFILE COUNT
//       Starts a hot advise link, appends "LINKED" and then "DATA <text>" for
//       each advised value to OUTFILE, and ends after COUNT values (or 30 s).
#include <windows.h>
#include <ddeml.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "dde_handles.h"
#include "win/wide.h"

using namespace dorvane::win;

namespace {

std::wstring g_log_path;
std::wstring g_out_path;
DdeInstance g_instance;
DdeString g_service;
DdeString g_topic;
std::map<std::string, std::string> g_items;
int g_advise_left = 0;
bool g_quit = false;

void AppendLine(const std::wstring& path, const std::string& line) {
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\r\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

std::string Env(const wchar_t* name, const char* fallback) {
  wchar_t value[1024] = {};
  const DWORD n = GetEnvironmentVariableW(name, value, 1024);
  return n > 0 && n < 1024 ? Narrow(value) : std::string(fallback);
}

std::string HszText(HSZ hsz) {
  char text[256] = {};
  DdeQueryStringA(g_instance.id(), hsz, text, sizeof(text), CP_WINANSI);
  return FromAnsi(text);
}

// A receiver busy with a long command: blocks until the test releases it.
void HoldUntilReleased() {
  const std::wstring release = g_log_path + L".release";
  const DWORD start = GetTickCount();
  while (GetFileAttributesW(release.c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount() - start < 30000) Sleep(20);
}

// DDE names are case-insensitive, and Wine hands a name back in the case it
// was first seen in by any program: items are logged and kept in upper case.
std::string ItemName(HSZ hsz) {
  std::string name = HszText(hsz);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

HDDEDATA CALLBACK ServerCallback(UINT type, UINT format, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR,
                                 ULONG_PTR) {
  switch (type) {
    case XTYP_CONNECT:
      if (!g_topic.Matches(hsz1)) return nullptr;
      AppendLine(g_log_path, "CONNECT");
      return reinterpret_cast<HDDEDATA>(TRUE);
    case XTYP_POKE: {
      std::string text;
      const std::string item = ItemName(hsz2);
      if (!ReadDdeText(data, format, text) || item == "REFUSE") return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
      AppendLine(g_log_path, "POKE " + item + " " + text);
      g_items[item] = text;
      DdePostAdvise(g_instance.id(), g_topic.get(), hsz2);
      return reinterpret_cast<HDDEDATA>(DDE_FACK);
    }
    case XTYP_EXECUTE: {
      std::string text;
      ReadDdeText(data, CF_TEXT, text);
      if (text.rfind("REFUSE", 0) == 0) return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
      if (text.rfind("HOLD", 0) == 0) HoldUntilReleased();
      AppendLine(g_log_path, "EXECUTE " + text);
      if (text == "QUIT") PostQuitMessage(0);
      return reinterpret_cast<HDDEDATA>(DDE_FACK);
    }
    case XTYP_ADVSTART:
      return reinterpret_cast<HDDEDATA>(TRUE);
    case XTYP_REQUEST:
    case XTYP_ADVREQ:
      if (format != CF_TEXT) return nullptr;
      return MakeDdeText(g_instance.id(), hsz2, g_items[ItemName(hsz2)]);
    default:
      return nullptr;
  }
}

HDDEDATA CALLBACK ClientCallback(UINT type, UINT format, HCONV, HSZ, HSZ, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
  if (type == XTYP_ADVDATA) {
    std::string text;
    ReadDdeText(data, format, text);
    AppendLine(g_out_path, "DATA " + text);
    if (--g_advise_left <= 0) g_quit = true;
    return reinterpret_cast<HDDEDATA>(DDE_FACK);
  }
  return nullptr;
}

void PumpUntil(DWORD deadline_ms, const bool& done) {
  const DWORD start = GetTickCount();
  while (!done && GetTickCount() - start < deadline_ms) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
}

int Serve(const std::string& service, const std::string& topic) {
  if (!g_instance.Initialize(ServerCallback, APPCLASS_STANDARD | CBF_SKIP_ALLNOTIFICATIONS)) return 3;
  g_service = DdeString(g_instance.id(), service);
  g_topic = DdeString(g_instance.id(), topic);
  if (DdeNameService(g_instance.id(), g_service.get(), nullptr, DNS_REGISTER) == nullptr) return 3;
  AppendLine(g_log_path, "START " + service + " " + topic);
  const UINT_PTR timer = SetTimer(nullptr, 0, static_cast<UINT>(std::atoi(Env(L"DDEPEER_LIFETIME_MS", "60000").c_str())), nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == timer) break;
    DispatchMessageW(&msg);
  }
  DdeNameService(g_instance.id(), g_service.get(), nullptr, DNS_UNREGISTER);
  g_service.Reset();
  g_topic.Reset();
  g_instance.Reset();
  return 0;
}

int Client(const std::vector<std::string>& args) {
  const std::string& verb = args[0];
  if (!g_instance.Initialize(ClientCallback, APPCMD_CLIENTONLY)) return 3;
  DdeString service(g_instance.id(), args[1]);
  DdeString topic(g_instance.id(), args[2]);
  HCONV conv = DdeConnect(g_instance.id(), service.get(), topic.get(), nullptr);
  if (conv == nullptr) return 2;
  int rc = 1;
  DWORD result = 0;
  if (verb == "poke" && args.size() >= 5) {
    DdeString item(g_instance.id(), args[3]);
    std::string ansi = ToAnsi(args[4]);
    rc = DdeClientTransaction(reinterpret_cast<LPBYTE>(ansi.data()), static_cast<DWORD>(ansi.size()), conv,
                              item.get(), CF_TEXT, XTYP_POKE, 10000, &result) && (result & DDE_FACK) ? 0 : 1;
  } else if (verb == "execute" && args.size() >= 4) {
    std::string ansi = ToAnsi(args[3]);
    rc = DdeClientTransaction(reinterpret_cast<LPBYTE>(ansi.data()), static_cast<DWORD>(ansi.size() + 1), conv,
                              nullptr, 0, XTYP_EXECUTE, 10000, &result) && (result & DDE_FACK) ? 0 : 1;
  } else if (verb == "request" && args.size() >= 5) {
    DdeString item(g_instance.id(), args[3]);
    HDDEDATA data = DdeClientTransaction(nullptr, 0, conv, item.get(), CF_TEXT, XTYP_REQUEST, 10000, &result);
    if (data != nullptr) {
      std::string text;
      ReadDdeText(data, CF_TEXT, text);
      DdeFreeDataHandle(data);
      g_out_path = Widen(args[4]);
      AppendLine(g_out_path, "VALUE " + text);
      rc = 0;
    }
  } else if (verb == "advise" && args.size() >= 6) {
    DdeString item(g_instance.id(), args[3]);
    g_out_path = Widen(args[4]);
    g_advise_left = std::atoi(args[5].c_str());
    if (DdeClientTransaction(nullptr, 0, conv, item.get(), CF_TEXT, XTYP_ADVSTART, 10000, &result)) {
      AppendLine(g_out_path, "LINKED");
      PumpUntil(30000, g_quit);
      rc = g_quit ? 0 : 1;
    }
  }
  DdeDisconnect(conv);
  return rc;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(Narrow(argv[i]));
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring folder(exe);
  folder.resize(folder.find_last_of(L'\\') + 1);
  g_log_path = Widen(Env(L"DDEPEER_LOG", ""));
  if (g_log_path.empty()) g_log_path = folder + L"ddepeer.log";

  if (args.empty() || args[0] == "serve") {
    const std::string service = args.size() > 1 ? args[1] : Env(L"DDEPEER_SERVICE", "DDEPEER");
    const std::string topic = args.size() > 2 ? args[2] : Env(L"DDEPEER_TOPIC", "PEER");
    return Serve(service, topic);
  }
  if (args.size() >= 3) return Client(args);
  return 4;
}
