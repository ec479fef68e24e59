/*
 * Passes the number of an incoming call on to the caller file, to another program by DDE and to a
 * web page, and sends a closing DDE text at the end of the call. `ProcessIncomingCall` sets the
 * order: the number is stored in the host first, because the DDE and web page templates are filled
 * from the host's numbers. Internal or external is decided on the id as reported, while the
 * cleaned number is what gets sent. `IncomingDdeSent` links the two DDE stages.
 */
#include "incoming_call.h"

#include "number_prep.h"
#include "text.h"

namespace dorvane {

namespace {
constexpr std::size_t kNumberMax = 50;
}

bool IsExternalNumber(std::string_view reported, std::string_view akz) {
  reported = Trim(reported);
  return reported.starts_with('+') || BeginsWithCodeThenZero(CleanNumber(reported), akz);
}

// "07111234" with the mask "(XXXX) XXXX ext" gives "(0711) 1234": the walk stops at the last
// digit, so the rest of the mask is not copied. A blank number comes back unchanged, without the
// mask's fixed characters.
std::string ApplyDdeMask(std::string_view number, std::string_view mask) {
  if (Trim(number).empty()) return std::string(number);
  std::string result;
  std::size_t next = 0;
  for (const char m : mask) {
    if (m == 'X' || m == 'x') {
      if (next < number.size()) result += number[next++];
      if (next >= number.size()) break;
    } else {
      result += m;
    }
  }
  return result;
}

std::string DdeProgramCommandLine(const DialWindowSettings& settings) {
  if (settings.INC_DDE_ServiceApp.empty()) return settings.INC_DDE_Service + " " + settings.INC_DDE_Topic;
  // A setting that already starts with a quote is taken as it is, so parameters may follow the
  // quoted path.
  if (settings.INC_DDE_ServiceApp.front() == '"') return settings.INC_DDE_ServiceApp;
  return "\"" + settings.INC_DDE_ServiceApp + "\"";
}

void IncomingDde::ChooseIncomingDde(const std::string& number, std::string_view reported) {
  if (reported.empty()) reported = number;
  const bool external = IsExternalNumber(reported, settings_.INC_DDE_AKZ);
  const bool send = (settings_.DDE_Interne && settings_.DDE_Externe) ||
                    (settings_.DDE_Interne && !external) || (settings_.DDE_Externe && external);
  // The error is shown only with both switches off; a call that fails to match the single active
  // switch is skipped silently.
  if (!settings_.DDE_Interne && !settings_.DDE_Externe) {
    status_.ShowLabel1Error(std::string(kErrorDdeInternExtern));
    return;
  }
  if (send) SendIncomingDde(number, reported);
}

std::string IncomingDde::RedirectingNumber() {
  return Cut(CleanNumber(Trim(call_.QueryRedirectingId())), kNumberMax);
}

std::string IncomingDde::ExpandDdePlaceholders(std::string_view text, std::string_view number) {
  // Queried only while the number is empty. The result is stored in the call state before
  // `Numbers` is read again below, so the template sees it.
  if (call_.Numbers().CalledNumber.empty()) call_.SetCalledNumber(RedirectingNumber());
  return dorvane::ExpandDdePlaceholders(text, number, call_.Numbers());
}

void IncomingDde::SendIncomingDde(const std::string& number, std::string_view reported) {
  if (reported.empty()) reported = number;
  std::string v = number;
  const std::string& akz = settings_.INC_DDE_AKZ;
  // The code is removed before the mask is applied: with code "0", "00711123" becomes "0711123",
  // and the mask "XXXX/XXX" makes it "0711/123". The prefix test is needed because a "+" caller
  // counts as external without the code.
  if (!v.empty() && !akz.empty() && settings_.INC_DDE_AKZ_Inc && IsExternalNumber(reported, akz) &&
      v.starts_with(akz)) {
    v.erase(0, akz.size());
  }
  if (!settings_.DDE_mask.empty()) v = ApplyDdeMask(v, settings_.DDE_mask);

  const std::string command_line = DdeProgramCommandLine(settings_);
  if (EqualsIgnoreCase(settings_.INC_DDE_Service, "MSACCESS")) {
    // The result is ignored; the next `Open` closes this link, connects again and decides.
    client_.Open(settings_.INC_DDE_Service, settings_.INC_DDE_Topic, command_line);
  }
  if (!client_.Open(settings_.INC_DDE_Service, settings_.INC_DDE_Topic, command_line)) {
    status_.ShowLabel1Error(std::string(kErrorDdeConnect));
    IncomingDdeSent = false;
    return;
  }
  if (settings_.INC_DDE_Poke) {
    if (client_.Poke(settings_.INC_DDE_Item, ExpandDdePlaceholders(settings_.INC_DDE_String, v))) {
      IncomingDdeSent = true;
    } else {
      status_.ShowLabel1Error(std::string(kErrorDdePoke));
    }
  }
  // Not an alternative to the poke: with both switches on the text goes out both ways, and one
  // success sets the flag.
  if (settings_.INC_DDE_ExecMacro) {
    if (client_.Execute(ExpandDdePlaceholders(settings_.INC_DDE_String, v))) {
      IncomingDdeSent = true;
    } else {
      status_.ShowLabel1Error(std::string(kErrorDdeExecute));
    }
  }
  client_.Close();
}

void IncomingDde::SendEndCallDde() {
  // Cleared before the early returns, so the flag is reset even when no closing text is
  // configured.
  IncomingDdeSent = false;
  if (!settings_.INC_DDE_MacroEndCall) return;
  const bool poke = settings_.INC_DDE_Poke;
  // Here poke takes precedence, and an empty text is not executed.
  const bool execute = !poke && settings_.INC_DDE_ExecMacro && !settings_.INC_DDE_MacroEndCallString.empty();
  if (!poke && !execute) return;
  // Built in a local copy: the call has ended, so CALLEDNUMBER stays empty.
  CallNumbers numbers = call_.Numbers();
  if (numbers.CalledNumber.empty()) numbers.CalledNumber = RedirectingNumber();
  const std::string text = dorvane::ExpandDdePlaceholders(settings_.INC_DDE_MacroEndCallString, {}, numbers);
  client_.Open(settings_.INC_DDE_Service, settings_.INC_DDE_Topic, DdeProgramCommandLine(settings_));
  if (poke) {
    client_.Poke(settings_.INC_DDE_Item, text);
  } else {
    client_.Execute(text);
  }
  client_.Close();
}

void ProcessIncomingCall(const DialWindowSettings& settings, IncomingCallHost& host, CallerFile& caller_file,
                         IncomingDde& dde, CallerUrl& url) {
  const std::string reported = host.QueryCallerId();
  const std::string n = CleanNumber(reported);
  host.SetOfferingStatus();
  host.SetCurrentNumber(Cut(n, kNumberMax));
  // The clear timer stops; the file is written only for a number, whose class
  // the reported id decides.
  if (settings.MakeCallerFile) caller_file.WriteNumber(n.empty() ? n : reported, kErrorCallerFileIncoming);
  if (settings.DDE_AKT) {
    if (!n.empty()) {
      dde.ChooseIncomingDde(n, reported);
    } else if (settings.DDE_AKT_ohneID) {
      // The text for calls without a number skips the internal/external choice.
      dde.SendIncomingDde(settings.DDE_String_ohneID);
    }
  }
  // Read after the DDE step, which may have filled in CalledNumber.
  const CallNumbers numbers = host.Numbers();
  // Without a number, the page opens only if `IE_OhneNr` is neither empty nor "0".
  if (settings.IE && (!numbers.CurrentNumber.empty() || (!settings.IE_OhneNr.empty() && settings.IE_OhneNr != "0"))) {
    url.OpenCallerUrl(ExpandCallPlaceholders(settings.IE_URL, settings, numbers));
  }
}

}  // namespace dorvane
