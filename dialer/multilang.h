// The multi-language component `TMultiLang`: every form of the program carries
// one (`ml`). It holds the form's word list with a text per language and, when
// its active language is set, writes those texts into the form's controls. It
// also answers look-ups of message ids ("@dialing", "@please_restart").
//
// The component never touches a window: it talks to its form through the
// small port `TranslationTarget`. The Win32 side implements the port over a
// table of control names (win/multilang_win.h); tests use a fake form.
//
// Word list layout: a flat list read in rows of `Languages` + 1 entries, an id
// and then one text per language. Ids:
//   "%Form%"          the form's caption (case counts)
//   a component name  that component's main texts (found without regard to case)
//   "                 continuation: the next item of the component named above
//   ".Hint            the hint of the component named above (case ignored)
//   "@name"           a message, looked up with GetWord
// An empty text is a valid entry.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

// ---- the port to a form ------------------------------------------------------

// How a control takes its texts. The kinds are those our window library offers.
enum class ControlKind {
  Plain,       // a caption and/or an editable text (labels, buttons, menu items, edits, tray icon)
  TextList,    // items replaced as a whole list (list box, combo box, memo lines, tabs)
  RadioGroup,  // a caption, then its items as a list
  Sequence,    // items replaced only as far as rows go (tree nodes, header sections, grid columns)
  StatusBar,   // the simple text, then one text per panel
  FileDialog,  // the title from one row, the filter from the next
};

// Which text of a control a translation sets.
enum class TextPart { Caption, Text, Hint, Item, SimpleText, Panel, Title, Filter };

// What the walk needs to know about one control of the form.
struct ControlInfo {
  std::string name;  // as the form spells it
  ControlKind kind = ControlKind::Plain;
  bool has_caption = false;
  bool has_text = false;
  bool has_hint = false;
  bool masked_edit = false;  // its text is never translated
  bool editable = false;     // an editable text control (a read-only switch and a text)
  bool read_only = false;
  bool has_action = false;   // its texts come from an action: never translated
  int item_count = 0;        // items, panels or sections at the time of the walk
};

struct Bounds {
  std::optional<int> left, top, width, height;
};

class TranslationTarget {
 public:
  virtual ~TranslationTarget() = default;
  // Every control of the form that can take texts (the form itself excluded).
  virtual std::vector<ControlInfo> Components() = 0;
  // Whether the form has a caption at all.
  virtual bool HasCaption() { return true; }
  virtual bool SetFormCaption(std::string_view text) = 0;
  // Sets one text of a control; index counts items, panels or sections. False
  // when the control could not take it (the walk goes on regardless).
  virtual bool SetText(const ControlInfo& control, TextPart part, int index, std::string_view text) = 0;

  // Positions and fonts that switch with the language. Our forms switch
  // neither, so these default to "not there".
  virtual Bounds GetBounds(const ControlInfo* control) { (void)control; return {}; }
  virtual void SetBounds(const ControlInfo* control, const Bounds& bounds) { (void)control; (void)bounds; }
  virtual std::optional<std::pair<std::string, int>> GetFont() { return std::nullopt; }
  virtual void SetFont(std::string_view name, int charset) { (void)name; (void)charset; }

  // Once a switch has set every text: a form that lays out or redraws its
  // frame for a change does it here, once, rather than after every text.
  virtual void TranslationDone() {}
};

// ---- the component ------------------------------------------------------------

enum class TSwitchPositions { spNone, spControlsOnly, spFormAndControls };
enum class TTranslateEdits { teNever, teReadOnly, teAlways };

// One "CharSets" entry: "font name,character set". A font name may hold a
// comma itself ("Arial, Bold"); the character set is what follows the last one.
struct CharSetEntry {
  std::string font;
  int charset = 0;
};
// Nothing when there is no comma or the part after the last one is not a
// number (the font then stays as it is). Never throws.
std::optional<CharSetEntry> ParseCharSet(std::string_view entry);

