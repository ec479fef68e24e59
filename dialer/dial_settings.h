// The settings the dial window reads once when it is created, with their
// defaults, and the few values it writes back (the DDE string marker and the
// caller-file/call-file values of a first run).
#pragma once

#include <string>
#include <string_view>

#include "language.h"
#include "settings_store.h"

namespace dorvane {

// Default web address for the caller page: the number goes into the host name.
inline constexpr std::string_view kDefaultIeUrl = "http://%callerid.lookup.example.com/";

// Markers: defaults that no real value has, so an absent value can be told apart.
inline constexpr std::string_view kNoLineName = "noname";
inline constexpr std::string_view kNoDdeString = "nix";
inline constexpr std::string_view kNoCallerFileName = "noname";

// Room the dial window keeps for some texts; longer texts are cut.
inline constexpr std::size_t kLcrDuwasMax = 10;
inline constexpr std::size_t kIncDdeAkzMax = 20;
inline constexpr std::size_t kOwnPrefixMax = 50;

// One field per setting, named after the setting ("LCR-DUWAS" becomes
// LCR_DUWAS). Defaults are those of an absent value.
struct DialWindowSettings {
  // "Nummern"
  std::string AKZ = "0";
  std::string Vorwahl;
  std::string Anlage;
  std::string DUWA;
  std::string LCR_DUWAS = "123456789";
  // "Fenster"
  bool kommend = false;
  bool gehend = false;
  bool nofocus = true;
  bool showdialer = false;
  bool close_hides = true;
  // "Dial"
  bool autoanswer = true;
  bool Raute = false;
  std::string akz_start = "0";
  std::string akz_ab;
  // "DDE"
  bool DDE_AKT = false;
  std::string INC_DDE_ServiceApp;
  std::string INC_DDE_Service;
  std::string INC_DDE_Topic;
  std::string INC_DDE_Item;
  std::string INC_DDE_AKZ;
  std::string INC_DDE_String = "%callerid";
  std::string INC_DDE_MacroEndCallString;
  bool DDE_AKT_ohneID = false;
  std::string DDE_String_ohneID;
  bool INC_DDE_Poke = true;
  bool INC_DDE_ExecMacro = false;
  bool INC_DDE_MacroEndCall = false;
  bool INC_DDE_AKZ_Inc = false;
  bool INC_DDE_AKZ_Out = false;
  bool DDE_Externe = true;
  bool DDE_Interne = true;
  bool DDE_ConnectedID = false;
  std::string DDE_mask;
  // "IE", "Firefox", "Chrome"
  bool IE = false;
  bool IE_Out = false;
  bool IE_neuerIE = false;
  bool IE_OhneAKZ = false;
  bool IE_context = true;
  bool firefox_context = true;
  bool chrome_context = false;
  std::string IE_OhneNr;
  std::string IE_URL{kDefaultIeUrl};
  std::string IE_APPL;
  // "Program": visibility of the drop and answer buttons
  bool drop = true;
  bool answer = true;
  // "Hotkey"
  bool hk_strg = false;
  bool hk_alt = true;
  bool hk_clipboard = true;
  bool hk_callfile = false;
  bool hk_messagebox = false;
  std::string hk_taste = "W";
  std::string hka_taste = "A";
  bool hka_strg = false;
  bool hka_alt = true;
  std::string hkd_taste = "T";
  bool hkd_strg = false;
  bool hkd_alt = true;
  std::string hks_taste = "Y";
  bool hks_strg = false;
  bool hks_alt = true;
  // "CallFile", "CallerFile"
  bool CallFile_AddAKZ = true;
  bool MakeCallerFile = false;
  bool DeleteCallerFile = true;
  int ClearCallerFileAfterSeconds = 0;
  bool CallerandCalledFile = false;
  bool CallerFile_ohneAKZ = true;
  bool CallerFile_external = true;
  bool CallerFile_internal = true;
  std::string CallerFileName = "c:\\call\\caller.txt";
  int LookForCallFile = 0;
  std::string CallFileName = "c:\\call\\call.txt";
};

// Reads every value above in the dial window's order. When "INC_DDE_String"
// is absent it is built from "INC_DDE_Prefix" + "%callerid" + "INC_DDE_Sufix"
// and written back.
DialWindowSettings LoadDialWindowSettings(SettingsStore& store);

// A timer's interval in milliseconds for a setting in seconds: at most what a
// Windows timer takes (0x7FFFFFFF ms, about 24.8 days); 0, and so off, for a
// negative value.
int TimerIntervalOfSeconds(int seconds);

// "AKZ" + "Vorwahl" + "Anlage", the full number of the own telephone system.
std::string BuildOwnPrefix(const DialWindowSettings& settings);

// At close: when "CallerFile" "CallerFileName" is absent, writes the nine
// caller-file and call-file values so that a first run leaves them in the
// store. The two intervals are passed in milliseconds, as the timers hold them.
// Returns true when it wrote them.
bool WriteFirstRunFileSettings(SettingsStore& store, const DialWindowSettings& settings,
                               int caller_file_clear_ms, int call_file_poll_ms);

}  // namespace dorvane
