/*
 * Moves the dial window's settings between the store and a DialWindowSettings, and derives values
 * from them. Loading takes each setting's fallback from a default-constructed struct and may also
 * write to the store, to complete the DDE string. Timer settings are held in seconds in the store
 * and the struct, but in milliseconds by the timers, so one function converts and limits them and
 * the first-run writer divides them back. That writer asks the store itself whether a value is
 * absent, because a loaded struct no longer shows it.
 */
#include "dial_settings.h"

#include <algorithm>

#include "text.h"

namespace dorvane {

// The store is not const because a missing DDE string is written back during the load. Section and
// key texts are the stored format: changing one makes existing values read as absent and fall back
// to the default.
DialWindowSettings LoadDialWindowSettings(SettingsStore& store) {
  DialWindowSettings s;
  // Stays unmodified, so the member initialisers of DialWindowSettings are the one place where
  // these defaults are kept.
  const DialWindowSettings d;  // defaults
  auto text = [&](const char* section, const char* ident, const std::string& def) {
    return store.ReadText(section, ident, def);
  };
  auto on = [&](const char* section, const char* ident, bool def) {
    return store.ReadSwitch(section, ident, def);
  };

  s.AKZ = text("Nummern", "AKZ", d.AKZ);
  s.Vorwahl = text("Nummern", "Vorwahl", d.Vorwahl);
  s.Anlage = text("Nummern", "Anlage", d.Anlage);
  s.DUWA = text("Nummern", "DUWA", d.DUWA);
  // The limit applies only to the copy in memory; a longer text stays uncut in the store. The
  // nine-character default fits within the ten allowed.
  s.LCR_DUWAS = Cut(text("Nummern", "LCR-DUWAS", d.LCR_DUWAS), kLcrDuwasMax);

  s.kommend = on("Fenster", "kommend", d.kommend);
  s.gehend = on("Fenster", "gehend", d.gehend);
  s.nofocus = on("Fenster", "nofocus", d.nofocus);
  s.showdialer = on("Fenster", "showdialer", d.showdialer);

  s.autoanswer = on("Dial", "autoanswer", d.autoanswer);
  s.Raute = on("Dial", "Raute", d.Raute);
  s.akz_start = text("Dial", "akz_start", d.akz_start);
  s.akz_ab = text("Dial", "akz_ab", d.akz_ab);

  s.close_hides = on("Fenster", "close_hides", d.close_hides);

  s.DDE_AKT = on("DDE", "DDE_AKT", d.DDE_AKT);
  s.INC_DDE_ServiceApp = text("DDE", "INC_DDE_ServiceApp", d.INC_DDE_ServiceApp);
  s.INC_DDE_Service = text("DDE", "INC_DDE_Service", d.INC_DDE_Service);
  s.INC_DDE_Topic = text("DDE", "INC_DDE_Topic", d.INC_DDE_Topic);
  s.INC_DDE_Item = text("DDE", "INC_DDE_Item", d.INC_DDE_Item);
  s.INC_DDE_AKZ = Cut(text("DDE", "INC_DDE_AKZ", d.INC_DDE_AKZ), kIncDdeAkzMax);
  // Reads with the marker instead of the struct's default "%callerid", which could not be told
  // apart from a stored "%callerid".
  s.INC_DDE_String = store.ReadText("DDE", "INC_DDE_String", kNoDdeString);
  if (s.INC_DDE_String == kNoDdeString) {
    // A prefix of "TEL:" with no suffix gives "TEL:%callerid"; with neither present the result is
    // "%callerid", the same as the struct's default.
    s.INC_DDE_String = store.ReadText("DDE", "INC_DDE_Prefix", "") + "%callerid" +
                       store.ReadText("DDE", "INC_DDE_Sufix", "");
    // Once this is stored, later loads find the string and skip this branch, so changes to the
    // prefix or suffix no longer have an effect.
    store.WriteText("DDE", "INC_DDE_String", s.INC_DDE_String);
  }
  s.INC_DDE_MacroEndCallString = text("DDE", "INC_DDE_MacroEndCallString", d.INC_DDE_MacroEndCallString);
  s.DDE_AKT_ohneID = on("DDE", "DDE_AKT_ohneID", d.DDE_AKT_ohneID);
  s.DDE_String_ohneID = text("DDE", "DDE_String_ohneID", d.DDE_String_ohneID);
  s.INC_DDE_Poke = on("DDE", "INC_DDE_Poke", d.INC_DDE_Poke);
  s.INC_DDE_ExecMacro = on("DDE", "INC_DDE_ExecMacro", d.INC_DDE_ExecMacro);
  s.INC_DDE_MacroEndCall = on("DDE", "INC_DDE_MacroEndCall", d.INC_DDE_MacroEndCall);
  s.INC_DDE_AKZ_Inc = on("DDE", "INC_DDE_AKZ_Inc", d.INC_DDE_AKZ_Inc);
  s.INC_DDE_AKZ_Out = on("DDE", "INC_DDE_AKZ_Out", d.INC_DDE_AKZ_Out);
  s.DDE_Externe = on("DDE", "DDE_Externe", d.DDE_Externe);
  s.DDE_Interne = on("DDE", "DDE_Interne", d.DDE_Interne);
  s.DDE_ConnectedID = on("DDE", "DDE_ConnectedID", d.DDE_ConnectedID);
  s.DDE_mask = text("DDE", "DDE_mask", d.DDE_mask);

  s.IE = on("IE", "IE", d.IE);
  s.IE_Out = on("IE", "IE_Out", d.IE_Out);
  s.IE_neuerIE = on("IE", "IE_neuerIE", d.IE_neuerIE);
  s.IE_OhneAKZ = on("IE", "IE_OhneAKZ", d.IE_OhneAKZ);
  s.IE_context = on("IE", "IE_context", d.IE_context);
  s.firefox_context = on("Firefox", "firefox_context", d.firefox_context);
  s.chrome_context = on("Chrome", "chrome_context", d.chrome_context);
  s.IE_OhneNr = text("IE", "IE_OhneNr", d.IE_OhneNr);
  s.IE_URL = text("IE", "IE_URL", d.IE_URL);
  s.IE_APPL = text("IE", "IE_APPL", d.IE_APPL);

  s.drop = on("Program", "drop", d.drop);
  s.answer = on("Program", "answer", d.answer);

  s.hk_strg = on("Hotkey", "hk_strg", d.hk_strg);
  s.hk_alt = on("Hotkey", "hk_alt", d.hk_alt);
  s.hk_clipboard = on("Hotkey", "hk_clipboard", d.hk_clipboard);
  s.hk_callfile = on("Hotkey", "hk_callfile", d.hk_callfile);
  s.hk_messagebox = on("Hotkey", "hk_messagebox", d.hk_messagebox);
  s.hk_taste = text("Hotkey", "hk_taste", d.hk_taste);
  s.hka_taste = text("Hotkey", "hka_taste", d.hka_taste);
  s.hka_strg = on("Hotkey", "hka_strg", d.hka_strg);
  s.hka_alt = on("Hotkey", "hka_alt", d.hka_alt);
  s.hkd_taste = text("Hotkey", "hkd_taste", d.hkd_taste);
  s.hkd_strg = on("Hotkey", "hkd_strg", d.hkd_strg);
  s.hkd_alt = on("Hotkey", "hkd_alt", d.hkd_alt);
  s.hks_taste = text("Hotkey", "hks_taste", d.hks_taste);
  s.hks_strg = on("Hotkey", "hks_strg", d.hks_strg);
  s.hks_alt = on("Hotkey", "hks_alt", d.hks_alt);

  s.CallFile_AddAKZ = on("CallFile", "CallFile_AddAKZ", d.CallFile_AddAKZ);
  s.MakeCallerFile = on("CallerFile", "MakeCallerFile", d.MakeCallerFile);
  s.DeleteCallerFile = on("CallerFile", "DeleteCallerFile", d.DeleteCallerFile);
  // Kept in seconds as read. Negative or very large values pass through here unchecked and are
  // limited only by TimerIntervalOfSeconds.
  s.ClearCallerFileAfterSeconds =
      store.ReadInteger("CallerFile", "ClearCallerFileAfterSeconds", d.ClearCallerFileAfterSeconds);
  s.CallerandCalledFile = on("CallerFile", "CallerandCalledFile", d.CallerandCalledFile);
  s.CallerFile_ohneAKZ = on("CallerFile", "CallerFile_ohneAKZ", d.CallerFile_ohneAKZ);
  s.CallerFile_external = on("CallerFile", "CallerFile_external", d.CallerFile_external);
  s.CallerFile_internal = on("CallerFile", "CallerFile_internal", d.CallerFile_internal);
  s.CallerFileName = text("CallerFile", "CallerFileName", d.CallerFileName);
  s.LookForCallFile = store.ReadInteger("CallFile", "LookForCallFile", d.LookForCallFile);
  s.CallFileName = text("CallFile", "CallFileName", d.CallFileName);
  return s;
}

// Widening to long long before multiplying avoids int overflow: 3,000,000 seconds become
// 3,000,000,000 ms, which is then limited to 2,147,483,647. For -5 the product -5000 becomes 0.
// After the clamp the cast back to int cannot lose anything.
int TimerIntervalOfSeconds(int seconds) {
  constexpr long long kTimerMaximum = 0x7FFFFFFF;
  return static_cast<int>(std::clamp(static_cast<long long>(seconds) * 1000, 0LL, kTimerMaximum));
}

// The limit covers the joined text, not each part. Empty parts add nothing, so the defaults give
// just "0"; "0", "030" and "1234" give "00301234".
std::string BuildOwnPrefix(const DialWindowSettings& settings) {
  return Cut(settings.AKZ + settings.Vorwahl + settings.Anlage, kOwnPrefixMax);
}

// CallerFileName alone decides. If it is absent, the other eight values are written too, even over
// ones already present.
bool WriteFirstRunFileSettings(SettingsStore& store, const DialWindowSettings& settings,
                               int caller_file_clear_ms, int call_file_poll_ms) {
  if (store.ReadText("CallerFile", "CallerFileName", kNoCallerFileName) != kNoCallerFileName)
    return false;
  store.WriteSwitch("CallerFile", "MakeCallerFile", settings.MakeCallerFile);
  store.WriteSwitch("CallerFile", "CallerFile_ohneAKZ", settings.CallerFile_ohneAKZ);
  store.WriteSwitch("CallerFile", "DeleteCallerFile", settings.DeleteCallerFile);
  store.WriteSwitch("CallerFile", "CallerandCalledFile", settings.CallerandCalledFile);
  // Whole seconds only: 1500 ms is stored as 1 and anything below 1000 ms as 0. The value comes
  // from the parameter, not from the settings struct.
  store.WriteInteger("CallerFile", "ClearCallerFileAfterSeconds", caller_file_clear_ms / 1000);
  // Storing the name is what makes the check above return false on later runs.
  store.WriteText("CallerFile", "CallerFileName", settings.CallerFileName);
  store.WriteInteger("CallFile", "LookForCallFile", call_file_poll_ms / 1000);
  store.WriteText("CallFile", "CallFileName", settings.CallFileName);
  store.WriteSwitch("CallFile", "CallFile_AddAKZ", settings.CallFile_AddAKZ);
  return true;
}

}  // namespace dorvane
