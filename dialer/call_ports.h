// The hooks through which the call logic reaches the modules around it: the
// automation events, the caller-ID file, the incoming-call processing with its
// outgoing DDE, the caller web page and the clipboard. Each comes with a
// do-nothing implementation that stands in until its module is wired up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dorvane {

// One value handed to an automation event: a call handle or a count, a text,
// or a flag.
using CallEventArg = std::variant<std::int64_t, std::string, bool>;

// The dispatcher of the automation events ("onringback", "onidle", ...).
class CallEventPort {
 public:
  virtual ~CallEventPort() = default;
  virtual void FireCallEvent(std::string_view name, const std::vector<CallEventArg>& args) = 0;
};

// The caller-ID file.
class CallerFilePort {
 public:
  virtual ~CallerFilePort() = default;
  // Writes the number of the call; false when the file could not be written.
  virtual bool WriteCallerFile(const std::string& number) = 0;
  // After a successful lineMakeCall: writes the dial string when the settings
  // ask for it.
  virtual void WriteCalledNumber(const std::string& dial_string) = 0;
  // The clear timer (Timer9) fired: the file keeps only its prefix.
  virtual void Timer9Timer() = 0;
};

// What happens for an incoming call beyond the dial window: the caller's
// number, the caller-ID file, DDE to another program and the web page; and the
// DDE message at the end of a call.
class IncomingCallPort {
 public:
  virtual ~IncomingCallPort() = default;
  virtual void ProcessIncomingCall() = 0;
  // `number` is the cleaned number that is sent; `reported` is the id as the
  // line reported it, on which the internal/external class is decided.
  virtual void ChooseIncomingDde(const std::string& number, const std::string& reported) = 0;
  virtual void SendEndCallDde() = 0;
};

// The caller web page (or program) opened with a filled template.
class CallerWebPagePort {
 public:
  virtual ~CallerWebPagePort() = default;
  // The template with "%callerid", "%callednr" and "%linename" filled in.
  virtual std::string ExpandCallPlaceholders(const std::string& text) = 0;
  virtual void OpenCallerUrl(const std::string& url) = 0;
};

// The clipboard's text.
class ClipboardPort {
 public:
  virtual ~ClipboardPort() = default;
  // nullopt when the clipboard holds no text.
  virtual std::optional<std::string> Text() = 0;
};

class NoCallEvents final : public CallEventPort {
 public:
  void FireCallEvent(std::string_view, const std::vector<CallEventArg>&) override {}
};

class NoCallerFile final : public CallerFilePort {
 public:
  bool WriteCallerFile(const std::string&) override { return true; }
  void WriteCalledNumber(const std::string&) override {}
  void Timer9Timer() override {}
};

class NoIncomingCallProcessing final : public IncomingCallPort {
 public:
  void ProcessIncomingCall() override {}
  void ChooseIncomingDde(const std::string&, const std::string&) override {}
  void SendEndCallDde() override {}
};

class NoCallerWebPage final : public CallerWebPagePort {
 public:
  std::string ExpandCallPlaceholders(const std::string& text) override { return text; }
  void OpenCallerUrl(const std::string&) override {}
};

class NoClipboard final : public ClipboardPort {
 public:
  std::optional<std::string> Text() override { return std::nullopt; }
};

// The hooks of the call logic, each defaulting to its do-nothing stand-in.
struct CallPorts {
  CallEventPort* events = nullptr;
  CallerFilePort* caller_file = nullptr;
  IncomingCallPort* incoming = nullptr;
  CallerWebPagePort* web_page = nullptr;
  ClipboardPort* clipboard = nullptr;
};

}  // namespace dorvane
