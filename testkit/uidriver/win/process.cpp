// Starting, waiting for and ending the programs under test.
#include "uidriver.h"

#include <algorithm>
#include <cstdio>

#include "handles.h"

namespace uidriver {
namespace {

std::wstring_view env_name(std::wstring_view entry) {
  // Entries such as "=C:=C:\dir" keep a drive's current folder; their name
  // starts with the '='.
  const size_t equals = entry.find(L'=', 1);
  return entry.substr(0, equals == std::wstring_view::npos ? entry.size() : equals);
}

int compare_names(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) -
         CSTR_EQUAL;
}

// This process's environment with the extra variables added or replaced,
// sorted by name without regard to case as CreateProcess expects.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::wstring> entries;
  if (wchar_t* strings = ::GetEnvironmentStringsW()) {
    for (const wchar_t* at = strings; *at; at += wcslen(at) + 1) entries.emplace_back(at);
    ::FreeEnvironmentStringsW(strings);
  }
  for (const auto& [name, value] : extra) {
    const std::wstring wide_name = widen(name);
    std::erase_if(entries, [&](const std::wstring& entry) { return compare_names(env_name(entry), wide_name) == 0; });
    entries.push_back(wide_name + L"=" + widen(value));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    return compare_names(env_name(a), env_name(b)) < 0;
  });
  std::wstring block;
  for (const auto& entry : entries) {
    block += entry;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

}  // namespace

std::string beside_this_program(std::string_view file_name) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::string(file_name);
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  path.resize(path.find_last_of(L"\\/") + 1);
  return narrow(path) + std::string(file_name);
}

std::string quote_argument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(arg);
  std::string quoted = "\"";
  for (size_t i = 0;; ++i) {
    size_t backslashes = 0;
    while (i < arg.size() && arg[i] == '\\') {
      ++i;
      ++backslashes;
    }
    if (i == arg.size()) {
      quoted.append(backslashes * 2, '\\');  // they precede the closing quote
      break;
    }
    if (arg[i] == '"') {
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    quoted += arg[i];
  }
  quoted += '"';
  return quoted;
}

Process::Process(Process&& other) noexcept
    : process_(std::exchange(other.process_, nullptr)), id_(std::exchange(other.id_, 0)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    reset();
    process_ = std::exchange(other.process_, nullptr);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

Process::~Process() { reset(); }

void Process::reset() noexcept {
  if (!process_) return;
  if (running()) kill();
  ::CloseHandle(process_);
  process_ = nullptr;
  id_ = 0;
}

Process Process::start(const LaunchOptions& options) {
  std::string command_line = options.command_line;
  if (command_line.empty()) {
    command_line = quote_argument(options.program);
    for (const auto& arg : options.args) {
      command_line += ' ';
      command_line += quote_argument(arg);
    }
  }
  const std::wstring wide_command_line = widen(command_line);
  const std::wstring program = widen(options.program);
  const std::wstring working_dir = widen(options.working_dir);
  std::wstring environment;
  if (!options.env.empty()) environment = environment_block(options.env);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // On a loaded machine Wine now and then fails to start a process that
  // starts fine a moment later; only a missing or unrunnable program counts
  // as a failure at once.
  constexpr int kAttempts = 4;
  for (int attempt = 1;; ++attempt) {
    std::wstring writable = wide_command_line;  // CreateProcessW may write to it
    if (::CreateProcessW(program.empty() ? nullptr : program.c_str(), writable.data(), nullptr, nullptr, FALSE,
                         CREATE_UNICODE_ENVIRONMENT, environment.empty() ? nullptr : environment.data(),
                         working_dir.empty() ? nullptr : working_dir.c_str(), &startup, &info)) {
      break;
    }
    const DWORD error = ::GetLastError();
    const bool lasting = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                         error == ERROR_BAD_EXE_FORMAT || error == ERROR_DIRECTORY;
    if (lasting || attempt == kAttempts) {
      ::fprintf(stderr, "uidriver: cannot start %s (error %lu)\n", command_line.c_str(),
                static_cast<unsigned long>(error));
      return {};
    }
    ::Sleep(250);
  }
  ::CloseHandle(info.hThread);
  Process process;
  process.process_ = info.hProcess;
  process.id_ = info.dwProcessId;
  return process;
}

bool Process::running() const {
  return process_ && ::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> Process::wait_exit(Millis timeout) {
  if (!process_) return std::nullopt;
  bool ended = false;
  wait_until(
      [&] {
        ended = ::WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
        return ended;
      },
      timeout);
  DWORD code = 0;
  if (!ended || !::GetExitCodeProcess(process_, &code)) return std::nullopt;
  return code;
}

bool Process::kill(UINT exit_code) {
  if (!process_) return false;
  ::TerminateProcess(process_, exit_code);
  return ::WaitForSingleObject(process_, 5000) == WAIT_OBJECT_0;
}

HWND Process::main_window(std::string_view class_name, Millis timeout) const {
  if (!process_) return nullptr;
  WindowQuery query;
  query.class_name = std::string(class_name);
  query.process_id = id_;
  query.visible_only = true;
  return find_window(query, timeout);
}

}  // namespace uidriver
