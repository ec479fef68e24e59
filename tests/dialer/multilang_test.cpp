/*
 * Checks how a flat word list is turned into the texts of a form and how the language switch
 * behaves around it. Each row of the list is an id followed by one text per language; the tests
 * fill Words, switch with SetActiveLanguage and read back what a recording form was given. Later
 * tests look up single messages, change the number of languages, and switch fonts and positions
 * along with the language. The last ones parse the word-list format and run the same walk over the
 * lists shipped with the program, which they read from the source tree.
 */
#include "multilang.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "language.h"

namespace dorvane {
namespace {

// A form made of named controls whose texts the walk writes into a map.
class FakeForm : public TranslationTarget {
 public:
  // Info is what the walk gets to see of a control; texts collects what it writes, keyed by the
  // part and the index within that part.
  struct Control {
    ControlInfo info;
    std::map<std::pair<TextPart, int>, std::string> texts;
    // Makes SetText fail for this control, to show that one bad control does not stop the walk.
    bool throws = false;
  };

  // The returned reference points into a vector, and the next Add may move its elements. Finish
  // setting up a control before adding another one.
  Control& Add(std::string name, ControlKind kind = ControlKind::Plain, bool caption = true, bool hint = false) {
    Control c;
    c.info.name = std::move(name);
    c.info.kind = kind;
    c.info.has_caption = caption;
    c.info.has_hint = hint;
    controls_.push_back(c);
    return controls_.back();
  }
  // Names are compared exactly here. That is enough even if the word list spells them differently,
  // because the walk passes back the ControlInfo it got from Components.
  Control& Get(std::string_view name) {
    for (auto& c : controls_) {
      if (c.info.name == name) return c;
    }
    throw std::logic_error("no control");
  }
  // Returns "<unset>" for a text never written, which keeps that case apart from a text set to the
  // empty string.
  std::string Text(std::string_view name, TextPart part = TextPart::Caption, int index = 0) {
    auto& texts = Get(name).texts;
    auto it = texts.find({part, index});
    return it == texts.end() ? "<unset>" : it->second;
  }

  // Hands out copies made at the time of the call, so a change to a control's info counts from the
  // next switch on.
  std::vector<ControlInfo> Components() override {
    std::vector<ControlInfo> out;
    for (auto& c : controls_) out.push_back(c.info);
    return out;
  }
  bool HasCaption() override { return has_caption; }
  bool SetFormCaption(std::string_view text) override {
    caption = text;
    ++caption_sets;
    return true;
  }
  bool SetText(const ControlInfo& control, TextPart part, int index, std::string_view text) override {
    Control& c = Get(control.name);
    // Throws before the text is stored and counted, so texts_set holds successful writes only.
    if (c.throws) throw std::runtime_error("cannot set");
    c.texts[{part, index}] = std::string(text);
    ++texts_set;
    return true;
  }
  // Notes the running count instead of a mere call, so a test sees both how often the form was
  // told and whether any text followed.
  void TranslationDone() override { done_after.push_back(texts_set); }

