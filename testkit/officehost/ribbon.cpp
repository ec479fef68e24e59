#include "ribbon.h"

#include <set>

#include "text.h"

namespace dorvane::officehost {

namespace {

using Names = std::set<std::string, std::less<>>;

// What an element may carry and hold, after the customUI schemas of Office
// 2007 (2006/01) and 2010 and later (2009/07).
struct ElementRule {
  Names attributes;
  Names children;
  bool only_2009 = false;
  bool unchecked_content = false;  // content not modelled here (backstage)
};

Names merge(std::initializer_list<Names> parts) {
  Names out;
  for (const auto& p : parts) out.insert(p.begin(), p.end());
  return out;
}

const std::map<std::string, ElementRule, std::less<>>& schema() {
  static const auto rules = [] {
    const Names place = {"id", "idQ", "idMso", "tag", "insertAfterMso", "insertBeforeMso", "insertAfterQ",
                         "insertBeforeQ"};
    const Names visible = {"visible", "getVisible"};
    const Names enabled = {"enabled", "getEnabled"};
    const Names label = {"label", "getLabel", "showLabel", "getShowLabel"};
    const Names image = {"image", "imageMso", "getImage", "showImage", "getShowImage"};
    const Names tips = {"screentip", "getScreentip", "supertip", "getSupertip", "keytip", "getKeytip"};
    const Names size = {"size", "getSize"};
    const Names description = {"description", "getDescription"};
    const Names items = {"showItemImage", "showItemLabel", "getItemCount", "getItemID", "getItemLabel",
                         "getItemImage", "getItemScreentip", "getItemSupertip", "invalidateContentOnDrop"};
    const Names control = merge({place, visible, enabled, label, image, tips});
    const Names group_controls = {"button",    "toggleButton", "checkBox",    "editBox",      "comboBox",
                                  "dropDown",  "gallery",      "menu",        "dynamicMenu",  "splitButton",
                                  "box",       "buttonGroup",  "labelControl", "separator",   "control",
                                  "dialogBoxLauncher"};
    const Names menu_controls = {"button",      "toggleButton", "checkBox",      "gallery", "menu",
                                 "dynamicMenu", "splitButton",  "menuSeparator", "control"};

    std::map<std::string, ElementRule, std::less<>> r;
    r["customUI"] = {{"onLoad", "loadImage"}, {"commands", "ribbon", "backstage", "contextMenus"}};
    r["commands"] = {{}, {"command"}};
    r["command"] = {{"idMso", "enabled", "getEnabled", "onAction"}, {}};
    r["ribbon"] = {{"startFromScratch"}, {"officeMenu", "qat", "tabs", "contextualTabs"}};
    r["qat"] = {{}, {"sharedControls", "documentControls"}};
    r["sharedControls"] = {{}, {"button", "control", "separator"}};
    r["documentControls"] = {{}, {"button", "control", "separator"}};
    r["officeMenu"] = {{}, menu_controls};
    r["tabs"] = {{}, {"tab"}};
    r["contextualTabs"] = {{}, {"tabSet"}};
    r["tabSet"] = {{"idMso", "visible", "getVisible"}, {"tab"}};
    r["tab"] = {merge({place, visible, {"label", "getLabel", "keytip", "getKeytip"}}), {"group"}};
    r["group"] = {merge({place, visible, {"label", "getLabel", "image", "imageMso", "getImage", "autoScale",
                                          "centerVertically"},
                         tips}),
                  group_controls};
    r["box"] = {merge({place, visible, {"boxStyle"}}), [&] {
                  Names n = group_controls;
                  n.erase("separator");
                  n.erase("dialogBoxLauncher");
                  return n;
                }()};
    r["buttonGroup"] = {merge({place, visible}),
                        {"button", "toggleButton", "gallery", "menu", "dynamicMenu", "splitButton", "control",
                         "separator"}};
    r["button"] = {merge({control, size, description, {"onAction"}}), {}};
    r["toggleButton"] = {merge({control, size, description, {"onAction", "getPressed"}}), {}};
    r["checkBox"] = {merge({control, description, {"onAction", "getPressed"}}), {}};
    r["editBox"] = {merge({control, {"sizeString", "maxLength", "getText", "onChange"}}), {}};
    r["comboBox"] = {merge({control, items, {"sizeString", "maxLength", "getText", "onChange"}}), {"item"}};
    r["dropDown"] = {merge({control, items, {"sizeString", "getSelectedItemID", "getSelectedItemIndex", "onAction"}}),
                     {"item", "button"}};
    r["gallery"] = {merge({control, size, description, items,
                           {"sizeString", "columns", "rows", "itemWidth", "itemHeight", "getItemWidth",
                            "getItemHeight", "getSelectedItemID", "getSelectedItemIndex", "showInRibbon",
                            "onAction"}}),
                    {"item", "button"}};
    r["item"] = {{"id", "label", "image", "imageMso", "screentip", "supertip"}, {}};
    r["labelControl"] = {merge({place, visible, enabled, label, {"screentip", "getScreentip", "supertip",
                                                                 "getSupertip"}}),
                         {}};
    r["separator"] = {merge({place, visible}), {}};
    r["menuSeparator"] = {merge({place, {"title", "getTitle"}}), {}};
    r["menu"] = {merge({control, size, description, {"itemSize"}}), menu_controls};
    r["dynamicMenu"] = {merge({control, size, description, {"getContent", "invalidateContentOnDrop"}}), {}};
    r["splitButton"] = {merge({place, visible, enabled, size, {"keytip", "getKeytip", "showLabel", "getShowLabel"}}),
                        {"button", "toggleButton", "menu"}};
    r["dialogBoxLauncher"] = {{}, {"button"}};
    r["control"] = {merge({control, size, description}), {}};
    r["contextMenus"] = {{}, {"contextMenu"}, true};
    r["contextMenu"] = {{"idMso"}, menu_controls, true};
    r["backstage"] = {{"onShow", "onHide"}, {}, true, true};
    return r;
  }();
  return rules;
}

const Names& boolean_attributes() {
  static const Names n = {"visible",      "enabled",          "showLabel",       "showImage",
                          "startFromScratch", "showItemImage", "showItemLabel", "invalidateContentOnDrop",
                          "autoScale",    "centerVertically", "showInRibbon"};
  return n;
}

bool valid_id(std::string_view id) {
  // An XML NCName: a letter or '_' first, then letters, digits, '.', '-', '_'.
  auto letter = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; };
  if (id.empty() || !letter(static_cast<unsigned char>(id[0]))) return false;
  for (unsigned char c : id) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '-') return false;
  }
  return true;
}

