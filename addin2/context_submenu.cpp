#include "context_submenu.h"

#include "addin_module.h"
#include "sender_resolution.h"
#include "text.h"

namespace dorvane::addin2 {

namespace {

std::string NumberButton(int index) { return std::string(ids::kMenuNumber) + std::to_string(index + 1); }

void ResetNumberButtons(ControlTexts& texts) {
  for (int i = 0; i < ids::kMenuNumbers; ++i) {
    ControlText& button = texts.Edit(NumberButton(i));
    button.visible = false;
    button.screentip.clear();
    button.supertip.clear();
  }
}

void AdaptOutlook(TAddInModule& module, bool english) {
  ControlTexts& texts = module.texts();
  ControlText& dial = texts.Edit(ids::kMenuDial);
  dial.visible = true;
  texts.SetVisible(ids::kMenuChoose, false);
  dial.label = english ? "Dial contact" : "Kontakt anrufen";
  dial.screentip = english ? "Dial selected entry" : "Ausgewähltes Element anrufen";
  try {
    const late::ObjectPtr explorer = module.host_application()->Get("ActiveExplorer").ToObject();
    const long long type = explorer->Get("CurrentFolder").ToObject()->Get("DefaultItemType").ToInteger();
    if (type == 0) {  // mail
      texts.SetVisible(ids::kMenuChoose, false);
      texts.SetVisible(ids::kMenuDialHighlighted, true);
    } else if (type == 2) {  // contacts
      texts.SetVisible(ids::kMenuChoose, true);
      texts.SetVisible(ids::kMenuDialHighlighted, false);
      ResetNumberButtons(texts);
      const late::ObjectPtr contact =
          explorer->Get("Selection").ToObject()->Call("Item", {late::Value::Of(1)}).ToObject();
      const std::string name = contact->Get("FileAs").ToText();
      int button = 0;
      for (const ContactField& field : ContactFields()) {
        const std::string value = contact->Get(field.property).ToText();
        if (value.empty() || button >= ids::kMenuNumbers) continue;  // eleven buttons: no pager when all are full
        ControlText& text = texts.Edit(NumberButton(button++));
        text.visible = true;
        text.screentip = value;
        text.supertip = name;
        text.label = std::string(LabelOf(field, english, ContactLabels::Selected)) + value;
      }
    }
  } catch (const std::exception&) {
    ResetNumberButtons(texts);  // no explorer, no selection, no contact
  }
}

}  // namespace

void AdaptSubmenu(TAddInModule& module) {
  const bool english = IsEnglish(module.language());
  const std::string dial_no = english ? "Dial no.: " : "Nr. anrufen: ";
  ControlTexts& texts = module.texts();
  try {
    const std::optional<Host> host = module.host();
    if (!host) return;
    if (*host == Host::Excel || *host == Host::Word) {
      ControlText& dial = texts.Edit(ids::kMenuDial);
      dial.visible = true;
      texts.SetVisible(ids::kMenuChoose, false);
      dial.label = dial_no;
      const late::ObjectPtr selection = module.host_application()->Get("Selection").ToObject();
      const late::Value value = selection->Get(*host == Host::Excel ? "value" : "Text");
      dial.label += std::string(Trim(value.ToText()));
    } else if (*host == Host::Outlook) {
      AdaptOutlook(module, english);
    }
  } catch (const std::exception&) {
    texts.Edit(ids::kMenuDial).label = dial_no;
  }
}

void DialNumberButton(TAddInModule& module, std::string_view control_id) {
  const ControlText& button = module.Text(control_id);
  if (button.screentip.empty()) return;
  module.dialer().Run(DialWithConfirm(button.supertip, button.screentip));
}

}  // namespace dorvane::addin2
