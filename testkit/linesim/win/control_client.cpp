/*
 * Finds a simulator's control window, sends it a command with WM_COPYDATA and collects the reply
 * text through a second WM_COPYDATA to a temporary window. Other functions poll the simulator's
 * log, and a small class makes the files and environment variables that tie one test to one
 * simulator. The waiting loops share pumpMessages, so windows of the calling thread, a simulator's
 * included, keep working meanwhile. A test exports its files' paths before the simulator's first
 * TAPI call, then waits for the announcement and sends commands.
 */
#include "control_client.h"

#include <atomic>

#include "../../handshake/announcement.h"
#include "config.h"
#include "control_protocol.h"

namespace dorvane::linesim::control {

std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  // The first call measures and the second converts. The length is passed explicitly, so no
  // terminating null is counted and a null inside the text would be kept.
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string narrow(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

namespace {

const wchar_t* const kReplyClass = L"DorvaneLineSimReply";

LRESULT CALLBACK replyWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    auto* reply = reinterpret_cast<std::string*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (cds && reply && cds->dwData == kReplyTag) {
      // The sender's data is readable just while this message is handled, so the text is copied
      // before returning. It may contain no terminator, hence the explicit length.
      reply->assign(static_cast<const char*>(cds->lpData), cds->cbData);
      return 1;
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

std::vector<Simulator> findSimulators() {
  std::vector<Simulator> out;
  HWND after = nullptr;
  while ((after = FindWindowExW(HWND_MESSAGE, after, kControlClass, nullptr)) != nullptr) {
    wchar_t title[1024] = {};
    GetWindowTextW(after, title, 1024);
    out.push_back({after, narrow(title)});
  }
  return out;
}

CommandResult sendCommand(const std::string& command, const std::string& configPath) {
  HWND target = nullptr;
  std::string why;
  if (configPath.empty()) {
    const auto sims = findSimulators();
    if (sims.size() == 1) target = sims[0].window;
    why = sims.empty() ? "no simulator is running" : "several simulators are running; name a configuration";
  } else {
    // One lookup by title (compared without regard to case). Walking the
    // windows one by one instead stops early when the window it stands on
    // goes away meanwhile, such as another process's simulator window.
    target = FindWindowExW(HWND_MESSAGE, nullptr, kControlClass, widen(controlWindowTitle(configPath)).c_str());
    why = "no simulator runs with " + toWindowsPath(configPath);
  }
  // The reason in why is prepared even when a window was found; it is used here alone, with
  // reached left false.
  if (!target) return CommandResult{false, false, why};
  return sendCommandTo(target, command);
}

HWND announcedSimulator(const std::string& announcePath, DWORD process) {
  return handshake::announcedWindow(widen(toWindowsPath(announcePath)), process, kControlClass);
}

HWND waitForSimulator(const std::string& announcePath, DWORD process, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (true) {
    // Looking comes before the deadline test, so a timeout of 0 still gives one look.
    if (HWND found = announcedSimulator(announcePath, process)) return found;
    if (GetTickCount64() >= end) return nullptr;
    pumpMessages(20);
  }
}

CommandResult sendCommand(const std::string& command, const SimFiles& files, DWORD process, DWORD timeoutMs) {
  HWND target = waitForSimulator(files.announce(), process, timeoutMs);
  if (!target) {
    std::string who = process ? "process " + std::to_string(process) : std::string("any process");
    return CommandResult{false, false, "no simulator of " + who + " announced itself in " + files.announce()};
  }
  return sendCommandTo(target, command);
}

CommandResult sendCommandTo(HWND target, const std::string& command) {
  CommandResult result;
  // A function-local static registers the class once per process, however many commands are sent.
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = replyWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kReplyClass;
    return RegisterClassExW(&wc);
  }();
  (void)atom;
  std::string reply;
  HWND replyWindow = CreateWindowExW(0, kReplyClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
  // The window gets the address of a local string, so it has to be destroyed before this function
  // returns. If it could not be made, the command is still sent, and the reply text falls back to
  // "ok" or "error".
  if (replyWindow) SetWindowLongPtrW(replyWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&reply));

  COPYDATASTRUCT cds{kCommandTag, static_cast<DWORD>(command.size()), const_cast<char*>(command.data())};
  DWORD_PTR answer = 0;
  // SMTO_NORMAL lets this thread handle incoming sent messages while it waits. That is needed
  // because the simulator sends its reply to replyWindow before it returns from this very message.
  // The 60 seconds exceed the 30 that the simulator allows for delivering that reply.
  const LRESULT sent = SendMessageTimeoutW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(replyWindow),
                                           reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 60000, &answer);
  if (replyWindow) DestroyWindow(replyWindow);
  if (!sent || answer == 0) {
    result.reply = "the simulator did not answer";
    return result;
  }
  result.reached = true;
  // The simulator's window returns 1 for a reply that starts with "ok" and 2 for another one; 0
  // means the command was not taken and was handled above.
  result.ok = answer == 1;
  result.reply = reply.empty() ? (result.ok ? "ok" : "error") : reply;
  return result;
}

std::vector<std::string> readLogLines(const std::string& logPath) {
  return handshake::readWholeLines(widen(toWindowsPath(logPath)));
}

std::vector<LogEntry> readLog(const std::string& logPath) {
  std::vector<LogEntry> entries;
  for (const auto& line : readLogLines(logPath)) {
    // Lines that do not parse are left out, so an index into this result may differ from the line
    // indexes that waitForLog takes and returns.
    if (auto e = parseLogLine(line)) entries.push_back(std::move(*e));
  }
  return entries;
}

void pumpMessages(DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (GetTickCount64() >= end) break;
    // Sleeps at most 10 ms, or less when input arrives, so messages are dispatched promptly and
    // the deadline is checked often without a busy loop.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  } while (GetTickCount64() < end);
}

std::optional<std::pair<size_t, LogEntry>> waitForLog(const std::string& logPath,
                                                      const std::function<bool(const LogEntry&)>& match,
                                                      DWORD timeoutMs, size_t fromLine) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (true) {
    const auto lines = readLogLines(logPath);
    // The whole log is read again on each pass, and a fromLine past its end simply keeps waiting.
    // After a match at index 7, passing 8 next time continues behind it.
    for (size_t i = fromLine; i < lines.size(); ++i) {
      auto e = parseLogLine(lines[i]);
      if (e && match(*e)) return std::make_pair(i, std::move(*e));
    }
    if (GetTickCount64() >= end) return std::nullopt;
    pumpMessages(20);
  }
}

std::optional<std::pair<size_t, LogEntry>> waitForLogText(const std::string& logPath, const std::string& text,
                                                          DWORD timeoutMs, size_t fromLine) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (true) {
    const auto lines = readLogLines(logPath);
    for (size_t i = fromLine; i < lines.size(); ++i) {
      if (lines[i].find(text) == std::string::npos) continue;
      // A line that contains the text but does not parse is passed over, and the search goes on
      // with the next one.
      if (auto e = parseLogLine(lines[i])) return std::make_pair(i, std::move(*e));
    }
    if (GetTickCount64() >= end) return std::nullopt;
    pumpMessages(20);
  }
}