class TMultiLang {
 public:
  // The owner's form; may be null for a component used only for look-ups.
  explicit TMultiLang(TranslationTarget* owner = nullptr) : owner_(owner) {}

  static constexpr std::string_view About() { return "3.76"; }

  // Events. BeforeLanguageChange may clear allow_it to cancel a switch;
  // IdNotFoundError gets the result of a failed look-up and may change it.
  std::function<void(int new_language, bool& allow_it)> BeforeLanguageChange;
  std::function<void(int new_language)> AfterLanguageChanged;
  std::function<void(const std::string& id, std::string& result)> IdNotFoundError;
  // The information boxes: a refused setting, a cancelled change.
  std::function<void(const std::string& text)> Inform;
  // The yes/no questions of the settings that drop stored values.
  std::function<bool(const std::string& text)> Confirm;

  std::vector<std::string> Words;
  std::vector<std::string> DoNot;
  std::vector<std::string> Positions;
  std::vector<std::string> CharSets;

  int Languages() const { return languages_; }
  int ActiveLanguage() const { return active_; }
  int DefaultLanguage() const { return default_language_; }
  bool DefaultEnabled() const { return default_enabled_; }
  TSwitchPositions SwitchPositions() const { return switch_positions_; }
  TTranslateEdits TranslateEdits = TTranslateEdits::teReadOnly;

  // Switches to language n and translates the owner's form. A language at or
  // beyond Languages() is refused with an information box; nothing changes.
  void SetActiveLanguage(int n);
  // After the form has been built: switch to the start language (0).
  void Loaded();

  // The message for id in the active language, or in `language`; a language at
  // or beyond Languages() means the active one. A missing id comes back as the
  // id in lower case (after IdNotFoundError has had its say).
  std::string GetWord(std::string_view id);
  std::string GetWordIn(std::string_view id, int language);

  // Changes the number of languages; the rows lose or gain texts. `loading`
  // skips the questions (the form is being read).
  void SetLanguages(int n, bool loading = false);
  void SetDefaultLanguage(int n);
  void SetDefaultEnabled(bool on);
  void SetSwitchPositions(TSwitchPositions value);

  // Translates one control starting at the row index i; i comes back pointing
  // after the last row used (unchanged when no row could be taken).
  void TranslateComponent(const ControlInfo& control, std::size_t& i);

 private:
  bool MayTranslate(const ControlInfo& control) const;
  std::optional<std::string> TakeRow(std::size_t& i) const;
  std::string RowText(std::size_t i) const;
  bool IsContinuation(std::size_t i) const;
  bool IsHintRow(std::size_t i) const;
  void TextList(const ControlInfo& c, TextPart part, std::size_t& i);
  void Sequence(const ControlInfo& c, TextPart part, std::size_t& i);
  void Walk();
  void StoreState();
  void StorePosition(const std::string& key, const ControlInfo* control);
  void ApplyPosition(const std::string& key, const ControlInfo* control);
  std::size_t Stride() const { return static_cast<std::size_t>(languages_) + 1; }

  TranslationTarget* owner_;
  int languages_ = 2;
  int active_ = 0;
  int default_language_ = 0;
  bool default_enabled_ = false;
  TSwitchPositions switch_positions_ = TSwitchPositions::spNone;
};

// ---- word-list files ------------------------------------------------------------

// A word-list file: UTF-8 (a leading byte-order mark is skipped), one entry per
// line, CR LF or LF. Inside an entry "\n" stands for a line break and "\\" for
// a backslash. A final line break ends the last entry; it starts no new one.
std::vector<std::string> ParseWordList(std::string_view file_text);

// What is wrong with a list for a number of languages: an empty answer means
// complete rows, each starting with an id.
std::vector<std::string> CheckWordList(const std::vector<std::string>& words, int languages);

}  // namespace dorvane
