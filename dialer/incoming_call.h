// Incoming calls: the caller's number is shown and published, written into
// the caller-ID file, handed by DDE to another program and put into the
// caller web page. At the end of the call a second DDE text can follow.
#pragma once

#include <string>
#include <string_view>

#include "caller_file.h"
#include "caller_url.h"
#include "dial_settings.h"
#include "incoming_call_ports.h"
#include "placeholders.h"

namespace dorvane {

inline constexpr std::string_view kErrorDdeInternExtern = "Error DDE intern/extern";
inline constexpr std::string_view kErrorDdeConnect = "Error DDE-Connect";
inline constexpr std::string_view kErrorDdePoke = "Error DDE Poke";
inline constexpr std::string_view kErrorDdeExecute = "Error DDE-Execute";

// An external caller: the caller id as the line reported it, trimmed, begins
// with "+", or its cleaned number begins with the code `akz` followed by "0"
// (empty code: begins with "0"), so that "0 0711 12345" and "(0)0711 12345"
// count as external as "0071112345" does.
bool IsExternalNumber(std::string_view reported, std::string_view akz);

// The number formatted by the mask: "X"/"x" takes the next character of the
// number (the walk ends after the number's last one), anything else is copied.
std::string ApplyDdeMask(std::string_view number, std::string_view mask);

// The command line that starts the receiving program when it does not
// answer: "INC_DDE_ServiceApp" in quotes, or service, blank, topic.
std::string DdeProgramCommandLine(const DialWindowSettings& settings);

// The dial window's call state as the outgoing DDE reads and writes it.
class DdeCallState {
 public:
  virtual ~DdeCallState() = default;
  virtual CallNumbers Numbers() const = 0;  // CurrentNumber, CalledNumber, LineName
  // Queries the call information of CurrentCall and returns its redirecting
  // id text as the line reported it (empty when absent or the query failed).
  virtual std::string QueryRedirectingId() = 0;
  // CalledNumber := number (first 50 characters), published as "CALLEDNUMBER".
  virtual void SetCalledNumber(const std::string& number) = 0;
};

// The outgoing DDE on incoming calls and at their end.
class IncomingDde {
 public:
  // `incoming_dde_sent` is the dial window's IncomingDdeSent.
  IncomingDde(const DialWindowSettings& settings, DdeClientPort& client, CallStatusPort& status,
              DdeCallState& call, bool& incoming_dde_sent)
      : IncomingDdeSent(incoming_dde_sent), settings_(settings), client_(client), status_(status), call_(call) {}

  // Set when an incoming-call text was delivered; cleared when sending the
  // end-of-call text starts and when a connection fails.
  bool& IncomingDdeSent;

  // Sends or not by the internal/external switches; the class is decided on
  // `reported`, the caller id as the line reported it (default: `number`).
  void ChooseIncomingDde(const std::string& number, std::string_view reported = {});
  // `number` is the cleaned caller number, or the no-number text.
  void SendIncomingDde(const std::string& number, std::string_view reported = {});
  // The end-of-call text; the line callback calls it while IncomingDdeSent is set.
  void SendEndCallDde();

  // The template filled for the call in progress: an empty CalledNumber is
  // filled from the call information's redirecting id and published.
  std::string ExpandDdePlaceholders(std::string_view text, std::string_view number);

 private:
  std::string RedirectingNumber();

  const DialWindowSettings& settings_;
  DdeClientPort& client_;
  CallStatusPort& status_;
  DdeCallState& call_;
};

// What ProcessIncomingCall needs of the dial window beyond the outgoing DDE.
class IncomingCallHost : public DdeCallState {
 public:
  // Queries the call information of CurrentCall; the caller id text as the
  // line reported it (empty when absent).
  virtual std::string QueryCallerId() = 0;
  // StatusText := the word "@offering" of the active language (30 characters).
  virtual void SetOfferingStatus() = 0;
  // CurrentNumber := number (first 50 characters), published as "CURRENTNUMBER".
  virtual void SetCurrentNumber(const std::string& number) = 0;
};

// A call was offered (or accepted without having been offered).
void ProcessIncomingCall(const DialWindowSettings& settings, IncomingCallHost& host, CallerFile& caller_file,
                         IncomingDde& dde, CallerUrl& url);

}  // namespace dorvane
