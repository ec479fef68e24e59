// The dialogs' rules: the chooser's choice rule, font size, texts, stored size
// and placement, the Info dialog's log switch, the log and the Info text.
#include "dialogs.h"

#include <gtest/gtest.h>

namespace dorvane::addin2 {
namespace {

TEST(ChooserTest, TheNumberIsTheTrimmedTextAfterTheFirstColon) {
  struct Case {
    const char* line;
    const char* number;
  } cases[] = {
      {"Mobil: 0123 4567", "0123 4567"}, {"0123 4567", "0123 4567"}, {"Mobil:0123", "0123"},
      {"Fax:  +49 (30) 1234 ", "+49 (30) 1234"}, {"Büro: 030:55", "030:55"}, {"  0800 1 ", "0800 1"},
      {"Leer:", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ChosenNumberFromLine(c.line), c.number) << c.line;
}

TEST(ChooserTest, FontSizeTextsAndStoredSize) {
  MemorySettingsBackend backend;
  SettingsStore settings(backend);
  EXPECT_EQ(ChooserFontSize(settings), 9);
  for (auto [stored, applied] : {std::pair{20, 12}, {12, 12}, {11, 11}, {0, 0}, {-3, -3}}) {
    settings.WriteInteger("Program", "font_size", stored);
    EXPECT_EQ(ChooserFontSize(settings), applied) << stored;
  }

  EXPECT_EQ(ChooserTextsFor(0).caption, "Welche Nr?");
  EXPECT_EQ(ChooserTextsFor(0).dial_hint, "Anrufen");
  EXPECT_EQ(ChooserTextsFor(0).change_number, "Nummer ändern");
  EXPECT_EQ(ChooserTextsFor(1).caption, "Which no.?");
  EXPECT_EQ(ChooserTextsFor(1).cancel_hint, "Cancel");
  EXPECT_EQ(ChooserTextsFor(1).change_number, "Change number");
  // Here any language other than 0 is English, but the popup item keeps the
  // add-in's rule of 1 or more.
  EXPECT_EQ(ChooserTextsFor(-1).caption, "Which no.?");
  EXPECT_EQ(ChooserTextsFor(-1).change_number, "Nummer ändern");

  EXPECT_EQ(StoredChooserSize(settings, {212, 226}).width, 212);
  StoreChooserSize(settings, {300, 420});
  EXPECT_EQ(settings.ReadInteger("window", "office_addin_width", 0), 300);
  EXPECT_EQ(settings.ReadInteger("window", "office_addin_height", 0), 420);
  const Size size = StoredChooserSize(settings, {212, 226});
  EXPECT_EQ(size.width, 300);
  EXPECT_EQ(size.height, 420);
  settings.EraseSection("window");  // the main program's position reset
  EXPECT_EQ(StoredChooserSize(settings, {212, 226}).height, 226);
}

TEST(ChooserTest, PlacementAtTheCursorKeepsClearOfTheBottom) {
  EXPECT_EQ(TopAtCursor(1030, 250, 1080), 730);
  EXPECT_EQ(TopAtCursor(100, 250, 1080), 100);
  EXPECT_EQ(TopAtCursor(730, 250, 1080), 730);   // exactly fits
  EXPECT_EQ(TopAtCursor(731, 250, 1080), 730);
  // A monitor below another: the bottom is that monitor's.
  EXPECT_EQ(TopAtCursor(2100, 101, 2160), 1959);

  const std::vector<MonitorRect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}, {0, 1080, 1920, 2160}};
  EXPECT_EQ(MonitorAtCursor(monitors, 100, 100, 1), 0);
  EXPECT_EQ(MonitorAtCursor(monitors, 2000, 500, 0), 1);
  EXPECT_EQ(MonitorAtCursor(monitors, 50, 1500, 0), 2);
  EXPECT_EQ(MonitorAtCursor(monitors, 1920, 500, 2), 2);  // on the edge between 0 and 1: neither
  EXPECT_EQ(MonitorAtCursor(monitors, 0, 500, 2), 2);     // on 0's left edge: none matches
  EXPECT_EQ(MonitorAtCursor(monitors, 5000, 500, 1), 1);
}

TEST(InfoTest, LogSwitchLogLinesAndInfoText) {
  MemorySettingsBackend backend;
  SettingsStore settings(backend);
  EXPECT_FALSE(ShowLogOffered(settings));
  settings.WriteText("program", "log", "0");
  EXPECT_FALSE(ShowLogOffered(settings));
  settings.WriteText("Program", "LOG", "1");
  EXPECT_TRUE(ShowLogOffered(settings));

  int tick = 0;
  AddinLog log([&] { return "17.12.2026 13:00:0" + std::to_string(tick++); });
  log.Add(": Outlook Dial pressed");
  log.Add(": Number 0123");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"17.12.2026 13:00:00: Outlook Dial pressed",
                                                   "17.12.2026 13:00:01: Number 0123"}));
  log.Clear();
  EXPECT_TRUE(log.Lines().empty());
  log.Add(": later");
  EXPECT_EQ(log.Lines().size(), 1u);

  EXPECT_EQ(InfoText("dorvaneaddin264.dll", "", 2027), "Dorvane CTI Addin (dorvaneaddin264.dll) V.\rCopyright (C) 2027 Dorvane");
}

}  // namespace
}  // namespace dorvane::addin2
