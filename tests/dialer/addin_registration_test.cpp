// The Office add-in registration: the version probe over the hosts'
// versioned ProgIDs, and the keys of both add-ins for every switch
// combination, over in-memory registries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>

#include "addin_registration.h"
#include "office_addin_key.h"

namespace dorvane {
namespace {

using Strings = std::vector<std::string>;

// ---- version probe ------------------------------------------------------------------

TEST(OfficeVersionProbeTest, TheNewestVersionOfAnyHostDecides) {
  // The set holds the ProgIDs that the probe reports as registered; 0 as the version means that no
  // Office was found.
  struct Case {
    const char* name;
    std::set<std::string> installed;
    int version;
  };
  // Versions 10 to 17 of Outlook, Word and Excel count. The rows with 9 and 18 lie just outside
  // that range, and Access and PowerPoint are not asked about even when they are installed.
  const Case cases[] = {
      {"none", {}, 0},
      {"Office 2007", {"Outlook.Application.12", "Word.Application.12", "Excel.Application.12"}, 12},
      {"Office 2010 Word only", {"Word.Application.14"}, 14},
      {"Office 2016 Excel only", {"Excel.Application.16"}, 16},
      {"mixed: Word 14 with Outlook 12", {"Outlook.Application.12", "Word.Application.14"}, 14},
      {"mixed: Outlook 16 with Excel 11", {"Excel.Application.11", "Outlook.Application.16"}, 16},
      {"oldest probed", {"Excel.Application.10"}, 10},
      {"newest probed", {"Outlook.Application.17"}, 17},
      {"too old", {"Outlook.Application.9"}, 0},
      {"too new", {"Word.Application.18"}, 0},
      {"unversioned only", {"Outlook.Application", "Word.Application"}, 0},
      {"other programs' ProgIDs", {"Access.Application.14", "PowerPoint.Application.16"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProbeOfficeVersion([&](const std::string& id) { return c.installed.count(id) != 0; }), c.version);
  }
}

// Going from the newest version down is what makes the first hit the highest version, so the probe
// can stop there without comparing.
TEST(OfficeVersionProbeTest, ProbesHostsInOrderPerVersionAndStopsAtTheFirstHit) {
  Strings probed;
  const int version = ProbeOfficeVersion([&](const std::string& id) {
    probed.push_back(id);
    return id == "Word.Application.16";
  });
  EXPECT_EQ(version, 16);
  EXPECT_EQ(probed, (Strings{"Outlook.Application.17", "Word.Application.17", "Excel.Application.17",
                             "Outlook.Application.16", "Word.Application.16"}));

  // The second run has no hit and so shows the full length of the search.
  probed.clear();
  ProbeOfficeVersion([&](const std::string& id) {
    probed.push_back(id);
    return false;
  });
  // Eight versions, 17 down to 10, times three hosts. The assertion also ends the test before
  // back() could be called on an empty list.
  ASSERT_EQ(probed.size(), 24u);
  EXPECT_EQ(probed.back(), "Excel.Application.10");
}

// All three probes for version 16 throw here, and the search still has to go on down to Outlook
// 12.
TEST(OfficeVersionProbeTest, AProbeThatFailsCountsAsNotInstalled) {
  const int version = ProbeOfficeVersion([](const std::string& id) -> bool {
    if (id.find(".16") != std::string::npos) throw std::runtime_error("class not registered");
    return id == "Outlook.Application.12";
  });
  EXPECT_EQ(version, 12);
}

// ---- the key record ---------------------------------------------------------------------

TEST(OfficeAddinKeyTest, PathsInBothSpellings) {
  // The two spellings differ only in the fixed part of the path; the host and the ProgID keep
  // their case in both.
  EXPECT_EQ(OfficeAddinKeyPath("Outlook", kRibbonAddinProgId),
            "\\Software\\Microsoft\\Office\\Outlook\\AddIns\\Dorvaneaddin2.Dorvaneaddin2_");
  EXPECT_EQ(OfficeAddinKeyPath("Word", kCommandBarAddinProgId, AddinKeySpelling::LowerCase),
            "\\software\\microsoft\\office\\Word\\addins\\DorvaneAddin.DVCTIAddin_");
}

TEST(OfficeAddinKeyTest, RecordsOfBothAddinsInWritingOrder) {
  using V = OfficeAddinKeyValue;
  // The fields are name, whether it is a number, text and number; the field that does not apply
  // stays empty or 0. Comparing whole vectors fixes the order of writing too. The empty
  // Description is a value of its own and is not left out.
  EXPECT_EQ(CommandBarAddinRecord().Values(),
            (std::vector<V>{{"FriendlyName", false, "Dorvane Addin", 0},
                            {"Description", false, "", 0},
                            {"CommandLineSafe", true, "", 0},
                            {"LoadBehavior", true, "", 3}}));
  EXPECT_EQ(RibbonAddinRecord().Values(),
            (std::vector<V>{{"FriendlyName", false, "DorvaneAddinV2", 0},
                            {"Description", false, "Dorvane Office Addin", 0},
                            {"CommandLineSafe", true, "", 0},
                            {"LoadBehavior", true, "", 3},
                            {"ADXStartMode", false, "NORMAL", 0}}));
}

// ---- the keys --------------------------------------------------------------------------------

constexpr const char* kHosts[] = {"Outlook", "Word", "Excel", "Access"};

// Uses the lower-case spelling, while the stale keys are planted under the other one. The tests
// therefore also rely on the registry treating both as the same key.
std::string Key(const std::string& host, std::string_view prog_id) {
  return OfficeAddinKeyPath(host, prog_id, AddinKeySpelling::LowerCase);
}

// Any other name counts as Access, which is enough for the four names in kHosts.
bool SwitchOf(const AddinSwitches& s, const std::string& host) {
  if (host == "Outlook") return s.outlook;
  if (host == "Word") return s.word;
  if (host == "Excel") return s.excel;
  return s.access;
}

// Every add-in key of both add-ins, stale, with a value of its own; the
// machine's root holds both add-ins too.
void PlantStaleKeys(MemoryRegistry& registry) {
  // The extra value "Stale" shows later whether a key was deleted and made anew or merely written
  // over. Access gets no command-bar key, because that add-in is not registered there.
  for (const std::string host : kHosts) {
    registry.SetString(OfficeAddinKeyPath(host, kRibbonAddinProgId), "Stale", "yes");
    if (host != "Access") registry.SetString(OfficeAddinKeyPath(host, kCommandBarAddinProgId), "Stale", "yes");
  }
}

// The add-in keys present, in lower case, sorted.
Strings AddinKeys(const MemoryRegistry& registry) {
  Strings out;
  for (const std::string& key : registry.Keys()) {
    // The lower-case search text finds keys planted under "AddIns" because the registry lists its
    // keys normalized.
    if (key.find("\\addins\\") != std::string::npos) out.push_back(key);
  }
  return out;
}

std::string Lower(std::string text) {
  // std::tolower is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Checks in both directions: each value of the record must be present with its type and content,
// and the key may hold no others.
void ExpectRecord(const MemoryRegistry& registry, const std::string& key, const OfficeAddinKeyRecord& record) {
  Strings names;
  for (const auto& value : record.Values()) {
    SCOPED_TRACE(key + " " + value.name);
    const auto got = registry.Get(key, value.name);
    // Leaves only this helper, before the empty optional is dereferenced; the calling test carries
    // on.
    ASSERT_TRUE(got);
    if (value.is_number) {
      EXPECT_EQ(got->type, MemoryRegistry::Value::Type::Dword);
      EXPECT_EQ(got->number, value.number);
    } else {
      EXPECT_EQ(got->type, MemoryRegistry::Value::Type::String);
      EXPECT_EQ(got->text, value.text);
    }
    names.push_back(Lower(value.name));
  }
  // Nothing else in it: the stale value went with the old key.
  Strings present;
  for (const std::string& name : registry.ValueNames()) {
    // Entries have the form key|name. With the bar in the prefix, a key whose path merely begins
    // the same way does not match.
    const std::string prefix = MemoryRegistry::Normalize(key) + "|";
    if (name.rfind(prefix, 0) == 0) present.push_back(name.substr(prefix.size()));
  }
  // The record's names come in writing order and have to be sorted to compare with the registry's
  // list.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(present, names);
}

// Five versions times 16 switch settings, each starting from fresh registries full of stale keys.
TEST(AddinKeysTest, EverySwitchCombinationRegistersExactlyOneAddinForTheSwitchedOnHosts) {
  // 13 and 14 lie on either side of the change from the command-bar to the ribbon add-in; 0 means
  // no Office and is treated like the old versions.
  for (int version : {0, 12, 13, 14, 16}) {
    for (int bits = 0; bits < 16; ++bits) {
      // One bit for each host: 5, for example, is 1 + 4 and switches on Outlook and Excel.
      const AddinSwitches s{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
      SCOPED_TRACE("version " + std::to_string(version) + " switches " + std::to_string(bits));
      MemoryRegistry hkcu, hklm;
      PlantStaleKeys(hkcu);
      PlantStaleKeys(hklm);
      WriteAddinKeys(hkcu, hklm, version, s);

      const bool ribbon = version >= 14;
      // Below version 14 a switched-on Access adds nothing, so with bits = 8 the list stays empty.
      Strings expected;
      for (const std::string host : kHosts) {
        if (!SwitchOf(s, host)) continue;
        if (ribbon) {
          expected.push_back(MemoryRegistry::Normalize(Key(host, kRibbonAddinProgId)));
          ExpectRecord(hkcu, Key(host, kRibbonAddinProgId), RibbonAddinRecord());
        } else if (host != "Access") {
          expected.push_back(MemoryRegistry::Normalize(Key(host, kCommandBarAddinProgId)));
          ExpectRecord(hkcu, Key(host, kCommandBarAddinProgId), CommandBarAddinRecord());
        }
      }
      std::sort(expected.begin(), expected.end());
      // Comparing the full list also proves that the stale keys of switched-off hosts and of the
      // other add-in are gone.
      EXPECT_EQ(AddinKeys(hkcu), expected);

      // The machine's root loses the command-bar add-in; the ribbon add-in
      // is never touched there.
      Strings machine;
      for (const std::string host : kHosts) {
        machine.push_back(MemoryRegistry::Normalize(Key(host, kRibbonAddinProgId)));
      }
      std::sort(machine.begin(), machine.end());
      EXPECT_EQ(AddinKeys(hklm), machine);
    }
  }
}

TEST(AddinKeysTest, RunningTwiceGivesTheSameKeys) {
  MemoryRegistry hkcu, hklm;
  const AddinSwitches s{true, true, false, true};
  WriteAddinKeys(hkcu, hklm, 16, s);
  const Strings first = hkcu.ValueNames();
  // A foreign value in a key that is switched on: it disappears only if the second run deletes the
  // key before writing it.
  hkcu.SetString(Key("Word", kRibbonAddinProgId), "UserAdded", "1");
  WriteAddinKeys(hkcu, hklm, 16, s);
  EXPECT_EQ(hkcu.ValueNames(), first);
}

// Deletions under the machine's root that are refused (no administrator rights).
class RefusingDeletes : public MemoryRegistry {
 public:
  // Reports failure and deletes nothing; the keys under the user's root must be written all the
  // same.
  bool DeleteTree(std::string_view) override { return false; }
};

TEST(AddinKeysTest, AKeyThatCannotBeWrittenEndsOnlyItsOwnHost) {
  // Office 2016 with Outlook, Word and Excel on; Word's ribbon key is refused.
  {
    MemoryRegistry hkcu;
    RefusingDeletes hklm;
    PlantStaleKeys(hkcu);
    // Set after the stale keys are planted, because planting writes to this very key.
    hkcu.FailWritesUnder(Key("Word", kRibbonAddinProgId));
    WriteAddinKeys(hkcu, hklm, 16, AddinSwitches{true, true, true, false});
    // Word is missing altogether: its stale key was deleted before the new one was refused. Excel
    // comes after Word and still gets its key.
    EXPECT_EQ(AddinKeys(hkcu), (Strings{MemoryRegistry::Normalize(Key("Excel", kRibbonAddinProgId)),
                                        MemoryRegistry::Normalize(Key("Outlook", kRibbonAddinProgId))}));
    ExpectRecord(hkcu, Key("Excel", kRibbonAddinProgId), RibbonAddinRecord());
  }
  // No Office; the first host's key is refused: the stale ribbon keys of
  // every host still go, and Word gets its key.
  {
    MemoryRegistry hkcu, hklm;
    PlantStaleKeys(hkcu);
    hkcu.FailWritesUnder(Key("Outlook", kCommandBarAddinProgId));
    // Version 0 selects the command-bar add-in. Outlook is refused, Excel is off and Access has no
    // such add-in, which leaves Word as the only key.
    WriteAddinKeys(hkcu, hklm, 0, AddinSwitches{true, true, false, true});
    EXPECT_EQ(AddinKeys(hkcu), (Strings{MemoryRegistry::Normalize(Key("Word", kCommandBarAddinProgId))}));
  }
}

// ---- the whole run ---------------------------------------------------------------------------

class FakeAddinPlatform : public AddinRegistrationPlatform {
 public:
  std::set<std::string> installed;
  // Records the order of the steps, which the results alone would not show.
  Strings log;
  MemoryRegistry hkcu, hklm;
  bool ProgIdRegistered(const std::string& prog_id) override {
    // A run of probes is logged once, so the expected log does not depend on how many ProgIDs were
    // asked for.
    if (log.empty() || log.back() != "probe") log.push_back("probe");
    return installed.count(prog_id) != 0;
  }
  void Sleep(int ms) override { log.push_back("sleep " + std::to_string(ms)); }
  RegistryPort& CurrentUser() override {
    // Logged at each request, so a single "keys" in the expected log also means that the user's
    // root is fetched once per run. The machine's root is handed out without an entry.
    log.push_back("keys");
    return hkcu;
  }
  RegistryPort& LocalMachine() override { return hklm; }
};

TEST(RegisterAddinsTest, ProbesReadsTheSwitchesWaitsAndWrites) {
  MemorySettingsBackend backend;
  SettingsStore store(backend);
  FakeAddinPlatform platform;

  // Defaults, no Office: the command-bar add-in for Outlook.
  EXPECT_EQ(RegisterAddins(store, platform), 0);
  // Probing comes first, then the wait of 100 ms, and only then are the keys touched. Reading the
  // switches leaves no entry.
  EXPECT_EQ(platform.log, (Strings{"probe", "sleep 100", "keys"}));
  // With nothing stored, only Outlook is switched on.
  EXPECT_EQ(AddinKeys(platform.hkcu), (Strings{MemoryRegistry::Normalize(Key("Outlook", kCommandBarAddinProgId))}));

  // Office 2013 appears; Outlook is switched off and Word and Access on,
  // with the names in another case than they are read.
  platform.installed = {"Excel.Application.15"};
  // Any nonzero number switches a host on, so the "2" for Access below works like "1".
  store.WriteText("Addins", "Outlook", "0");
  store.WriteText("addins", "microsoft word", "1");
  store.WriteText("addins", "Microsoft Access", "2");
  // The result is the version found. As 15 is at least 14, this run writes ribbon keys and also
  // has to remove the command-bar key that the first run left for Outlook.
  EXPECT_EQ(RegisterAddins(store, platform), 15);
  EXPECT_EQ(AddinKeys(platform.hkcu), (Strings{MemoryRegistry::Normalize(Key("Access", kRibbonAddinProgId)),
                                               MemoryRegistry::Normalize(Key("Word", kRibbonAddinProgId))}));
}

}  // namespace
}  // namespace dorvane
