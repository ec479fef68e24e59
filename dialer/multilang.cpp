/*
 * Switches a form between languages by reading a flat word list in rows of Stride() entries, an id
 * followed by its texts. SetActiveLanguage drives a switch: it lets an event veto it, stores font
 * and positions under the outgoing language, changes active_, then sends font, positions and texts
 * to the owner. Walk moves one row index through Words and passes it by reference down to TakeRow,
 * so the order of the rows decides which text reaches which part of a control. Message look-ups
 * scan the same list and need no owner.
 */
#include "multilang.h"

#include <algorithm>
#include <climits>
#include <map>

#include "text.h"

namespace dorvane {

namespace {

constexpr std::string_view kFormId = "%Form%";
constexpr std::string_view kContinuationId = "\"";
constexpr std::string_view kHintId = "\".Hint";

constexpr std::string_view kTooHigh = "Value must not be higher than\nnumber of available languages.";

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::string Join(const std::vector<std::string>& parts, char separator) {
  std::string out;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) out += separator;
    out += parts[k];
  }
  return out;
}

// The last entry that belongs to key ("key," followed by the language parts).
std::optional<std::size_t> FindPositionEntry(const std::vector<std::string>& entries, const std::string& key) {
  // The comma belongs to the prefix so that "button1" does not find the entry of "button10". The
  // comparison minds case, so control names are lower-cased before they get here.
  const std::string prefix = key + ",";
  for (std::size_t k = entries.size(); k-- > 0;) {
    if (entries[k].compare(0, prefix.size(), prefix) == 0) return k;
  }
  return std::nullopt;
}

}  // namespace

