#include "ribbon_controls.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "text.h"

namespace dorvane::addin2 {

std::optional<Host> HostFromApplicationName(std::string_view name) {
  name = Trim(name);
  for (Host h : {Host::Outlook, Host::Word, Host::Excel, Host::Access}) {
    if (EqualsIgnoreCase(name, HostName(h)) || EqualsIgnoreCase(name, "Microsoft " + std::string(HostName(h)))) {
      return h;
    }
  }
  return std::nullopt;
}

std::string_view HostName(Host host) {
  switch (host) {
    case Host::Outlook: return "Outlook";
    case Host::Word: return "Word";
    case Host::Excel: return "Excel";
    case Host::Access: return "Access";
  }
  return {};
}

std::string_view BaseId(std::string_view control_id) {
  const auto cut = control_id.find('_');
  return cut == std::string_view::npos ? control_id : control_id.substr(0, cut);
}

const std::vector<std::string_view>& ContextMenuNames() {
  static const std::vector<std::string_view> names = {
      "Outlook.Explorer.ContextMenuMailItem",
      "Outlook.Explorer.ContextMenuContactItem",
      "Outlook.Explorer.ContextMenuJournalItem",
      "Excel.ContextMenuCell",
      "Word.ContextMenuText",
      "Outlook.Explorer.ContextMenuCardView",
      "Outlook.Mail.Compose.ContextMenuText",
      "Outlook.Mail.Read.ContextMenuReadOnlyMailText",
      "Outlook.Mail.Compose.ContextMenuReadOnlyMailText",
      "Outlook.Mail.Compose.ContextMenuReadOnlyMailTextTable",
      "Outlook.Mail.Compose.ContextMenuReadOnlyMailTableWhole",
      "Outlook.Mail.Compose.ContextMenuReadOnlyMailHyperlink",
      "Outlook.Mail.Read.ContextMenuReadOnlyMailTextTable",
      "Outlook.Mail.Read.ContextMenuReadOnlyMailTableWhole",
      "Outlook.Mail.Read.ContextMenuReadOnlyMailHyperlink",
      "Outlook.Mail.Compose.ContextMenuReadOnlyMailTable",
      "Outlook.Mail.Read.ContextMenuReadOnlyMailTable",
      "Outlook.Mail.Compose.ContextMenuFieldAutoSignatureList",
      "Outlook.Mail.Read.ContextMenuFieldAutoSignatureList",
      "Outlook.Explorer.ContextMenuReadOnlyMailText",
      "Outlook.Explorer.ContextMenuReadOnlyMailTextTable",
      "Outlook.Explorer.ContextMenuReadOnlyMailHyperlink",
      "Outlook.Explorer.ContextMenuReadOnlyMailTableWhole",
      "Outlook.Explorer.ContextMenuHeadingTable",
      "Outlook.Mail.Read.ContextMenuHeadingTable",
      "Outlook.Mail.Compose.ContextMenuReadOnlyMailListTable",
      "Outlook.Mail.Read.ContextMenuReadOnlyMailListTable",
      "Outlook.Explorer.ContextMenuReadOnlyMailListTable",
      "Outlook.Appointment.ContextMenuText",
      "Outlook.Mail.Compose.ContextMenuHeadingTable",
  };
  return names;
}

ControlTexts::ControlTexts() {
  Set(ids::kGroup, "Dorvane Controls", "");
  Set(ids::kDial, "Dial", "Dial selected entry");
  Set(ids::kDrop, "Drop", "Drop Call");
  Set(ids::kAnswer, "Answer", "Answer call");
  Set(ids::kReferBack, "Refer back", "");
  Set(ids::kTransfer, "Complete Transfer", "");
  Set(ids::kSwap, "Swap", "");
  Set(ids::kConference, "Conference", "");
  Set(ids::kHold, "Hold", "");
  Set(ids::kRedial, "Redial", "");
  Set(ids::kForward, "FWD", "Change Forwarding");
  for (std::string_view hidden : {ids::kReferBack, ids::kTransfer, ids::kSwap, ids::kConference, ids::kHold,
                                  ids::kRedial, ids::kForward}) {
    SetVisible(hidden, false);
  }
  Set(ids::kActivate, "Dorvane", "Activate CTIDorvane");
  Set(ids::kDialHighlighted, "Dial highlighted no.", "");
  Set(ids::kManualEdit, "", "Enter no.");
  Set(ids::kManualDial, "Dial no.:", "Dial entered no.");
  Set(ids::kInfo, "Info", "");
  Set(ids::kMenu, "Dorvane", "");
  Set(ids::kMenuDial, "Dial highlighted no.", "Dial selected entry");
  Set(ids::kMenuDrop, "Drop call", "Drop call");
  Set(ids::kMenuAnswer, "Answer call", "Answer call");
  Set(ids::kMenuChoose, "Select no. to dial", "");
  Set(ids::kMenuDialHighlighted, "Dial highlighted no.", "");
  for (int i = 1; i <= ids::kMenuNumbers; ++i) {
    const std::string id = std::string(ids::kMenuNumber) + std::to_string(i);
    Set(id, "Dial" + std::to_string(i), "");
    SetVisible(id, false);
  }
}

void ControlTexts::Set(std::string_view id, std::string label, std::string screentip) {
  auto& text = texts_[std::string(id)];
  text.label = std::move(label);
  text.screentip = std::move(screentip);
}

void ControlTexts::SetVisible(std::string_view base_id, bool visible) { texts_[std::string(base_id)].visible = visible; }

const ControlText& ControlTexts::Of(std::string_view control_id) const {
  static const ControlText none;
  auto it = texts_.find(BaseId(control_id));
  return it == texts_.end() ? none : it->second;
}

void ControlTexts::Localize(int language, Host host) {
  const bool english = IsEnglish(language);
  struct Row {
    std::string_view id;
    std::optional<Host> only;
    const char* label_en;
    const char* tip_en;
    const char* label_de;
    const char* tip_de;
  };
  static const Row rows[] = {
      {ids::kMenuDrop, {}, "Drop", "Drop call", "Trennen", "Gespräch trennen"},
      {ids::kMenuAnswer, {}, "Answer", "Answer call", "Annehmen", "Anruf annehmen"},
      {ids::kMenuChoose, {}, "Dial contact", "Select no. to dial", "Kontakt anrufen", "Nummer zum Anrufen auswählen"},
      {ids::kMenuDialHighlighted, {}, "Dial highlighted no.", "Highlight no. to dial", "Markierte Nummer anrufen",
       "Nummer zum Anrufen markieren"},
      {ids::kGroup, {}, "Dorvane Controls", "", "Dorvane Steuerung", ""},
      {ids::kDial, Host::Outlook, "Dial Contact", "Dial selected entry", "Kontakt anrufen",
       "Ausgewähltes Element anrufen"},
      {ids::kMenuDial, Host::Outlook, "Dial Contact", "Dial selected entry", "Kontakt anrufen",
       "Ausgewähltes Element anrufen"},
      {ids::kDial, Host::Excel, "Dial cell", "Dial no. in selected cell", "Zelle anrufen",
       "Nummer in ausgewählter Zelle anrufen"},
      {ids::kDial, Host::Access, "Dial cell", "Dial no. in selected cell", "Zelle anrufen",
       "Nummer in ausgewählter Zelle anrufen"},
      {ids::kDial, Host::Word, "Dial", "Dial highlighted no.", "Anrufen", "Markierte Nummer anrufen"},
      {ids::kDrop, {}, "Drop", "Drop call", "Trennen", "Gespräch trennen"},
      {ids::kAnswer, {}, "Answer", "Answer call", "Annehmen", "Anruf annehmen"},
      {ids::kReferBack, {}, "Refer back", "Refer back", "Rückfrage", "Rückfrage einleiten"},
      {ids::kTransfer, {}, "Complete Transfer", "Complete Transfer", "Übergeben", "Wartendes Gespräch übergeben"},
      {ids::kSwap, {}, "Swap", "Swap between hold and active call", "Wechseln",
       "Zwischen wartendem und aktivem Gespräch wechseln"},
      {ids::kConference, {}, "Conference", "Initiate conference with hold and active call", "Konferenz",
       "Konferenz mit wartendem und aktiven Gespräch einleiten"},
      {ids::kHold, {}, "Hold", "Hold current call", "Halten", "Gespräch in Halten legen"},
      {ids::kRedial, {}, "Redial", "Redial last dialed number", "Wahlwiederholung",
       "Die zuletzt gewählte Nummer erneut wählen"},
      {ids::kForward, {}, "FWD", "Control forwardings", "RUL", "Rufumleitungen steuern"},
      {ids::kActivate, {}, "Dorvane", "Activate Dorvane", "Dorvane", "Dorvane aktivieren"},
      {ids::kDialHighlighted, {}, "Dial highlighted no.", "Highlight no. to dial", "Markierte Nummer anrufen",
       "Nummer zum Anrufen markieren"},
      {ids::kManualDial, {}, "Dial no.:", "Manual dial", "Wähle Nr.:", "Manuelle Wahl"},
  };
  for (const Row& row : rows) {
    if (row.only && *row.only != host) continue;
    Set(row.id, english ? row.label_en : row.label_de, english ? row.tip_en : row.tip_de);
  }
  // The edit box keeps its caption; only its screen tip follows the language.
  texts_[std::string(ids::kManualEdit)].screentip = english ? "Enter no. to dial manually" : "Nummer eingeben";
}

std::optional<Picture> PictureOf(std::string_view control_id) {
  static const std::map<std::string_view, Picture> pictures = {
      {ids::kDial, {1, 0}},        {ids::kInfo, {1, 1}},       {ids::kAnswer, {1, 2}},
      {ids::kDrop, {1, 3}},        {ids::kReferBack, {1, 4}},  {ids::kTransfer, {1, 5}},
      {ids::kSwap, {1, 6}},        {ids::kConference, {1, 7}}, {ids::kHold, {1, 8}},
      {ids::kRedial, {1, 9}},      {ids::kForward, {1, 10}},   {ids::kActivate, {1, 11}},
      {ids::kDialHighlighted, {1, 0}}, {ids::kManualDial, {1, 0}},
      {ids::kMenuDial, {2, 0}},    {ids::kMenuDrop, {2, 1}},   {ids::kMenuAnswer, {2, 2}},
      {ids::kMenuChoose, {2, 2}},  {ids::kMenuDialHighlighted, {2, 0}}, {ids::kMenu, {2, 3}},
  };
  const std::string_view base = BaseId(control_id);
  if (base.substr(0, ids::kMenuNumber.size()) == ids::kMenuNumber && base.size() > ids::kMenuNumber.size()) {
    return Picture{2, 0};
  }
  auto it = pictures.find(base);
  if (it == pictures.end()) return std::nullopt;
  return it->second;
}

namespace {

// The ribbons that show the tab.
constexpr std::array<std::string_view, 11> kTabRibbons = {
    "Microsoft.Access.Database",          "Microsoft.Excel.Workbook",
    "Microsoft.Word.Document",            "Microsoft.Outlook.Explorer",
    "Microsoft.Outlook.Mail.Read",        "Microsoft.Outlook.MeetingRequest.Read",
    "Microsoft.Outlook.MeetingRequest.Send", "Microsoft.Outlook.Appointment",
    "Microsoft.Outlook.Contact",          "Microsoft.Outlook.Journal",
    "Microsoft.Outlook.Task"};

// The menu's idMso when a host menu's name ("Outlook.Mail.Read.ContextMenuText")
// belongs to the ribbon `ribbon_id` ("Microsoft.Outlook.Mail.Read").
std::optional<std::string_view> MenuOfRibbon(std::string_view name, std::string_view ribbon_id) {
  const auto dot = name.rfind('.');
  std::string_view ribbon = name.substr(0, dot);
  if (ribbon == "Excel") ribbon = "Excel.Workbook";
  if (ribbon == "Word") ribbon = "Word.Document";
  constexpr std::string_view kPrefix = "Microsoft.";
  if (!ribbon_id.starts_with(kPrefix) || ribbon_id.substr(kPrefix.size()) != ribbon) return std::nullopt;
  return name.substr(dot + 1);
}

constexpr std::string_view kXmlStart = "<customUI xmlns=\"http://schemas.microsoft.com/office/2009/07/customui\">";

// Appends the XML to one buffer: the ribbon XML runs to some 30 KB with ten
// context menus, built while the host starts.
class XmlWriter {
 public:
  explicit XmlWriter(std::string& out) : out_(out) {}

