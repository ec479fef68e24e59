#include "ribbon_controls.h"

#include <array>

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

// Where a host menu's name ("Outlook.Mail.Read.ContextMenuText") belongs: the
// ribbon id ("Microsoft.Outlook.Mail.Read") and the menu's idMso.
std::pair<std::string, std::string> SplitMenuName(std::string_view name) {
  const auto dot = name.rfind('.');
  std::string ribbon(name.substr(0, dot));
  if (ribbon == "Excel") ribbon = "Excel.Workbook";
  if (ribbon == "Word") ribbon = "Word.Document";
  return {"Microsoft." + ribbon, std::string(name.substr(dot + 1))};
}

std::string Attribute(std::string_view name, std::string_view value) {
  std::string out;
  out.reserve(name.size() + value.size() + 4);
  out.append(" ").append(name).append("=\"").append(value).append("\"");
  return out;
}

// The attributes every shown control takes from the callbacks.
std::string Getters(std::string_view id, bool screentip = true) {
  std::string out = Attribute("id", id) + Attribute("getLabel", callbacks::kGetLabel);
  if (screentip) out += Attribute("getScreentip", callbacks::kGetScreentip);
  out += Attribute("getVisible", callbacks::kGetVisible);
  if (PictureOf(id)) out += Attribute("getImage", callbacks::kGetImage);
  return out;
}

std::string RibbonButton(std::string_view id, bool show_label = true) {
  std::string out = "<button" + Getters(id) + Attribute("size", "large");
  if (!show_label) out += Attribute("showLabel", "false");
  return out + Attribute("onAction", callbacks::kOnAction) + "/>";
}

std::string MenuButton(const std::string& id, bool supertip = false) {
  std::string out = "<button" + Getters(id);
  if (supertip) out += Attribute("getSupertip", callbacks::kGetSupertip);
  return out + Attribute("onAction", callbacks::kOnAction) + "/>";
}

std::string Tab() {
  std::string xml = "<ribbon><tabs><tab" + Attribute("id", ids::kTab) + Attribute("label", "Dorvane") + ">";
  xml += "<group" + Attribute("id", ids::kGroup) + Attribute("getLabel", callbacks::kGetLabel) + ">";
  xml += RibbonButton(ids::kDial);
  xml += RibbonButton(ids::kDrop);
  xml += RibbonButton(ids::kAnswer);
  for (std::string_view hidden : {ids::kReferBack, ids::kTransfer, ids::kSwap, ids::kConference, ids::kHold,
                                  ids::kRedial, ids::kForward}) {
    xml += RibbonButton(hidden, false);
  }
  xml += RibbonButton(ids::kActivate);
  xml += RibbonButton(ids::kDialHighlighted);
  xml += "<box" + Attribute("id", ids::kManualBox) + ">";
  xml += "<editBox" + Attribute("id", ids::kManualEdit) + Attribute("getScreentip", callbacks::kGetScreentip) +
         Attribute("getText", callbacks::kGetText) + Attribute("onChange", callbacks::kOnChange) + "/>";
  xml += "<button" + Getters(ids::kManualDial) + Attribute("onAction", callbacks::kOnAction) + "/>";
  xml += "</box>";
  xml += RibbonButton(ids::kInfo);
  return xml + "</group></tab></tabs></ribbon>";
}

std::string ContextMenu(std::string_view id_mso, int n) {
  const std::string suffix = std::string("_").append(std::to_string(n));
  auto id = [&](std::string_view base) { return std::string(base) + suffix; };
  std::string xml = "<contextMenu" + Attribute("idMso", id_mso) + ">";
  xml += "<menuSeparator" + Attribute("id", id(ids::kMenuSeparator)) + "/>";
  xml += "<menu" + Getters(id(ids::kMenu), false) + ">";
  xml += MenuButton(id(ids::kMenuDial));
  xml += MenuButton(id(ids::kMenuDrop));
  xml += MenuButton(id(ids::kMenuAnswer));
  xml += "<menu" + Getters(id(ids::kMenuChoose)) + ">";
  for (int i = 1; i <= ids::kMenuNumbers; ++i) {
    // A number button's super tip names the contact it dials.
    xml += MenuButton(id(std::string(ids::kMenuNumber) + std::to_string(i)), true);
  }
  xml += "</menu>";
  xml += MenuButton(id(ids::kMenuDialHighlighted));
  return xml + "</menu></contextMenu>";
}

}  // namespace

std::string CustomUiXml(std::string_view ribbon_id) {
  std::string body;
  for (std::string_view r : kTabRibbons) {
    if (r == ribbon_id) body += Tab();
  }
  std::string menus;
  int n = 0;
  for (std::string_view name : ContextMenuNames()) {
    const auto [ribbon, id_mso] = SplitMenuName(name);
    if (ribbon == ribbon_id) menus += ContextMenu(id_mso, ++n);
  }
  if (!menus.empty()) body += "<contextMenus>" + menus + "</contextMenus>";
  if (body.empty()) return {};
  return "<customUI xmlns=\"http://schemas.microsoft.com/office/2009/07/customui\">" + body + "</customUI>";
}

}  // namespace dorvane::addin2