bool is_namespace_declaration(std::string_view name) { return name == "xmlns" || name.starts_with("xmlns:"); }

class Checker {
 public:
  Checker(std::string ns, int version) : ns_(std::move(ns)), version_(version) {}

  // Checks `e` (a child of `parent`) and everything below it; builds the
  // control tree into `out` when given.
  bool check(const XmlElement& e, const std::string& parent, RibbonControl* out) {
    if (e.ns != ns_) return fail("The element '" + e.name + "' is not in the customUI namespace " + ns_ + ".");
    const auto& rules = schema();
    auto rule = rules.find(e.name);
    const bool allowed = rule != rules.end() && (!rule->second.only_2009 || ns_ == kCustomUi2009);
    if (!allowed) return fail("The element '" + e.name + "' is unexpected inside '" + parent + "'.");
    if (!parent.empty()) {
      auto p = rules.find(parent);
      if (p == rules.end() || !p->second.children.contains(e.name)) {
        return fail("The element '" + e.name + "' is unexpected inside '" + parent + "'.");
      }
    }
    int id_count = 0;
    for (const auto& [name, value] : e.attributes) {
      if (is_namespace_declaration(name)) continue;
      if (!rule->second.attributes.contains(name)) {
        return fail("The attribute '" + name + "' on the element '" + e.name + "' is not defined in the schema.");
      }
      if (name == "id" || name == "idQ" || name == "idMso") ++id_count;
      if (name == "id" || name == "idMso") {
        if (!valid_id(value)) return fail("The " + name + " '" + value + "' on the element '" + e.name + "' is invalid.");
      }
      if (name == "id") {
        if (!ids_.insert(value).second) return fail("The id '" + value + "' is used more than once.");
      }
      if (boolean_attributes().contains(name) && value != "true" && value != "false" && value != "1" && value != "0") {
        return fail("The value '" + value + "' of the attribute '" + name + "' on the element '" + e.name +
                    "' is not a Boolean.");
      }
      if ((name == "size" || name == "itemSize") && value != "normal" && value != "large") {
        return fail("The value '" + value + "' of the attribute '" + name + "' on the element '" + e.name +
                    "' is not a size.");
      }
      if (out) {
        out->attributes[name] = value;
        if (name == "id" || name == "idQ" || name == "idMso") out->id = value;
      }
    }
    if (id_count > 1) return fail("The element '" + e.name + "' has more than one of id, idQ and idMso.");
    if (out) out->element = e.name;
    if (rule->second.unchecked_content) return true;
    for (const auto& child : e.children) {
      RibbonControl* c = nullptr;
      if (out) c = &out->children.emplace_back();
      if (!check(child, e.name, c)) return false;
    }
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  bool fail(std::string text) {
    error_ = std::move(text);
    return false;
  }
  std::string ns_;
  int version_;
  Names ids_;
  std::string error_;
};

}  // namespace