  XmlWriter& Raw(std::string_view text) {
    out_.append(text);
    return *this;
  }
  XmlWriter& Attribute(std::string_view name, std::string_view value) {
    out_.append(" ").append(name).append("=\"").append(value).append("\"");
    return *this;
  }
  // An id of a context menu's control: the base id and the menu's "_<n>".
  XmlWriter& Id(std::string_view base, std::string_view suffix) {
    out_.append(" id=\"").append(base).append(suffix).append("\"");
    return *this;
  }
  // The attributes every shown control takes from the callbacks, after its id.
  XmlWriter& Getters(std::string_view base_id, bool screentip = true) {
    Attribute("getLabel", callbacks::kGetLabel);
    if (screentip) Attribute("getScreentip", callbacks::kGetScreentip);
    Attribute("getVisible", callbacks::kGetVisible);
    if (PictureOf(base_id)) Attribute("getImage", callbacks::kGetImage);
    return *this;
  }

 private:
  std::string& out_;
};

void RibbonButton(XmlWriter& xml, std::string_view id, bool show_label = true) {
  xml.Raw("<button").Attribute("id", id).Getters(id).Attribute("size", "large");
  if (!show_label) xml.Attribute("showLabel", "false");
  xml.Attribute("onAction", callbacks::kOnAction).Raw("/>");
}

void MenuButton(XmlWriter& xml, std::string_view base, std::string_view suffix, bool supertip = false) {
  xml.Raw("<button").Id(base, suffix).Getters(base);
  if (supertip) xml.Attribute("getSupertip", callbacks::kGetSupertip);
  xml.Attribute("onAction", callbacks::kOnAction).Raw("/>");
}

void Tab(XmlWriter& xml) {
  xml.Raw("<ribbon><tabs><tab").Attribute("id", ids::kTab).Attribute("label", "Dorvane").Raw(">");
  xml.Raw("<group").Attribute("id", ids::kGroup).Attribute("getLabel", callbacks::kGetLabel).Raw(">");
  RibbonButton(xml, ids::kDial);
  RibbonButton(xml, ids::kDrop);
  RibbonButton(xml, ids::kAnswer);
  for (std::string_view hidden : {ids::kReferBack, ids::kTransfer, ids::kSwap, ids::kConference, ids::kHold,
                                  ids::kRedial, ids::kForward}) {
    RibbonButton(xml, hidden, false);
  }
  RibbonButton(xml, ids::kActivate);
  RibbonButton(xml, ids::kDialHighlighted);
  xml.Raw("<box").Attribute("id", ids::kManualBox).Raw(">");
  xml.Raw("<editBox")
      .Attribute("id", ids::kManualEdit)
      .Attribute("getScreentip", callbacks::kGetScreentip)
      .Attribute("getText", callbacks::kGetText)
      .Attribute("onChange", callbacks::kOnChange)
      .Raw("/>");
  xml.Raw("<button").Attribute("id", ids::kManualDial).Getters(ids::kManualDial);
  xml.Attribute("onAction", callbacks::kOnAction).Raw("/>");
  xml.Raw("</box>");
  RibbonButton(xml, ids::kInfo);
  xml.Raw("</group></tab></tabs></ribbon>");
}

void ContextMenu(XmlWriter& xml, std::string_view id_mso, int n) {
  const std::string suffix = std::string("_").append(std::to_string(n));
  xml.Raw("<contextMenu").Attribute("idMso", id_mso).Raw(">");
  xml.Raw("<menuSeparator").Id(ids::kMenuSeparator, suffix).Raw("/>");
  xml.Raw("<menu").Id(ids::kMenu, suffix).Getters(ids::kMenu, false).Raw(">");
  MenuButton(xml, ids::kMenuDial, suffix);
  MenuButton(xml, ids::kMenuDrop, suffix);
  MenuButton(xml, ids::kMenuAnswer, suffix);
  xml.Raw("<menu").Id(ids::kMenuChoose, suffix).Getters(ids::kMenuChoose).Raw(">");
  for (int i = 1; i <= ids::kMenuNumbers; ++i) {
    // A number button's super tip names the contact it dials.
    const std::string number = std::string(ids::kMenuNumber) + std::to_string(i);
    MenuButton(xml, number, suffix, true);
  }
  xml.Raw("</menu>");
  MenuButton(xml, ids::kMenuDialHighlighted, suffix);
  xml.Raw("</menu></contextMenu>");
}

}  // namespace

std::string CustomUiXml(std::string_view ribbon_id) {
  const bool tab = std::find(kTabRibbons.begin(), kTabRibbons.end(), ribbon_id) != kTabRibbons.end();
  std::vector<std::string_view> menus;  // the idMso of each context menu this ribbon gets
  for (std::string_view name : ContextMenuNames()) {
    if (const auto id_mso = MenuOfRibbon(name, ribbon_id)) menus.push_back(*id_mso);
  }
  if (!tab && menus.empty()) return {};
  std::string out;
  out.reserve(kXmlStart.size() + 2600 + 2800 * menus.size());
  XmlWriter xml(out);
  xml.Raw(kXmlStart);
  if (tab) Tab(xml);
  if (!menus.empty()) {
    xml.Raw("<contextMenus>");
    int n = 0;
    for (std::string_view id_mso : menus) ContextMenu(xml, id_mso, ++n);
    xml.Raw("</contextMenus>");
  }
  xml.Raw("</customUI>");
  return out;
}

}  // namespace dorvane::addin2