namespace {

void writeText(const std::string& path, const std::string& text) {
  HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
}

}  // namespace

SimFiles::SimFiles(const std::string& configText, const std::string& tag) {
  static std::atomic<unsigned> counter{0};
  wchar_t dir[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, dir);
  // The process id separates test processes running at once, and the counter separates objects
  // made by one process within the same clock tick.
  const std::string stem = narrow(dir) + "linesim-" + tag + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(GetTickCount64()) + "-" + std::to_string(counter++);
  config_ = stem + ".ini";
  log_ = stem + ".log";
  announce_ = stem + ".announce";
  // Leftovers of an earlier run under the same name would otherwise satisfy a wait for a log line
  // or an announcement.
  DeleteFileW(widen(log_).c_str());
  DeleteFileW(widen(announce_).c_str());
  writeText(config_, configText);
}

SimFiles::~SimFiles() {
  DeleteFileW(widen(config_).c_str());
  DeleteFileW(widen(log_).c_str());
  DeleteFileW(widen(announce_).c_str());
}

void SimFiles::rewrite(const std::string& configText) const { writeText(config_, configText); }

void SimFiles::exportToEnvironment() const {
  SetEnvironmentVariableW(widen(kConfigVariable).c_str(), widen(config_).c_str());
  SetEnvironmentVariableW(widen(kLogVariable).c_str(), widen(log_).c_str());
  SetEnvironmentVariableW(widen(kAnnounceVariable).c_str(), widen(announce_).c_str());
}

}  // namespace dorvane::linesim::control
