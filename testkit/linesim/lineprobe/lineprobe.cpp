// lineprobe: a minimal TAPI line application for trying the line simulator.
// It initialises TAPI the way Dorvane does, lists the devices, opens one as
// owner and monitor, registers for make-call requests, and prints every
// callback message from its message loop until it is told to stop.
//   lineprobe [--device <i>] [--seconds <n>] [--until <text>] [--dial <number>] [--answer]
// --until ends the probe after the first message line that contains the text
// (default "LINE_CLOSE"); --answer answers offered calls; IDLE calls are
// deallocated; make-call requests are fetched and printed.
#define TAPI_CURRENT_VERSION 0x00020002
#include <windows.h>
#include <tapi.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "logformat.h"

namespace {

// The callback and main share their state through these globals, as the callback's instance
// argument is not used. A g_line of 0 means that there is no open line to close.
HLINEAPP g_app = 0;
HLINE g_line = 0;
bool g_answer = false;
std::string g_until = "LINE_CLOSE";
bool g_done = false;

// For LINE_CALLSTATE the first argument is the handle of the call, not a device number, which is
// why it goes straight to lineAnswer and lineDeallocateCall.
void CALLBACK lineCallback(DWORD device, DWORD msg, DWORD_PTR, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR p3) {
  const std::string line = dorvane::linesim::callbackLine(device, msg, static_cast<uint32_t>(p1),
                                                          static_cast<uint32_t>(p2), static_cast<uint32_t>(p3));
  std::printf("%s\n", line.c_str());
  if (msg == LINE_CALLSTATE && p1 == LINECALLSTATE_OFFERING && g_answer) {
    std::printf("answer -> 0x%08lX\n", static_cast<unsigned long>(lineAnswer(device, nullptr, 0)));
  }
  // An application must release its handle to a call once the call is idle; until then TAPI keeps
  // the call's data for it.
  if (msg == LINE_CALLSTATE && p1 == LINECALLSTATE_IDLE) lineDeallocateCall(device);
  if (msg == LINE_REQUEST) {
    // The destination number is the first member of the request structure, so the buffer can be
    // printed as a string. The extra zero byte ends that string in any case.
    char buffer[sizeof(linereqmakecall_tag) + 1] = {};
    const LONG r = lineGetRequestA(g_app, LINEREQUESTMODE_MAKECALL, buffer);
    std::printf("request -> 0x%08lX dest=\"%s\"\n", static_cast<unsigned long>(r), buffer);
  }
  // After LINE_CLOSE the handle is no longer valid. Clearing it keeps main from closing the line a
  // second time.
  if (msg == LINE_CLOSE) g_line = 0;
  // Tested last, so the message that ends the probe has been handled in full before the loop
  // stops.
  if (line.find(g_until) != std::string::npos) g_done = true;
}

std::string lineName(DWORD device, DWORD version) {
  // TAPI puts the variable-length strings behind the fixed structure and refers to them by offset,
  // so the buffer is much larger than LINEDEVCAPS. dwTotalSize must be set before the call to tell
  // TAPI how much room there is.
  std::vector<char> buffer(2048, 0);
  auto* caps = reinterpret_cast<LINEDEVCAPS*>(buffer.data());
  caps->dwTotalSize = static_cast<DWORD>(buffer.size());
  if (lineGetDevCapsA(g_app, device, version, 0, caps) != 0 || caps->dwLineNameSize == 0) return {};
  // The stated size may include the terminator. strnlen drops it and also stays within that size
  // if there is none.
  return std::string(buffer.data() + caps->dwLineNameOffset, strnlen(buffer.data() + caps->dwLineNameOffset, caps->dwLineNameSize));
}

}  // namespace