std::optional<CharSetEntry> ParseCharSet(std::string_view entry) {
  const std::size_t comma = entry.rfind(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto value = ParseInteger(entry.substr(comma + 1));
  // The range is tested before the cast, so a number too large for int gives no entry instead of a
  // different character set.
  if (!value || *value < INT_MIN || *value > INT_MAX) return std::nullopt;
  return CharSetEntry{std::string(entry.substr(0, comma)), static_cast<int>(*value)};
}

// ---- switching ----------------------------------------------------------------

void TMultiLang::Loaded() { SetActiveLanguage(0); }

// Setting the language that is already active is not cut short: SetDefaultLanguage and
// SetDefaultEnabled do just that to have all texts written again.
void TMultiLang::SetActiveLanguage(int n) {
  if (n < 0 || n >= languages_) {
    if (Inform) Inform(std::string(kTooHigh));
    return;
  }
  if (BeforeLanguageChange) {
    bool allow = true;
    BeforeLanguageChange(n, allow);
    if (!allow) return;
  }
  // StoreState files its values under active_, so it must run before active_ changes; afterwards
  // the old language's layout would overwrite the new one's.
  if (owner_) StoreState();
  active_ = n;
  if (owner_) {
    // CharSets may be shorter than the number of languages, or empty; the form then keeps its
    // present font.
    if (static_cast<std::size_t>(n) < CharSets.size()) {
      if (const auto font = ParseCharSet(CharSets[n])) owner_->SetFont(font->font, font->charset);
    }
    // Only the form is placed here. Each control gets its position in TranslateComponent when Walk
    // reaches its row, so a control without a row is not moved.
    if (switch_positions_ == TSwitchPositions::spFormAndControls) ApplyPosition(std::string(kFormId), nullptr);
    Walk();
    owner_->TranslationDone();
  }
  if (AfterLanguageChanged) AfterLanguageChanged(n);
}

void TMultiLang::Walk() {
  std::vector<ControlInfo> controls;
  std::map<std::string, std::size_t> by_name;  // lower-case name -> control
  try {
    controls = owner_->Components();
  } catch (...) {
    return;  // the form cannot say what it holds: nothing to translate
  }
  // emplace does not replace an existing key, so of two controls whose names differ only in case
  // the first one receives the texts.
  for (std::size_t k = 0; k < controls.size(); ++k) by_name.emplace(AsciiLower(controls[k].name), k);

  std::size_t i = 0;
  while (i < Words.size()) {
    const std::size_t start = i;
    if (Words[i] == kFormId) {
      if (owner_->HasCaption()) {
        if (auto text = TakeRow(i)) owner_->SetFormCaption(*text);
      }
      // Counted from start, because TakeRow has already moved i if it succeeded. A form without a
      // caption skips the row just the same.
      i = start + Stride();
      continue;
    }
    auto found = by_name.find(AsciiLower(Words[i]));
    // Message rows end up here, as do continuation or hint rows that no control has used, and are
    // passed over one row at a time.
    if (found == by_name.end()) {
      i += Stride();
      continue;
    }
    try {
      // The control takes as many rows as it needs. With two languages a three-item list starting
      // at entry 6, followed by two continuation rows, comes back with i at 15.
      TranslateComponent(controls[found->second], i);
    } catch (...) {
      // Go on after this control: past its own row and every continuation and
      // hint row that belongs to it.
      i = start + Stride();
      while (i < Words.size() && (IsContinuation(i) || IsHintRow(i))) i += Stride();
    }
    // A row that could not be taken (the list ends inside it) still moves on.
    if (i <= start) i = start + Stride();
  }
}

// ---- rows ---------------------------------------------------------------------

std::string TMultiLang::RowText(std::size_t i) const {
  // The caller must have checked that this index exists, as TakeRow does. With two languages, row
  // start 6 and active language 1, the text is entry 8.
  std::string text = Words[i + active_ + 1];
  if (text.empty() && default_enabled_) {
    // This index needs its own check: in a shortened last row the default language's column can
    // lie beyond the end although the active one exists.
    const std::size_t fallback = i + default_language_ + 1;
    if (fallback < Words.size()) text = Words[fallback];
  }
  return text;
}

std::optional<std::string> TMultiLang::TakeRow(std::size_t& i) const {
  // A row counts as present once the active language's column exists, even if later columns are
  // missing. On failure i stays put, which is how callers notice that nothing was used; on success
  // i may pass the end of the list, so the row tests check their bounds.
  if (i + active_ + 1 >= Words.size()) return std::nullopt;
  std::string text = RowText(i);
  i += Stride();
  return text;
}

bool TMultiLang::IsContinuation(std::size_t i) const { return i < Words.size() && Words[i] == kContinuationId; }

bool TMultiLang::IsHintRow(std::size_t i) const { return i < Words.size() && EqualsIgnoreCase(Words[i], kHintId); }

bool TMultiLang::MayTranslate(const ControlInfo& control) const {
  // This test comes first, so teAlways also lets through controls whose texts come from an action.
  if (TranslateEdits == TTranslateEdits::teAlways) return true;
  if (control.has_action) return false;
  if (control.editable) return TranslateEdits == TTranslateEdits::teReadOnly && control.read_only;
  return true;
}

// Replaces the whole list: k runs on from the rows into the last loop, which blanks every item
// that got no row. With four items and two rows, items 2 and 3 become empty; if no row can be
// taken, all four do.
void TMultiLang::TextList(const ControlInfo& c, TextPart part, std::size_t& i) {
  int k = 0;
  if (i < Words.size() && c.item_count > 0) {
    if (auto text = TakeRow(i)) {
      owner_->SetText(c, part, k++, *text);
      while (k < c.item_count && IsContinuation(i)) {
        auto next = TakeRow(i);
        if (!next) break;
        owner_->SetText(c, part, k++, *next);
      }
    }
  }
  for (; k < c.item_count; ++k) owner_->SetText(c, part, k, "");
}

// Unlike TextList, items without a row keep their text. Continuation rows beyond item_count are
// left unused, with i on the first of them.
void TMultiLang::Sequence(const ControlInfo& c, TextPart part, std::size_t& i) {
  if (c.item_count <= 0) return;
  auto text = TakeRow(i);
  if (!text) return;
  owner_->SetText(c, part, 0, *text);
  for (int k = 1; k < c.item_count && IsContinuation(i); ++k) {
    auto next = TakeRow(i);
    if (!next) break;
    owner_->SetText(c, part, k, *next);
  }
}

void TMultiLang::TranslateComponent(const ControlInfo& c, std::size_t& i) {
  const std::size_t start = i;
  // Positions are applied before MayTranslate is asked, so a control whose texts must stay as they
  // are still moves with the language.
  if (switch_positions_ != TSwitchPositions::spNone) ApplyPosition(AsciiLower(c.name), &c);

  if (MayTranslate(c)) {
    switch (c.kind) {
      case ControlKind::Plain:
        // A control with both a caption and a text uses two rows in a row. TakeRow does not look
        // at the id of the second one, so the list must hold a row for it there, or the next
        // control's row is used up.
        if (c.has_caption) {
          if (auto text = TakeRow(i)) owner_->SetText(c, TextPart::Caption, 0, *text);
        }
        if (c.has_text && !c.masked_edit) {
          if (auto text = TakeRow(i)) owner_->SetText(c, TextPart::Text, 0, *text);
        }
        break;
      case ControlKind::TextList:
        TextList(c, TextPart::Item, i);
        break;
      case ControlKind::RadioGroup:
        if (auto text = TakeRow(i)) owner_->SetText(c, TextPart::Caption, 0, *text);
        TextList(c, TextPart::Item, i);
        break;
      case ControlKind::Sequence:
        Sequence(c, TextPart::Item, i);
        break;
      case ControlKind::StatusBar:
        if (auto text = TakeRow(i)) {
          owner_->SetText(c, TextPart::SimpleText, 0, *text);
          // The control's own row went to the simple text, so the first continuation row is panel
          // 0.
          for (int k = 0; k < c.item_count && IsContinuation(i); ++k) {
            auto panel = TakeRow(i);
            if (!panel) break;
            owner_->SetText(c, TextPart::Panel, k, *panel);
          }
        }
        break;
      case ControlKind::FileDialog:
        if (auto title = TakeRow(i)) {
          owner_->SetText(c, TextPart::Title, 0, *title);
          // The filter's row is taken only after the title's, whatever id it carries.
          if (auto filter = TakeRow(i)) owner_->SetText(c, TextPart::Filter, 0, *filter);
        }
        break;
    }
  }

  if (c.has_hint) {
    // If no text was taken, i still points at the control's own row, and the hint row comes after
    // it. Without this step the hint of an untranslated edit would never be found.
    if (i == start) TakeRow(i);  // the control's own row, which holds no text for it
    if (IsHintRow(i)) {
      auto hint = TakeRow(i);
      // An empty hint text leaves the present hint in place, whereas empty captions and items are
      // written.
      if (hint && !hint->empty()) owner_->SetText(c, TextPart::Hint, 0, *hint);
    }
  }
}

// ---- messages -----------------------------------------------------------------

std::string TMultiLang::GetWord(std::string_view id) { return GetWordIn(id, active_); }

std::string TMultiLang::GetWordIn(std::string_view id, int language) {
  if (language < 0 || language >= languages_) language = active_;
  const std::string wanted = AsciiLower(id);
  // Only complete rows are searched, which keeps the text indexes below in range. With two
  // languages and eight entries, the rows at 0 and 3 are tried and the rest at 6 is not.
  for (std::size_t k = 0; k + static_cast<std::size_t>(languages_) < Words.size(); k += Stride()) {
    if (AsciiLower(Words[k]) != wanted) continue;
    std::string text = Words[k + language + 1];
    if (text.empty() && default_enabled_) text = Words[k + default_language_ + 1];
    // The first matching row decides. An empty text counts as found and does not raise
    // IdNotFoundError.
    return text;
  }
  std::string result = wanted;
  if (IdNotFoundError) IdNotFoundError(wanted, result);
  return result;
}

// ---- settings of the component ----------------------------------------------------

void TMultiLang::SetLanguages(int n, bool loading) {
  const int m = languages_;
  if (n == m) return;
  if (n < 1) {
    if (!loading && Inform) Inform("You have to provide at least 1 language.");
    return;
  }
  if (n < m && !loading) {
    const bool drops_active = active_ >= n;
    const std::string question =
        drops_active ? "You are decreasing the number of languages.\nEntries for the removed language will be lost.\n"
                       "The currently displayed language will be deleted, too.\n\nDo you really want to continue?"
                     : "You are decreasing the number of languages.\nEntries for the removed language will be lost.\n\n"
                       "Continue?";
    // Without a Confirm handler the answer counts as no, and nothing has been changed yet.
    if (!Confirm || !Confirm(question)) return;
    // The switch has to happen while Words and languages_ still have the old layout, since it
    // reads rows by the old stride.
    if (drops_active) SetActiveLanguage(0);
  }
  std::vector<std::string> resized;
  const std::size_t old_stride = static_cast<std::size_t>(m) + 1;
  for (std::size_t row = 0; row < Words.size(); row += old_stride) {
    const std::size_t row_end = std::min(Words.size(), row + old_stride);
    // Keeps the id and at most n texts of each old row. Going from two to three languages, "@a",
    // "x", "y" gains one "?" from the next loop; going down to one leaves "@a", "x".
    for (std::size_t k = row; k < row_end && k - row <= static_cast<std::size_t>(n); ++k) resized.push_back(Words[k]);
    for (int extra = m; extra < n; ++extra) resized.emplace_back("?");
  }
  // Stride() follows languages_, so the list and the count must change together, with no event or
  // owner call in between.
  Words = std::move(resized);
  languages_ = n;
  // Needed when loading, where no switch took place, and when BeforeLanguageChange refused the
  // switch to language 0.
  if (active_ >= n) active_ = 0;
  if (default_language_ >= n) default_language_ = 0;
}

void TMultiLang::SetDefaultLanguage(int n) {
  if (n < 0 || n >= languages_) {
    if (Inform) Inform(std::string(kTooHigh));
    return;
  }
  default_language_ = n;
  // Writes the texts again so that empty ones use the new default. The setting stays even if
  // BeforeLanguageChange refuses this pass.
  SetActiveLanguage(active_);
}

void TMultiLang::SetDefaultEnabled(bool on) {
  if (on == default_enabled_) return;
  default_enabled_ = on;
  SetActiveLanguage(active_);
}

void TMultiLang::SetSwitchPositions(TSwitchPositions value) {
  // Part 0 is the key, so languages are compared with part 1, the first language's value. With
  // fewer than two values there is nothing to differ.
  auto differs = [](const std::string& entry) {
    const auto parts = Split(entry, ',');
    if (parts.size() < 3) return false;
    for (std::size_t k = 2; k < parts.size(); ++k) {
      if (parts[k] != parts[1]) return true;
    }
    return false;
  };
  if (value == TSwitchPositions::spNone && switch_positions_ != TSwitchPositions::spNone) {
    // Each entry with differing values asks its own question. Nothing is erased inside the loop,
    // so a refusal at any point leaves all entries and the mode as they were.
    for (std::size_t k = Positions.size(); k-- > 0;) {
      if (!differs(Positions[k])) continue;
      if (!Confirm || !Confirm("You are going to drop the positions.\nCurrently different values are stored for each "
                               "language,\nDo you want to drop these values?")) {
        if (Inform) Inform("Cancelled.");
        return;
      }
    }
    Positions.clear();
  } else if (switch_positions_ == TSwitchPositions::spFormAndControls && value == TSwitchPositions::spControlsOnly) {
    if (auto form = FindPositionEntry(Positions, std::string(kFormId))) {
      if (differs(Positions[*form]) &&
          (!Confirm || !Confirm("You are going to drop the positions for the form.\nCurrently different values are "
                                "stored for each language.\nDo you want to drop these values?"))) {
        if (Inform) Inform("Cancelled.");
        return;
      }
      // Only the form's entry goes; the controls keep theirs, as their positions still switch in
      // the new mode.
      Positions.erase(Positions.begin() + static_cast<std::ptrdiff_t>(*form));
    }
  }
  switch_positions_ = value;
}

// ---- positions and fonts ------------------------------------------------------------

void TMultiLang::StoreState() {
  if (auto font = owner_->GetFont()) {
    // The first call fills the slots of all languages with the present font, so a language not yet
    // visited starts with it; after that only the active slot changes.
    const std::string entry = font->first + "," + std::to_string(font->second);
    while (CharSets.size() < static_cast<std::size_t>(languages_)) CharSets.push_back(entry);
    CharSets[active_] = entry;
  }
  if (switch_positions_ == TSwitchPositions::spNone) return;
  if (switch_positions_ == TSwitchPositions::spFormAndControls) StorePosition(std::string(kFormId), nullptr);
  // The key is lower-cased just as TranslateComponent does before ApplyPosition; otherwise the
  // stored entry would not be found again.
  for (const ControlInfo& control : owner_->Components()) StorePosition(AsciiLower(control.name), &control);
}

void TMultiLang::StorePosition(const std::string& key, const ControlInfo* control) {
  const Bounds b = owner_->GetBounds(control);
  if (!b.left && !b.top && !b.width && !b.height) return;
  auto part = [](const std::optional<int>& v) { return v ? std::to_string(*v) : std::string(); };
  // A missing side leaves its place empty but keeps the dots, so the order stays readable: left 10
  // and top 20 alone give "10.20..".
  const std::string value = part(b.left) + "." + part(b.top) + "." + part(b.width) + "." + part(b.height);
  if (auto found = FindPositionEntry(Positions, key)) {
    auto parts = Split(Positions[*found], ',');
    while (parts.size() < Stride()) parts.emplace_back();
    // Slot 0 holds the key, hence the plus one. Entries made while there were fewer languages have
    // been padded with empty slots just above.
    parts[active_ + 1] = value;
    Positions[*found] = Join(parts, ',');
  } else {
    std::string entry = key;
    // A new entry gives every language the same value, so SetSwitchPositions has no difference to
    // ask about until one language is stored with another position.
    for (int k = 0; k < languages_; ++k) entry += "," + value;
    Positions.push_back(std::move(entry));
  }
}

void TMultiLang::ApplyPosition(const std::string& key, const ControlInfo* control) {
  auto found = FindPositionEntry(Positions, key);
  if (!found) return;
  const auto parts = Split(Positions[*found], ',');
  // An empty or absent slot means that no position was stored for this language, and the control
  // stays where it is.
  if (parts.size() <= static_cast<std::size_t>(active_) + 1 || parts[active_ + 1].empty()) return;
  const auto numbers = Split(parts[active_ + 1], '.');
  auto number = [&](std::size_t k) -> std::optional<int> {
    if (k >= numbers.size()) return std::nullopt;
    auto v = ParseInteger(numbers[k]);
    return v ? std::optional<int>(static_cast<int>(*v)) : std::nullopt;
  };
  owner_->SetBounds(control, Bounds{number(0), number(1), number(2), number(3)});
}

// ---- files ----------------------------------------------------------------------------

std::vector<std::string> ParseWordList(std::string_view file_text) {
  if (file_text.substr(0, 3) == "\xEF\xBB\xBF") file_text.remove_prefix(3);
  std::vector<std::string> words;
  std::size_t start = 0;
  // An empty line in the middle yields an empty entry, which must be kept: dropping it would shift
  // all later rows by one.
  while (start < file_text.size()) {
    std::size_t end = file_text.find('\n', start);
    std::string_view line = file_text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string entry;
    for (std::size_t k = 0; k < line.size(); ++k) {
      // Both characters of a pair are consumed together, so two backslashes followed by n give a
      // backslash and an n, not a line break. Any other backslash, also one at the end of a line,
      // is kept.
      if (line[k] == '\\' && k + 1 < line.size() && (line[k + 1] == 'n' || line[k + 1] == '\\')) {
        entry += line[k + 1] == 'n' ? '\n' : '\\';
        ++k;
      } else {
        entry += line[k];
      }
    }
    words.push_back(std::move(entry));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return words;
}

std::vector<std::string> CheckWordList(const std::vector<std::string>& words, int languages) {
  std::vector<std::string> problems;
  const std::size_t stride = static_cast<std::size_t>(languages) + 1;
  // Seven entries for two languages leave a remainder of 1, reported as "1 of 3 entries". The id
  // of that partial row is still checked below.
  if (words.size() % stride != 0) {
    problems.push_back("the last row is incomplete: " + std::to_string(words.size() % stride) + " of " +
                       std::to_string(stride) + " entries");
  }
  for (std::size_t row = 0; row < words.size(); row += stride) {
    // Rows are reported counting from 1: with a stride of 3, entry 3 is row 2.
    if (Trim(words[row]).empty()) problems.push_back("row " + std::to_string(row / stride + 1) + " has no id");
  }
  return problems;
}

}  // namespace dorvane