  bool has_caption = true;
  std::string caption = "<unset>";
  int caption_sets = 0;
  int texts_set = 0;
  std::vector<int> done_after;  // texts set when each switch reported it was done
  std::vector<Control> controls_;
};

std::vector<std::string> Rows(std::initializer_list<const char*> entries) { return {entries.begin(), entries.end()}; }

class WalkTest : public ::testing::Test {
 protected:
  // Declared before ml, which keeps a pointer to it: the form is built first and destroyed last.
  FakeForm form;
  TMultiLang ml{&form};
};

TEST_F(WalkTest, CaptionsHintsAndMenuItemsTakeTheirLanguage) {
  form.Add("bitbtn2", ControlKind::Plain, true, true);
  form.Add("Datei1");
  form.Add("Label2");
  // A row whose id is a quotation mark belongs to the control named before it, and the suffix
  // .Hint sends it to that control's hint. Ids starting with @ are program messages and are passed
  // over by the walk.
  ml.Words = Rows({"%Form%", "Dorvane DE", "Dorvane EN",  //
                   "bitbtn2", "Wa&hl", "Dial",            //
                   "\".Hint", "Wählen", "Dial it",        //
                   "Datei1", "Datei", "File",             //
                   "@dialing", "Anwahl...", "Dialing...", //
                   "Label2", "&Manuelle Wahl", "&Manual dial"});
  // Language 0 is active at first, so English is taken first to make both passes a real change.
  for (int language : {1, 0}) {
    ml.SetActiveLanguage(language);
    EXPECT_EQ(ml.ActiveLanguage(), language);
    EXPECT_EQ(form.caption, language ? "Dorvane EN" : "Dorvane DE");
    EXPECT_EQ(form.Text("bitbtn2"), language ? "Dial" : "Wa&hl");
    EXPECT_EQ(form.Text("bitbtn2", TextPart::Hint), language ? "Dial it" : "Wählen");
    EXPECT_EQ(form.Text("Datei1"), language ? "File" : "Datei");
    EXPECT_EQ(form.Text("Label2"), language ? "&Manual dial" : "&Manuelle Wahl");
  }
}

TEST_F(WalkTest, NamesAreFoundWithoutRegardToCaseButFormIdIsExact) {
  form.Add("BitBtn1");
  ml.Words = Rows({"BITBTN1", "Trennen", "Disconnect",  //
                   "%form%", "x", "y",                  //
                   "%Form%", "", ""});
  // Given a text beforehand, so that emptying it can be told from never touching it.
  form.caption = "Dorvane";
  ml.SetActiveLanguage(1);
  EXPECT_EQ(form.Text("BitBtn1"), "Disconnect");
  // "%form%" names no control and is skipped; "%Form%" with empty texts empties the caption.
  EXPECT_EQ(form.caption, "");
  // One call only: the row with the lower-case id must not reach the form's caption.
  EXPECT_EQ(form.caption_sets, 1);
}

TEST_F(WalkTest, MissingComponentsAndUnknownIdsAreSkippedWithTheirRows) {
  form.Add("Label2");
  // The continuation row after an unknown name has no control to go to. It must be dropped as well
  // and not be given to the control that follows.
  ml.Words = Rows({"Nothere", "a", "b",     //
                   "\"", "c", "d",          // an orphan continuation row
                   "@busy", "Besetzt...", "Busy...",  //
                   "Label2", "Wahl", "Dial"});
  ml.SetActiveLanguage(1);
  EXPECT_EQ(form.Text("Label2"), "Dial");
}

TEST_F(WalkTest, TruncatedLastRowEndsTheWalkWithoutTakingIt) {
  form.Add("Label2");
  form.Add("Label3");
  // With two languages a row takes three entries, so Label3 lacks its English text.
  ml.Words = Rows({"Label2", "Wahl", "Dial",  //
                   "Label3", "nur deutsch"});
  ml.SetActiveLanguage(1);  // must return: the walk moves past the short row
  EXPECT_EQ(form.Text("Label2"), "Dial");
  EXPECT_EQ(form.Text("Label3"), "<unset>");
  ml.SetActiveLanguage(0);
  // The German text is within the list, so the same short row can still be used for language 0.
  EXPECT_EQ(form.Text("Label3"), "nur deutsch");

  // The form's own row follows the same rule: without a text for the language the caption keeps
  // its old value.
  ml.Words = Rows({"%Form%", "Titel"});
  form.caption = "old";
  ml.SetActiveLanguage(1);
  EXPECT_EQ(form.caption, "old");
}

TEST_F(WalkTest, ControlThatCannotBeSetIsPassedWithAllItsRows) {
  auto& combo = form.Add("ComboBox1", ControlKind::TextList, false, true);
  combo.info.item_count = 3;
  combo.throws = true;
  form.Add("Label2");
  // Three rows belong to the failing control. All of them have to be skipped, or the walk would
  // not be standing on Label2 afterwards.
  ml.Words = Rows({"ComboBox1", "eins", "one",  //
                   "\"", "zwei", "two",         //
                   "\".Hint", "Liste", "List",  //
                   "Label2", "Wahl", "Dial"});
  ml.SetActiveLanguage(1);
  EXPECT_EQ(form.Text("Label2"), "Dial");
}

TEST_F(WalkTest, ComboBoxItemsWithoutRowsBecomeEmpty) {
  auto& combo = form.Add("ComboBox1", ControlKind::TextList, false);
  // Three items but only two rows: the first row is item 0, the continuation is item 1, and item 2
  // is emptied. The walk must not take the Label2 row to fill the gap.
  combo.info.item_count = 3;
  form.Add("Label2");
  ml.Words = Rows({"ComboBox1", "eins", "one",  //
                   "\"", "zwei", "two",         //
                   "Label2", "Wahl", "Dial"});
  ml.SetActiveLanguage(1);
  EXPECT_EQ(form.Text("ComboBox1", TextPart::Item, 0), "one");
  EXPECT_EQ(form.Text("ComboBox1", TextPart::Item, 1), "two");
  EXPECT_EQ(form.Text("ComboBox1", TextPart::Item, 2), "");
  EXPECT_EQ(form.Text("Label2"), "Dial");
}

TEST_F(WalkTest, SequencesAndStatusBarsTakeOnlyTheirContinuationRows) {
  auto& tree = form.Add("TreeView1", ControlKind::Sequence, false);
  // Unlike a combo box, a sequence leaves an item without a row untouched.
  tree.info.item_count = 3;
  auto& bar = form.Add("StatusBar1", ControlKind::StatusBar, false);
  // For a status bar this counts the panels. Its own row is the simple text and the continuation
  // rows fill panels 0 and 1, so the row for a third panel is dropped.
  bar.info.item_count = 2;
  ml.Words = Rows({"TreeView1", "Wurzel", "Root",  //
                   "\"", "Ast", "Branch",          //
                   "StatusBar1", "Bereit", "Ready",  //
                   "\"", "Feld 1", "Panel 1",      //
                   "\"", "Feld 2", "Panel 2",      //
                   "\"", "Feld 3", "Panel 3"});
  ml.SetActiveLanguage(1);
  EXPECT_EQ(form.Text("TreeView1", TextPart::Item, 0), "Root");
  EXPECT_EQ(form.Text("TreeView1", TextPart::Item, 1), "Branch");
  EXPECT_EQ(form.Text("TreeView1", TextPart::Item, 2), "<unset>");
  EXPECT_EQ(form.Text("StatusBar1", TextPart::SimpleText), "Ready");
  EXPECT_EQ(form.Text("StatusBar1", TextPart::Panel, 0), "Panel 1");
  EXPECT_EQ(form.Text("StatusBar1", TextPart::Panel, 1), "Panel 2");
  EXPECT_EQ(form.Text("StatusBar1", TextPart::Panel, 2), "<unset>");
}

TEST_F(WalkTest, RadioGroupAndFileDialogUseTwoRows) {
  auto& group = form.Add("RadioGroup1", ControlKind::RadioGroup, true);
  // The caption takes the group's own row, so item 0 comes from the first continuation row and not
  // from the row with the name.
  group.info.item_count = 2;
  form.Add("OD", ControlKind::FileDialog, false);
  // A file dialog takes the row after its own as the filter, whatever id that row has; here even
  // an id starting with @ is used.
  ml.Words = Rows({"RadioGroup1", "Modus", "Mode",  //
                   "\"", "an", "on",                //
                   "\"", "aus", "off",              //
                   "OD", "Skin laden", "Load skin",  //
                   "@anything", "Skins|*.skn", "Skins (*.skn)|*.skn"});
  ml.SetActiveLanguage(1);
  EXPECT_EQ(form.Text("RadioGroup1"), "Mode");
  EXPECT_EQ(form.Text("RadioGroup1", TextPart::Item, 0), "on");
  EXPECT_EQ(form.Text("RadioGroup1", TextPart::Item, 1), "off");
  EXPECT_EQ(form.Text("OD", TextPart::Title), "Load skin");
  EXPECT_EQ(form.Text("OD", TextPart::Filter), "Skins (*.skn)|*.skn");
}

TEST_F(WalkTest, EmptyHintKeepsThePreviousHint) {
  form.Add("bitbtn3", ControlKind::Plain, true, true);
  // The suffix is found in upper case too. The English hint is empty, and an empty hint is not
  // written, so the German one from the first switch remains.
  ml.Words = Rows({"bitbtn3", "A&bheben", "Answer",  //
                   "\".HINT", "Anruf annehmen", ""});
  // Language 0 is already active, yet the call still applies its texts.
  ml.SetActiveLanguage(0);
  ml.SetActiveLanguage(1);
  EXPECT_EQ(form.Text("bitbtn3"), "Answer");
  EXPECT_EQ(form.Text("bitbtn3", TextPart::Hint), "Anruf annehmen");
}

TEST_F(WalkTest, HintOnlyControlDropsItsOwnRow) {
  // Has a hint but no caption. Its own row is consumed without being written, which leaves the
  // walk in step for the hint row and the next control.
  form.Add("TrayIcon1", ControlKind::Plain, false, true);
  form.Add("Anzeigen1");
  ml.Words = Rows({"TrayIcon1", "", "",                 //
                   "\".Hint", "Rechte Maustaste", "Right click",  //
                   "Anzeigen1", "Dialer anzeigen", "Show dialer"});
  ml.SetActiveLanguage(1);
  EXPECT_EQ(form.Text("TrayIcon1", TextPart::Hint), "Right click");
  EXPECT_EQ(form.Text("TrayIcon1", TextPart::Caption), "<unset>");
  EXPECT_EQ(form.Text("Anzeigen1"), "Show dialer");
}

TEST_F(WalkTest, FormHearsOnceAfterEachSwitchWhenEveryTextIsSet) {
  form.Add("Label2");
  form.Add("Datei1").throws = true;
  form.Add("Beenden1");
  ml.Words = Rows({"Label2", "Wahl", "Dial",       //
                   "Datei1", "Datei", "File",      //
                   "Beenden1", "Beenden", "Exit"});
  ml.SetActiveLanguage(1);
  EXPECT_EQ(form.done_after, std::vector<int>{2});  // once, after the control that failed and the one behind it
  ml.SetActiveLanguage(0);
  // Each switch writes two texts, as Datei1 fails both times: 2 after the first and 4 after the
  // second.
  EXPECT_EQ(form.done_after, (std::vector<int>{2, 4}));

  ml.SetActiveLanguage(2);  // refused: nothing was set, nothing to hear
  // Clearing allow vetoes the switch before any text is written.
  ml.BeforeLanguageChange = [](int, bool& allow) { allow = false; };
  ml.SetActiveLanguage(1);
  EXPECT_EQ(form.done_after, (std::vector<int>{2, 4}));
}

struct EditCase {
  TTranslateEdits mode;
  bool read_only;
  bool has_action;
  // Whether the text is expected to be written; the hint is expected in every case.
  bool text_set;
};

class EditTest : public WalkTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditTest, EditableTextFollowsTranslateEditsAndHintAlwaysApplies) {
  const EditCase& p = GetParam();
  auto& edit = form.Add("Edit4", ControlKind::Plain, false, true);
  // With this set, the control's own row goes to its text and not to a caption.
  edit.info.has_text = true;
  edit.info.editable = true;
  edit.info.read_only = p.read_only;
  edit.info.has_action = p.has_action;
  form.Add("Label2");
  ml.Words = Rows({"Edit4", "Text", "text",             //
                   "\".Hint", "Vorwahl", "Area code",   //
                   "Label2", "Wahl", "Dial"});
  ml.TranslateEdits = p.mode;
  ml.SetActiveLanguage(1);
  EXPECT_EQ(form.Text("Edit4", TextPart::Text), p.text_set ? "text" : "<unset>");
  EXPECT_EQ(form.Text("Edit4", TextPart::Hint), "Area code");
  // Shows that the walk stays in step even when the edit's text row was withheld.
  EXPECT_EQ(form.Text("Label2"), "Dial");
}

// teReadOnly writes only to a read-only edit that has no action. teAlways writes in spite of an
// editable field or an action, and teNever writes nothing even to a read-only edit.
INSTANTIATE_TEST_SUITE_P(Modes, EditTest,
                         ::testing::Values(EditCase{TTranslateEdits::teReadOnly, false, false, false},
                                           EditCase{TTranslateEdits::teReadOnly, true, false, true},
                                           EditCase{TTranslateEdits::teNever, true, false, false},
                                           EditCase{TTranslateEdits::teAlways, false, false, true},
                                           EditCase{TTranslateEdits::teAlways, false, true, true},
                                           EditCase{TTranslateEdits::teReadOnly, true, true, false}));

TEST_F(WalkTest, DefaultLanguageFillsEmptyTextsWhenEnabled) {
  form.Add("Label2");
  // Both English texts are empty. They stay empty until the default is enabled; from then on
  // language 0 fills them, for controls and for GetWord alike.
  ml.Words = Rows({"Label2", "Wahl", "",  //
                   "@busy", "Besetzt...", ""});
  ml.SetActiveLanguage(1);
  EXPECT_EQ(form.Text("Label2"), "");
  EXPECT_EQ(ml.GetWord("@busy"), "");
  ml.SetDefaultEnabled(true);  // applies the active language again
  EXPECT_EQ(form.Text("Label2"), "Wahl");
  EXPECT_EQ(ml.GetWord("@busy"), "Besetzt...");
}

TEST_F(WalkTest, RefusedAndCancelledSwitchesChangeNothing) {
  form.Add("Label2");
  ml.Words = Rows({"Label2", "Wahl", "Dial"});
  std::vector<std::string> boxes;
  ml.Inform = [&](const std::string& text) { boxes.push_back(text); };
  std::vector<int> told;
  ml.AfterLanguageChanged = [&](int n) { told.push_back(n); };

  // With two languages the highest index is 1. A 2 is refused with a message, and the active
  // language and all texts stay as they were.
  ml.SetActiveLanguage(2);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Value must not be higher than\nnumber of available languages.");
  EXPECT_EQ(ml.ActiveLanguage(), 0);
  EXPECT_EQ(form.Text("Label2"), "<unset>");

  ml.BeforeLanguageChange = [](int, bool& allow) { allow = false; };
  ml.SetActiveLanguage(1);
  EXPECT_EQ(ml.ActiveLanguage(), 0);
  EXPECT_EQ(form.Text("Label2"), "<unset>");
  // The listener hears only of completed switches, not of a refused or vetoed one.
  EXPECT_TRUE(told.empty());

  ml.BeforeLanguageChange = nullptr;
  ml.SetActiveLanguage(1);
  EXPECT_EQ(told, std::vector<int>{1});
}

TEST(GetWordTest, LooksUpIdsWithoutRegardToCase) {
  TMultiLang ml;
  // The last row has an id and one text where two are needed, so the lookup treats its id as not
  // found.
  ml.Words = Rows({"@please_restart", "Bitte Dorvane neu starten", "Please restart Dorvane",  //
                   "@dialing", "Anwahl...", "Dialing...",                                      //
                   "@short", "kurz"});
  std::vector<std::string> missing;
  ml.IdNotFoundError = [&](const std::string& id, std::string& result) {
    missing.push_back(id);
    // The result is preset to the id, so a handler that leaves it alone makes GetWord return the
    // id itself; a handler may also put in another text, as "?" below.
    EXPECT_EQ(result, id);
  };
  EXPECT_EQ(ml.GetWord("@Please_RESTART"), "Bitte Dorvane neu starten");
  EXPECT_EQ(ml.GetWordIn("@please_restart", 1), "Please restart Dorvane");
  EXPECT_EQ(ml.GetWordIn("@dialing", 7), "Anwahl...");  // beyond Languages: the active language
  // An unknown id comes back in lower case, and the handler gets it in that form too.
  EXPECT_EQ(ml.GetWord("@No_Such_Id"), "@no_such_id");
  EXPECT_EQ(ml.GetWord("@short"), "@short");  // its row ends early: not examined
  EXPECT_EQ(missing, (std::vector<std::string>{"@no_such_id", "@short"}));

  ml.IdNotFoundError = [](const std::string&, std::string& result) { result = "?"; };
  EXPECT_EQ(ml.GetWord("@gone"), "?");
}

TEST(LanguagesTest, RowsLoseOrGainTexts) {
  TMultiLang ml;
  ml.Words = Rows({"a", "A0", "A1", "b", "B0", "B1"});
  ml.SetLanguages(3, true);
  // Each row grows by one text, and "?" marks the place still to be translated.
  EXPECT_EQ(ml.Words, Rows({"a", "A0", "A1", "?", "b", "B0", "B1", "?"}));
  // Removing languages needs a yes. Going from 3 to 1 then keeps the id and the first text of each
  // row.
  ml.Confirm = [](const std::string&) { return true; };
  ml.SetLanguages(1);
  EXPECT_EQ(ml.Words, Rows({"a", "A0", "b", "B0"}));
  EXPECT_EQ(ml.Languages(), 1);

  std::vector<std::string> boxes;
  ml.Inform = [&](const std::string& text) { boxes.push_back(text); };
  // Zero languages would leave rows with ids only, so the request is refused with a message and
  // the count stays at 1.
  ml.SetLanguages(0);
  EXPECT_EQ(boxes, Rows({"You have to provide at least 1 language."}));
  EXPECT_EQ(ml.Languages(), 1);
}

TEST(LanguagesTest, DecreasingAsksAndNoKeepsEverything) {
  TMultiLang ml;
  ml.Words = Rows({"a", "A0", "A1"});
  // The language to be removed is the one on display, which adds a warning to the question.
  ml.SetActiveLanguage(1);
  std::string asked;
  ml.Confirm = [&](const std::string& q) {
    asked = q;
    return false;
  };
  ml.SetLanguages(1);
  EXPECT_NE(asked.find("The currently displayed language will be deleted, too."), std::string::npos);
  EXPECT_EQ(ml.Languages(), 2);
  // After a no the list still has its three entries: the question comes before any row is cut.
  EXPECT_EQ(ml.Words.size(), 3u);
}

// Fonts and positions switch with the language through the port.
class MovingForm : public FakeForm {
 public:
  std::map<std::string, Bounds> bounds;
  std::pair<std::string, int> font{"MS Sans Serif", 0};
  // A null control means the form itself, kept under the id that the word list uses for it. A name
  // not yet in the map yields default bounds.
  Bounds GetBounds(const ControlInfo* c) override { return bounds[c ? c->name : "%Form%"]; }
  void SetBounds(const ControlInfo* c, const Bounds& b) override { bounds[c ? c->name : "%Form%"] = b; }
  std::optional<std::pair<std::string, int>> GetFont() override { return font; }
  void SetFont(std::string_view name, int charset) override { font = {std::string(name), charset}; }
};

TEST(PositionsTest, PositionsAndFontsAreStoredAndAppliedPerLanguage) {
  MovingForm form;
  form.Add("Button1");
  // This name begins with the other one, so an entry looked up by its beginning alone would mix up
  // the two buttons.
  form.Add("Button10");
  form.bounds["Button1"] = {1, 2, 30, 40};
  form.bounds["Button10"] = {5, 6, 70, 80};
  TMultiLang ml(&form);
  ml.Words = Rows({"Button1", "a", "b", "Button10", "c", "d"});
  ml.SetSwitchPositions(TSwitchPositions::spControlsOnly);
  ml.CharSets = Rows({"MS Sans Serif,0", "Arial,1"});
  ml.SetActiveLanguage(1);
  // A control without an entry gets its current bounds for both languages, under its name in lower
  // case. Each group holds the four numbers in the order of Bounds, one group per language.
  EXPECT_EQ(ml.Positions, Rows({"button1,1.2.30.40,1.2.30.40", "button10,5.6.70.80,5.6.70.80"}));
  EXPECT_EQ(form.font, (std::pair<std::string, int>{"Arial", 1}));

  form.bounds["Button1"] = {9, 9, 99, 99};  // moved while English is shown
  ml.SetActiveLanguage(0);
  // On leaving English the moved bounds go into the second group; the first is untouched and is
  // then applied to the button.
  EXPECT_EQ(ml.Positions[0], "button1,1.2.30.40,9.9.99.99");
  EXPECT_EQ(ml.Positions[1], "button10,5.6.70.80,5.6.70.80");
  EXPECT_EQ(form.bounds["Button1"].left, 1);
  EXPECT_EQ(form.bounds["Button1"].width, 30);
  EXPECT_EQ(form.font.first, "MS Sans Serif");

  // An entry that cannot be read leaves the font as it is; the switch goes on.
  ml.CharSets = Rows({"MS Sans Serif,0", "Arial,x"});
  EXPECT_NO_THROW(ml.SetActiveLanguage(1));
  EXPECT_EQ(ml.ActiveLanguage(), 1);
  EXPECT_EQ(form.font.first, "MS Sans Serif");
}

TEST(PositionsTest, AFontNameWithACommaSurvivesTheSwitchAndBack) {
  MovingForm form;
  form.Add("Button1");
  form.font = {"Arial, Bold", 1};
  TMultiLang ml(&form);
  ml.Words = Rows({"Button1", "a", "b"});
  ml.CharSets = Rows({"Arial, Bold,1", "Tahoma,2"});
  // Loaded applies language 0 right away, which reads the first entry and writes the German text.
  EXPECT_NO_THROW(ml.Loaded());
  EXPECT_EQ(form.font, (std::pair<std::string, int>{"Arial, Bold", 1}));
  EXPECT_EQ(form.Text("Button1"), "a");
  ml.SetActiveLanguage(1);
  EXPECT_EQ(form.font, (std::pair<std::string, int>{"Tahoma", 2}));
  EXPECT_EQ(form.Text("Button1"), "b");
  EXPECT_NO_THROW(ml.SetActiveLanguage(0));
  EXPECT_EQ(form.font, (std::pair<std::string, int>{"Arial, Bold", 1}));
  // The switch and the way back must leave the entries as they were, including the comma within
  // the font name.
  EXPECT_EQ(ml.CharSets, Rows({"Arial, Bold,1", "Tahoma,2"}));
  EXPECT_EQ(form.Text("Button1"), "a");
}

TEST(PositionsTest, DroppingDifferingPositionsAsks) {
  TMultiLang ml;
  ml.SetSwitchPositions(TSwitchPositions::spFormAndControls);
  // Only the form's entry differs between the languages. Limiting the switch to controls would
  // lose that difference, so a question is asked; a no keeps the mode and reports the
  // cancellation.
  ml.Positions = Rows({"%Form%,1.1.1.1,2.2.2.2", "label1,1.1.1.1,1.1.1.1"});
  std::vector<std::string> boxes;
  ml.Inform = [&](const std::string& text) { boxes.push_back(text); };
  ml.Confirm = [](const std::string&) { return false; };
  ml.SetSwitchPositions(TSwitchPositions::spControlsOnly);
  EXPECT_EQ(boxes, Rows({"Cancelled."}));
  EXPECT_EQ(ml.SwitchPositions(), TSwitchPositions::spFormAndControls);
  ml.Confirm = [](const std::string&) { return true; };
  ml.SetSwitchPositions(TSwitchPositions::spControlsOnly);
  EXPECT_EQ(ml.Positions, Rows({"label1,1.1.1.1,1.1.1.1"}));
  // What is left is the same for both languages, so nothing is lost and the list is emptied at
  // once.
  ml.SetSwitchPositions(TSwitchPositions::spNone);  // no differing entry: no question needed
  EXPECT_TRUE(ml.Positions.empty());
}

// Splitting at the last comma lets a font name contain commas itself. A blank before the number is
// accepted. A missing or empty number, a word, or a value too large for an int, such as
// 99999999999, gives no entry instead of an exception.
TEST(ParseCharSetTest, SplitsAtTheLastCommaAndNeverThrows) {
  struct Case {
    const char* entry;
    std::optional<CharSetEntry> parsed;
  };
  const Case cases[] = {
      {"MS Sans Serif,1", CharSetEntry{"MS Sans Serif", 1}},
      {"Arial, Bold,0", CharSetEntry{"Arial, Bold", 0}},
      {"a,b,c, 204", CharSetEntry{"a,b,c", 204}},
      {",2", CharSetEntry{"", 2}},
      {"Arial", std::nullopt},
      {"Arial,one", std::nullopt},
      {"Arial,1,", std::nullopt},
      {"Arial,99999999999", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    std::optional<CharSetEntry> parsed;
    EXPECT_NO_THROW(parsed = ParseCharSet(c.entry));
    ASSERT_EQ(parsed.has_value(), c.parsed.has_value());
    // Entries expected to fail are done here; there is no value to look into.
    if (!parsed) continue;
    EXPECT_EQ(parsed->font, c.parsed->font);
    EXPECT_EQ(parsed->charset, c.parsed->charset);
  }
}

// ---- word-list files -------------------------------------------------------------

TEST(WordListFileTest, OneEntryPerLineWithEscapes) {
  // The literal is split after the byte order mark because the hex escape would otherwise take in
  // the letter a. The mark is dropped, both kinds of line end are accepted, an empty line is an
  // empty entry, and a written \n or double backslash becomes a line break or a single backslash.
  EXPECT_EQ(ParseWordList("\xEF\xBB\xBF" "a\r\nB\\nC\r\n\r\nx\\\\y\n"), Rows({"a", "B\nC", "", "x\\y"}));
  EXPECT_EQ(ParseWordList("a\nb"), Rows({"a", "b"}));
  // A line end closes an entry and does not open a new one, so the two here give "a" and one empty
  // entry, not two.
  EXPECT_EQ(ParseWordList("a\n\n"), Rows({"a", ""}));
  EXPECT_TRUE(ParseWordList("").empty());
  EXPECT_TRUE(CheckWordList(Rows({"a", "1", "2"}), 2).empty());
  // Five entries do not divide into rows of three, which gives exactly one complaint.
  EXPECT_EQ(CheckWordList(Rows({"a", "1", "2", "b", "1"}), 2).size(), 1u);
  // An empty id is reported even though the row is complete.
  EXPECT_EQ(CheckWordList(Rows({"", "1", "2"}), 2).size(), 1u);
}

std::vector<std::string> LoadShipped(const char* file) {
  // The path starts from this source file, so the source tree has to be there when the tests run.
  const auto path = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "dialer" / "res" / "lang" / file;
  // Read in binary mode, so that line ends reach the parser as they are stored.
  std::ifstream in(path, std::ios::binary);
  // Does not stop the test: a file that cannot be opened goes on as an empty list, which the
  // callers' own checks then catch.
  EXPECT_TRUE(in) << path;
  std::stringstream text;
  text << in.rdbuf();
  return ParseWordList(text.str());
}

TEST(ShippedWordListsTest, ParseIntoCompleteRows) {
  for (const char* file : {"mainform.txt", "form2.txt", "treiber.txt"}) {
    const auto words = LoadShipped(file);
    EXPECT_FALSE(words.empty()) << file;
    // Comparing with an empty list, rather than asking for emptiness, prints the complaints when a
    // file fails.
    EXPECT_EQ(CheckWordList(words, 2), std::vector<std::string>{}) << file;
  }
}

TEST(ShippedWordListsTest, DialWindowHoldsEveryMessageInBothLanguages) {
  TMultiLang ml;
  ml.Words = LoadShipped("mainform.txt");
  std::vector<std::string> missing;
  // A missing id comes back as its own non-empty text and would pass the checks below, so the ids
  // are collected here as well.
  ml.IdNotFoundError = [&](const std::string& id, std::string&) { missing.push_back(id); };
  for (std::string_view id : kProgramMessageIds) {
    EXPECT_FALSE(ml.GetWordIn(id, kGerman).empty()) << id;
    EXPECT_FALSE(ml.GetWordIn(id, kEnglish).empty()) << id;
  }
  // The message after the operator is evaluated only when the check fails, so front() is not
  // called on an empty list.
  EXPECT_TRUE(missing.empty()) << missing.front();
  EXPECT_EQ(ml.GetWordIn(msg::kPleaseRestart, kGerman), "Bitte Dorvane neu starten");
  EXPECT_EQ(ml.GetWordIn(msg::kFi, kEnglish), "If you are using a Keltra PBX, you can start\na special driver setup. "
                                              "Run firstinstall now?");
  // The break is written as an escape in the file, as each entry takes one line there; here it
  // must have become a real one.
  EXPECT_EQ(ml.GetWordIn(msg::kFirstStart, kGerman).find('\n') != std::string::npos, true);
}

TEST(ShippedWordListsTest, FormsGetTheirCaptionsInBothLanguages) {
  struct Expect {
    const char* file;
    const char* name;
    // Selects the part to compare: the hint if true, otherwise the caption.
    bool hint;
    const char* german;
    const char* english;
  };
  const Expect table[] = {
      {"mainform.txt", "bitbtn3", true, "Anruf annehmen", "Answer "},
      {"mainform.txt", "Sprachewechseln1", false, "Sprache wechseln...", "Change language"},
      {"mainform.txt", "Label2", false, "&Manuelle Wahl", "&Manual dial"},
      {"form2.txt", "TrayIcon1", true, "Dorvane - Rechte Maustaste oder Doppelklick...",
       "Dorvane - right click or double-click"},
      {"form2.txt", "Positionzurcksetzen1", false, "Position zurücksetzen", "Reset position"},
  };
  for (const Expect& e : table) {
    FakeForm form;
    // TrayIcon1 is the one control here without a caption, so its own row is consumed unused and
    // only the hint row applies.
    form.Add(e.name, ControlKind::Plain, !e.hint || std::string(e.name) != "TrayIcon1", true);
    TMultiLang ml(&form);
    // The whole list is applied to a form with a single control; the rows for other names are
    // skipped on the way.
    ml.Words = LoadShipped(e.file);
    const TextPart part = e.hint ? TextPart::Hint : TextPart::Caption;
    // Set explicitly although German is already active, because the texts are written only by a
    // switch.
    ml.SetActiveLanguage(kGerman);
    EXPECT_EQ(form.Text(e.name, part), e.german) << e.name;
    ml.SetActiveLanguage(kEnglish);
    EXPECT_EQ(form.Text(e.name, part), e.english) << e.name;
  }
}

}  // namespace
}  // namespace dorvane