std::optional<std::string> RibbonControl::attribute(std::string_view name) const {
  auto it = attributes.find(std::string(name));
  if (it == attributes.end()) return std::nullopt;
  return it->second;
}

RibbonCheck check_custom_ui(const XmlElement& root, int office_version) {
  RibbonCheck result;
  const bool known = root.ns == kCustomUi2006 || (root.ns == kCustomUi2009 && office_version >= 14);
  if (root.name != "customUI" || !known) {
    result.error = "The root element is not customUI in a namespace this host knows (found '" + root.name +
                   "' in '" + root.ns + "').";
    return result;
  }
  Checker checker(root.ns, office_version);
  RibbonControl tree;
  if (!checker.check(root, "", &tree)) {
    result.error = checker.error();
    return result;
  }
  CustomUi ui;
  ui.ns = root.ns;
  ui.on_load = tree.attribute("onLoad").value_or("");
  for (const auto& top : tree.children) {
    if (top.element == "ribbon") {
      for (const auto& part : top.children) {
        if (part.element == "tabs") ui.tabs.insert(ui.tabs.end(), part.children.begin(), part.children.end());
      }
    } else if (top.element == "contextMenus") {
      ui.context_menus = top.children;
    }
  }
  result.ui = std::move(ui);
  return result;
}

std::vector<PropertySource> property_sources(const RibbonControl& c) {
  std::vector<PropertySource> out;
  auto add = [&](const char* property, const char* fixed, const char* getter, const char* fallback) {
    if (auto g = c.attribute(getter)) {
      out.push_back({property, "", *g});
    } else if (auto v = c.attribute(fixed)) {
      out.push_back({property, *v, ""});
    } else if (fallback) {
      out.push_back({property, fallback, ""});
    }
  };
  add("label", "label", "getLabel", "");
  add("screentip", "screentip", "getScreentip", "");
  add("supertip", "supertip", "getSupertip", "");
  add("visible", "visible", "getVisible", "true");
  add("enabled", "enabled", "getEnabled", "true");
  if (c.element == "editBox" || c.element == "comboBox") add("text", "", "getText", "");
  return out;
}

const RibbonControl* find_control(const std::vector<RibbonControl>& controls, std::string_view id) {
  for (const auto& c : controls) {
    if (c.id == id) return &c;
    if (const auto* found = find_control(c.children, id)) return found;
  }
  return nullptr;
}

}  // namespace dorvane::officehost