int main(int argc, char** argv) {
  // Without buffering, a script that reads through a pipe sees each line, such as "ready", as soon
  // as it is printed.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  DWORD device = 0, seconds = 60;
  const char* dial = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Base 0 accepts decimal and 0x numbers. An option whose value is missing falls through to the
    // usage text and exit code 3.
    if (a == "--device" && i + 1 < argc) device = std::strtoul(argv[++i], nullptr, 0);
    else if (a == "--seconds" && i + 1 < argc) seconds = std::strtoul(argv[++i], nullptr, 0);
    else if (a == "--until" && i + 1 < argc) g_until = argv[++i];
    else if (a == "--dial" && i + 1 < argc) dial = argv[++i];
    else if (a == "--answer") g_answer = true;
    else {
      std::fprintf(stderr, "usage: lineprobe [--device i] [--seconds n] [--until text] [--dial number] [--answer]\n");
      return 3;
    }
  }

  // tapiGetLocationInfo works with fields of 8 bytes; the ninth holds a terminator, so the city
  // can be printed.
  char country[9] = "        ", city[9] = "        ";
  const LONG loc = tapiGetLocationInfoA(country, city);
  std::printf("location -> 0x%08lX city=\"%s\"\n", static_cast<unsigned long>(loc), loc == 0 ? city : "");

  LINEINITIALIZEEXPARAMS params{};
  params.dwTotalSize = sizeof params;
  DWORD devices = 0, version = 0x00020002;
  LONG r = lineInitializeExA(&g_app, GetModuleHandleW(nullptr), lineCallback, "lineprobe", &devices, &version, &params);
  std::printf("initialize -> 0x%08lX devices=%lu\n", static_cast<unsigned long>(r), static_cast<unsigned long>(devices));
  if (r != 0) return 1;

  // Stays 0 unless the chosen device exists and negotiates a version, and then opening and
  // dialling are skipped. The other devices are still listed.
  DWORD apiVersion = 0;
  for (DWORD i = 0; i < devices; ++i) {
    LINEEXTENSIONID ext{};
    DWORD v = 0;
    const LONG n = lineNegotiateAPIVersion(g_app, i, 0, 0xFFFFFFFF, &v, &ext);
    std::printf("device %lu negotiate -> 0x%08lX name=\"%s\"\n", static_cast<unsigned long>(i),
                static_cast<unsigned long>(n), n == 0 ? lineName(i, v).c_str() : "");
    if (i == device && n == 0) apiVersion = v;
  }

  LINECALLPARAMS callParams{};
  callParams.dwTotalSize = offsetof(LINECALLPARAMS, dwAddressType);  // the TAPI 2.2 size, 176 bytes
  callParams.dwBearerMode = LINEBEARERMODE_VOICE;
  callParams.dwMediaMode = LINEMEDIAMODE_INTERACTIVEVOICE;
  callParams.dwAddressMode = LINEADDRESSMODE_ADDRESSID;
  if (apiVersion != 0) {
    const DWORD privileges = LINECALLPRIVILEGE_MONITOR | LINECALLPRIVILEGE_OWNER;
    r = lineOpenA(g_app, device, &g_line, apiVersion, 0, 0, privileges, LINEMEDIAMODE_INTERACTIVEVOICE, &callParams);
    // A device without interactive voice refuses the first open with this error, so a data modem
    // is tried next. Any other error is reported as it is.
    if (static_cast<DWORD>(r) == LINEERR_INVALMEDIAMODE) {
      r = lineOpenA(g_app, device, &g_line, apiVersion, 0, 0, privileges, LINEMEDIAMODE_DATAMODEM, &callParams);
    }
    std::printf("open -> 0x%08lX\n", static_cast<unsigned long>(r));
    if (r == 0) {
      // Registration comes before "ready", so a script that waits for that word can send a
      // make-call request at once.
      lineRegisterRequestRecipient(g_app, 0, LINEREQUESTMODE_MAKECALL, 1);
      std::printf("ready\n");
      if (dial) {
        HCALL call = 0;
        // lineMakeCall works asynchronously: a positive result is a request id and not an error,
        // and the outcome comes later to the callback as LINE_REPLY.
        r = lineMakeCallA(g_line, &call, dial, 0, &callParams);
        std::printf("dial -> 0x%08lX\n", static_cast<unsigned long>(r));
      }
    }
  }

  // The timer limits the whole wait and also runs when no line was opened. Without a window its
  // WM_TIMER arrives with a null hwnd, which tells it apart from the timers of any window on this
  // thread.
  SetTimer(nullptr, 0, seconds * 1000, nullptr);
  MSG msg;
  while (!g_done && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.hwnd == nullptr) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // The line is closed before the shutdown, which ends the use of g_app and of the handles
  // obtained through it.
  if (g_line) lineClose(g_line);
  lineShutdown(g_app);
  std::printf("done\n");
  return 0;
}
