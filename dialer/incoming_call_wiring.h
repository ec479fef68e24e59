// Incoming-call processing, the outgoing DDE, the caller-ID file and the
// caller web page behind the call logic's hooks (call_ports.h).
#pragma once

#include <string>

#include "call_ports.h"
#include "caller_file.h"
#include "caller_url.h"
#include "incoming_call.h"
#include "placeholders.h"

namespace dorvane {

// Lets the call logic reach the incoming-call code through three narrow interfaces. It keeps no
// state of its own and forwards each call to the object that does the work.
class IncomingCallModule final : public CallerFilePort, public IncomingCallPort, public CallerWebPagePort {
 public:
  // Stores references only, so all five arguments must outlive this object.
  IncomingCallModule(const DialWindowSettings& settings, IncomingCallHost& host, CallerFile& caller_file,
                     IncomingDde& dde, CallerUrl& url)
      : settings_(settings), host_(host), caller_file_(caller_file), dde_(dde), url_(url) {}

  // CallerFilePort
  bool WriteCallerFile(const std::string& number) override { return caller_file_.WriteCallerFile(number); }
  void WriteCalledNumber(const std::string& dial_string) override { caller_file_.WriteCalledNumber(dial_string); }
  void Timer9Timer() override { caller_file_.Timer9Timer(); }

  // IncomingCallPort
  void ProcessIncomingCall() override { dorvane::ProcessIncomingCall(settings_, host_, caller_file_, dde_, url_); }
  // Both texts are passed on; an empty `reported` makes the DDE side judge the call by `number`.
  void ChooseIncomingDde(const std::string& number, const std::string& reported) override {
    dde_.ChooseIncomingDde(number, reported);
  }
  void SendEndCallDde() override { dde_.SendEndCallDde(); }

  // CallerWebPagePort
  std::string ExpandCallPlaceholders(const std::string& text) override {
    // The qualification is needed because this member hides the free function of the same name.
    // The numbers are fetched on each call, so the text reflects the current call.
    return dorvane::ExpandCallPlaceholders(text, settings_, host_.Numbers());
  }
  void OpenCallerUrl(const std::string& url) override { url_.OpenCallerUrl(url); }

 private:
  // A reference and not a copy, so changed settings apply from the next call.
  const DialWindowSettings& settings_;
  IncomingCallHost& host_;
  CallerFile& caller_file_;
  IncomingDde& dde_;
  CallerUrl& url_;
};

}  // namespace dorvane
