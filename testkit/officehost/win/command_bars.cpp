#include "command_bars.h"

#include <olectl.h>

#include <algorithm>

#include "office_ids.h"
#include "text.h"

namespace dorvane::officehost {

using dispatchkit::Args;
using dispatchkit::Error;
using nlohmann::json;
using DVariant = dispatchkit::Variant;

namespace {

// What Office answers for an argument it cannot take (run-time error 5).
constexpr HRESULT kInvalidCall = E_INVALIDARG;
const char* const kInvalidCallText = "Invalid procedure call or argument";

Error deleted_error() { return Error(E_FAIL, "The object has been deleted."); }

template <typename T>
std::shared_ptr<T> alive(const std::weak_ptr<T>& weak) {
  auto p = weak.lock();
  if (!p || p->deleted) throw deleted_error();
  return p;
}

std::string type_name(int type) {
  switch (type) {
    case 1: return "button";
    case 2: return "edit";
    case 3: return "dropdown";
    case 4: return "combobox";
    case 10: return "popup";
    default: return "type " + std::to_string(type);
  }
}

// The built-in bars each window starts with, and their controls.
struct BuiltinBar {
  const char* name;
  bool menubar;
  bool visible;
  std::vector<std::pair<int, const char*>> controls;  // type, caption
};

std::vector<BuiltinBar> builtin_bars(const std::vector<std::string>& names) {
  std::vector<BuiltinBar> out;
  for (const auto& n : names) {
    if (n.find("Menu Bar") != std::string::npos) {
      out.push_back({nullptr, true, true, {{10, "&File"}, {10, "&Edit"}, {10, "&View"}, {10, "&Tools"}, {10, "&Help"}}});
    } else if (n == "Standard") {
      out.push_back({nullptr, false, true, {{1, "New"}, {1, "Open"}, {1, "Print"}}});
    } else {
      out.push_back({nullptr, false, n != "Advanced", {{1, "Bold"}, {1, "Italic"}}});
    }
    out.back().name = n.c_str();
  }
  return out;
}

// Item(index or name) of a collection: a text finds the first entry of that
// name (without regard to case), a number counts from 1.
template <typename List, typename NameOf>
DVariant item_of(const List& list, const DVariant& which, NameOf name_of) {
  if (which.type() == VT_BSTR) {
    const std::string wanted = which.Text();
    for (const auto& entry : list) {
      if (EqualsIgnoreCase(name_of(entry), wanted)) return DVariant(static_cast<IDispatch*>(entry->object.Get()));
    }
    throw Error(kInvalidCall, kInvalidCallText);
  }
  const long index = which.Int();
  if (index < 1 || index > static_cast<long>(list.size())) throw Error(kInvalidCall, kInvalidCallText);
  return DVariant(static_cast<IDispatch*>(list[static_cast<size_t>(index - 1)]->object.Get()));
}

bool parse_int(const std::string& s, int& out) {
  auto v = ParseInteger(s);
  if (!v) return false;
  out = static_cast<int>(*v);
  return true;
}

}  // namespace

CommandBarSurface::CommandBarSurface(std::shared_ptr<dispatchkit::Hooks> hooks,
                                     std::function<void(const std::string&)> log, std::function<void()> changed)
    : hooks_(std::move(hooks)), log_(std::move(log)), changed_(std::move(changed)) {}

CommandBarSurface::~CommandBarSurface() { drop_all(); }

BarWindow* CommandBarSurface::window(const std::string& name) {
  for (auto& w : windows_) {
    if (EqualsIgnoreCase(w->name, name)) return w.get();
  }
  return nullptr;
}

void CommandBarSurface::remove_window(const std::string& name) {
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return EqualsIgnoreCase(w->name, name); });
  if (it == windows_.end()) return;
  std::unique_ptr<BarWindow> gone = std::move(*it);
  windows_.erase(it);
  for (auto& b : gone->bars) {
    for (auto& c : b->controls) {
      c->deleted = true;
      if (c->object) c->object->DropConnections();
    }
    b->deleted = true;
  }
  log_("bars of " + gone->name + " dropped");
  changed_();
}

std::shared_ptr<CommandBarState> CommandBarSurface::add_popup(const std::string& window_name,
                                                              const std::string& bar_name,
                                                              const std::vector<std::string>& entries) {
  BarWindow& w = add_window(window_name, "", {}, nullptr);
  auto bar = add_bar(w, bar_name, 5, false, true);
  bar->builtin = true;
  for (const auto& caption : entries) {
    auto c = add_control(bar, 1, 1, bar->controls.size(), false);
    c->builtin = true;
    c->caption = caption;
  }
  return bar;
}

BarWindow& CommandBarSurface::add_window(const std::string& name, const std::string& path,
                                         const std::vector<std::string>& builtin, const json* kept) {
  windows_.push_back(std::make_unique<BarWindow>());
  BarWindow& w = *windows_.back();
  w.name = name;
  w.path = path;
  for (const auto& b : builtin_bars(builtin)) {
    auto bar = add_bar(w, b.name, 1, b.menubar, false);
    bar->builtin = true;
    bar->visible = b.visible;
    for (const auto& [type, caption] : b.controls) {
      auto c = add_control(bar, type, type == 1 ? 2 : 30002, bar->controls.size(), false);
      c->builtin = true;
      c->caption = caption;
    }
  }
  // Bars kept from an earlier run: [{"name", "visible", "position", "top",
  // "left", "row", "controls": [{"type", "caption", "style", "visible",
  // "tag", "tooltip", "faceId"}]}]
  if (kept && kept->is_array()) {
    for (const auto& k : *kept) {
      if (!k.is_object()) continue;
      auto bar = add_bar(w, k.value("name", std::string("Custom")), k.value("position", 1), false, false);
      bar->visible = k.value("visible", true);
      bar->top = k.value("top", bar->top);
      bar->left = k.value("left", bar->left);
      bar->row = k.value("row", bar->row);
      for (const auto& kc : k.value("controls", json::array())) {
        auto c = add_control(bar, kc.value("type", 1), kc.value("id", 1), bar->controls.size(), false);
        c->caption = kc.value("caption", std::string());
        c->style = kc.value("style", 0);
        c->visible = kc.value("visible", true);
        c->tag = kc.value("tag", std::string());
        c->tooltip = kc.value("tooltip", std::string());
        c->face_id = kc.value("faceId", 0);
      }
    }
  }
  auto w_object = dispatchkit::Object::Create("CommandBars", hooks_);
  BarWindow* wp = &w;
  CommandBarSurface* self = this;
  auto item = [wp](const Args& a) { return item_of(wp->bars, a[0], [](const auto& b) { return b->name; }); };
  w_object->Get("Count", [wp](const Args&) { return DVariant(static_cast<long>(wp->bars.size())); })
      .Get("Item", item)
      .Default("Item")
      .Call("Add",
            [wp, self](const Args& a) -> DVariant {
              std::string bar_name;
              if (a.Has(0)) {
                bar_name = a.Text(0);
              } else {  // Office names an unnamed bar "Custom <n>"
                for (int n = 1; bar_name.empty(); ++n) {
                  const std::string candidate = "Custom " + std::to_string(n);
                  if (std::none_of(wp->bars.begin(), wp->bars.end(),
                                   [&](const auto& b) { return EqualsIgnoreCase(b->name, candidate); })) {
                    bar_name = candidate;
                  }
                }
              }
              for (const auto& b : wp->bars) {
                if (EqualsIgnoreCase(b->name, bar_name)) throw Error(kInvalidCall, kInvalidCallText);
              }
              const int position = a.Has(1) ? static_cast<int>(a.Int(1)) : 4;
              if (position < 0 || position > 5) throw Error(kInvalidCall, kInvalidCallText);
              auto bar = self->add_bar(*wp, bar_name, position, a.Has(2) && a.Bool(2), a.Has(3) && a.Bool(3));
              self->changed_();
              return DVariant(static_cast<IDispatch*>(bar->object.Get()));
            })
      .Enumerate([wp] {
        std::vector<DVariant> items;
        for (const auto& b : wp->bars) items.emplace_back(static_cast<IDispatch*>(b->object.Get()));
        return items;
      })
      .Answer(ids::kCommandBars);
  w.object = w_object;
  return w;
}

std::shared_ptr<CommandBarState> CommandBarSurface::add_bar(BarWindow& w, const std::string& name, int position,
                                                            bool menubar, bool temporary) {
  auto bar = std::make_shared<CommandBarState>();
  bar->name = name;
  bar->position = position;
  bar->menubar = menubar;
  bar->temporary = temporary;
  int row = 0;
  for (const auto& b : w.bars) row = std::max(row, b->row);
  bar->row = row + 1;  // a new docked bar gets a row of its own below the others
  bar->top = 26 * row;
  bar->left = 0;
  w.bars.push_back(bar);
  make_bar_object(w, bar);
  return bar;
}

void CommandBarSurface::make_bar_object(BarWindow& w, const std::shared_ptr<CommandBarState>& bar) {
  std::weak_ptr<CommandBarState> weak = bar;
  BarWindow* wp = &w;
  CommandBarSurface* self = this;
  auto o = dispatchkit::Object::Create("CommandBar", hooks_);
  auto int_member = [&](const char* name, int CommandBarState::*field, bool writable) {
    o->Get(name, [weak, field](const Args&) { return DVariant(static_cast<long>(alive(weak).get()->*field)); });
    if (writable) {
      o->Put(name, [weak, field, self](const Args&, const DVariant& v) {
        alive(weak).get()->*field = static_cast<int>(v.Int());
        self->changed_();
      });
    }
  };
  int_member("Top", &CommandBarState::top, true);
  int_member("Left", &CommandBarState::left, true);
  int_member("RowIndex", &CommandBarState::row, true);
  o->Get("Position", [weak](const Args&) { return DVariant(static_cast<long>(alive(weak)->position)); })
      .Put("Position",
           [weak, self](const Args&, const DVariant& v) {
             const long p = v.Int();
             auto b = alive(weak);
             // A bar cannot become a popup, nor a popup a toolbar.
             if (p < 0 || p > 4 || b->position == 5) throw Error(kInvalidCall, kInvalidCallText);
             b->position = static_cast<int>(p);
             self->changed_();
           })
      .Get("Name", [weak](const Args&) { return DVariant(alive(weak)->name); })
      .Put("Name",
           [weak, self](const Args&, const DVariant& v) {
             auto b = alive(weak);
             if (b->builtin) throw Error(kInvalidCall, kInvalidCallText);
             b->name = v.Text();
             self->changed_();
           })
      .Get("Index",
           [weak, wp](const Args&) {
             auto b = alive(weak);
             for (size_t i = 0; i < wp->bars.size(); ++i) {
               if (wp->bars[i] == b) return DVariant(static_cast<long>(i + 1));
             }
             throw deleted_error();
           })
      .Get("Visible", [weak](const Args&) { return DVariant(alive(weak)->visible); })
      .Put("Visible",
           [weak, self](const Args&, const DVariant& v) {
             alive(weak)->visible = v.Bool();
             self->changed_();
           })
      .Get("Enabled", [weak](const Args&) { return DVariant(!alive(weak)->deleted); })
      .Get("BuiltIn", [weak](const Args&) { return DVariant(alive(weak)->builtin); })
      .Get("Type", [weak](const Args&) { return DVariant(alive(weak)->position == 5 ? 2L : alive(weak)->menubar ? 1L : 0L); })
      .Get("Controls", [weak](const Args&) { return DVariant(static_cast<IDispatch*>(alive(weak)->controls_object.Get())); })
      .Call("Delete",
            [weak, wp, self](const Args&) {
              auto b = alive(weak);
              if (b->builtin) throw Error(kInvalidCall, kInvalidCallText);  // Office keeps its own bars
              b->deleted = true;
              for (auto& c : b->controls) c->deleted = true;
              wp->bars.erase(std::remove(wp->bars.begin(), wp->bars.end(), b), wp->bars.end());
              self->log_("bar \"" + b->name + "\" deleted");
              self->changed_();
              return DVariant();
            })
      .Answer(ids::kCommandBar);
  bar->object = o;

  auto controls = dispatchkit::Object::Create("CommandBarControls", hooks_);
  auto item = [weak](const Args& a) {
    return item_of(alive(weak)->controls, a[0], [](const auto& c) { return c->caption; });
  };
  controls->Get("Count", [weak](const Args&) { return DVariant(static_cast<long>(alive(weak)->controls.size())); })
      .Get("Item", item)
      .Default("Item")
      .Call("Add",
            [weak, self](const Args& a) -> DVariant {
              auto b = alive(weak);
              const int type = a.Has(0) ? static_cast<int>(a.Int(0)) : 1;
              if (type != 1 && type != 2 && type != 3 && type != 4 && type != 10) throw Error(kInvalidCall, kInvalidCallText);
              const int id = a.Has(1) ? static_cast<int>(a.Int(1)) : 1;
              size_t before = b->controls.size();
              if (a.Has(3)) {
                const long at = a.Int(3);
                if (at < 1 || at > static_cast<long>(b->controls.size()) + 1) throw Error(kInvalidCall, kInvalidCallText);
                before = static_cast<size_t>(at - 1);
              }
              auto c = self->add_control(b, type, id, before, a.Has(4) && a.Bool(4));
              if (a.Has(2)) c->parameter = a.Text(2);
              self->changed_();
              return DVariant(static_cast<IDispatch*>(c->object.Get()));
            })
      .Enumerate([weak] {
        std::vector<DVariant> items;
        if (auto b = weak.lock()) {
          for (const auto& c : b->controls) items.emplace_back(static_cast<IDispatch*>(c->object.Get()));
        }
        return items;
      })
      .Answer(ids::kCommandBarControls);
  bar->controls_object = controls;
}

std::shared_ptr<BarControl> CommandBarSurface::add_control(const std::shared_ptr<CommandBarState>& bar, int type, int id,
                                                           size_t before, bool temporary) {
  auto c = std::make_shared<BarControl>();
  c->type = type;
  c->id = id;
  c->temporary = temporary;
  bar->controls.insert(bar->controls.begin() + static_cast<std::ptrdiff_t>(std::min(before, bar->controls.size())), c);
  make_control_object(bar, c);
  return c;
}

void CommandBarSurface::make_control_object(const std::shared_ptr<CommandBarState>& bar,
                                            const std::shared_ptr<BarControl>& control) {
  std::weak_ptr<BarControl> weak = control;
  std::weak_ptr<CommandBarState> weak_bar = bar;
  CommandBarSurface* self = this;
  const bool button = control->type == 1;
  auto o = dispatchkit::Object::Create(button ? "CommandBarButton" : control->type == 10 ? "CommandBarPopup" : "CommandBarControl",
                                       hooks_);
  auto text_member = [&](const char* name, std::string BarControl::*field) {
    o->Get(name, [weak, field](const Args&) { return DVariant(alive(weak).get()->*field); })
        .Put(name, [weak, field, self](const Args&, const DVariant& v) {
          alive(weak).get()->*field = v.Text();
          self->changed_();
        });
  };
  auto flag_member = [&](const char* name, bool BarControl::*field) {
    o->Get(name, [weak, field](const Args&) { return DVariant(alive(weak).get()->*field); })
        .Put(name, [weak, field, self](const Args&, const DVariant& v) {
          alive(weak).get()->*field = v.Bool();
          self->changed_();
        });
  };
  text_member("Caption", &BarControl::caption);
  text_member("TooltipText", &BarControl::tooltip);
  text_member("Tag", &BarControl::tag);
  text_member("Parameter", &BarControl::parameter);
  flag_member("Visible", &BarControl::visible);
  flag_member("Enabled", &BarControl::enabled);
  o->Get("Type", [weak](const Args&) { return DVariant(static_cast<long>(alive(weak)->type)); })
      .Get("Id", [weak](const Args&) { return DVariant(static_cast<long>(alive(weak)->id)); })
      .Get("BuiltIn", [weak](const Args&) { return DVariant(alive(weak)->builtin); })
      .Get("Index",
           [weak, weak_bar](const Args&) {
             auto c = alive(weak);
             auto b = alive(weak_bar);
             for (size_t i = 0; i < b->controls.size(); ++i) {
               if (b->controls[i] == c) return DVariant(static_cast<long>(i + 1));
             }
             throw deleted_error();
           })
      .Get("Parent", [weak, weak_bar](const Args&) {
        alive(weak);
        return DVariant(static_cast<IDispatch*>(alive(weak_bar)->object.Get()));
      })
      .Call("Delete", [weak, weak_bar, self](const Args&) {
        auto c = alive(weak);
        c->deleted = true;
        if (auto b = weak_bar.lock()) b->controls.erase(std::remove(b->controls.begin(), b->controls.end(), c), b->controls.end());
        self->log_("control \"" + c->caption + "\" deleted");
        self->changed_();
        return DVariant();
      });
  if (button) {
    o->Get("Style", [weak](const Args&) { return DVariant(static_cast<long>(alive(weak)->style)); })
        .Put("Style",
             [weak, self](const Args&, const DVariant& v) {
               const long style = v.Int();
               if (style < 0 || style > 15) throw Error(kInvalidCall, kInvalidCallText);
               alive(weak)->style = static_cast<int>(style);
               self->changed_();
             })
        .Get("FaceId", [weak](const Args&) { return DVariant(static_cast<long>(alive(weak)->face_id)); })
        .Put("FaceId", [weak, self](const Args&, const DVariant& v) {
          alive(weak)->face_id = static_cast<int>(v.Int());
          self->changed_();
        });
    // Picture and Mask take an IPictureDisp, by put and by putref alike, and
    // keep it as the object it is.
    auto picture_member = [&](const char* name, ComPtr<IDispatch> BarControl::*field) {
      o->Get(name,
             [weak, field](const Args&) {
               auto c = alive(weak);
               if (!(c.get()->*field)) throw Error(kInvalidCall, kInvalidCallText);
               return DVariant((c.get()->*field).Get());
             })
          .Put(name, [weak, field, self](const Args&, const DVariant& v) {
            auto c = alive(weak);
            auto d = v.Dispatch();
            ComPtr<IDispatch> picture;
            if (!d || FAILED(d->QueryInterface(IID_IPictureDisp, reinterpret_cast<void**>(picture.GetAddressOf())))) {
              throw Error(DISP_E_TYPEMISMATCH, "Type mismatch: the value is no picture");
            }
            c.get()->*field = picture;
            self->changed_();
          });
    };
    picture_member("Picture", &BarControl::picture);
    picture_member("Mask", &BarControl::mask);
    o->Answer(ids::kCommandBarButton).Answer(ids::kCommandBarControl).Source(ids::kCommandBarButtonEvents,
                                                                            "_CommandBarButtonEvents");
  } else {
    if (control->type == 10) o->Answer(ids::kCommandBarPopup);
    o->Answer(ids::kCommandBarControl);
  }
  control->object = o;
}

std::string CommandBarSurface::describe_source(const CommandBarState& bar, const BarControl& c) const {
  return type_name(c.type) + " \"" + c.caption + "\" in \"" + bar.name + "\"";
}

std::string CommandBarSurface::describe(const std::string& which) {
  std::string out = "ok";
  for (const auto& w : windows_) {
    if (!which.empty() && !EqualsIgnoreCase(w->name, which)) continue;
    out += "\nwindow " + w->name;
    for (size_t i = 0; i < w->bars.size(); ++i) {
      const auto& b = *w->bars[i];
      out += "\nbar " + std::to_string(i + 1) + "\t\"" + b.name + "\"\t" + (b.visible ? "visible" : "hidden") +
             "\tposition " + std::to_string(b.position) + "\ttop " + std::to_string(b.top) + "\tleft " +
             std::to_string(b.left) + "\trow " + std::to_string(b.row) + (b.temporary ? "\ttemporary" : "") +
             (b.builtin ? "\tbuilt-in" : "");
      for (size_t k = 0; k < b.controls.size(); ++k) {
        const auto& c = *b.controls[k];
        const size_t sinks = c.object && c.object->IsSource() ? c.object->Connections().size() : 0;
        out += "\n  control " + std::to_string(k + 1) + "\t" + type_name(c.type) + "\t\"" + c.caption + "\"\tstyle " +
               std::to_string(c.style) + "\t" + (c.visible ? "visible" : "hidden") + "\ttooltip \"" + c.tooltip +
               "\"\tface " + std::to_string(c.face_id) + "\ttag \"" + c.tag + "\"\t" +
               (c.picture ? "picture" : "no picture") + (c.mask ? "+mask" : "") +
               (c.temporary ? "\ttemporary" : "") + "\tsinks " + std::to_string(sinks);
      }
    }
  }
  if (out == "ok" && !which.empty()) return "error: no window \"" + which + "\" has command bars";
  return out;
}

std::string CommandBarSurface::click(const std::string& window_name, const std::string& bar_name,
                                     const std::string& which) {
  BarWindow* w = window(window_name);
  if (!w) return "error: no window \"" + window_name + "\" has command bars";
  std::shared_ptr<CommandBarState> bar;
  bool any = false;
  for (const auto& b : w->bars) {
    if (b->name != bar_name) continue;
    any = true;
    if (b->visible && !bar) bar = b;  // a user reaches the first visible bar of that name
  }
  if (!any) return "error: no bar \"" + bar_name + "\" in " + w->name;
  if (!bar) return "error: the bar \"" + bar_name + "\" is hidden";
  std::shared_ptr<BarControl> control;
  int index = 0;
  if (parse_int(which, index)) {
    if (index >= 1 && index <= static_cast<int>(bar->controls.size())) control = bar->controls[static_cast<size_t>(index - 1)];
  } else {
    for (const auto& c : bar->controls) {
      if (c->caption == which) {
        control = c;
        break;
      }
    }
  }
  if (!control) return "error: no control \"" + which + "\" on the bar \"" + bar_name + "\"";
  if (!control->visible) return "error: the control \"" + control->caption + "\" is not visible";
  if (!control->enabled) return "error: the control \"" + control->caption + "\" is disabled";
  if (control->type != 1) return "error: the control \"" + control->caption + "\" is no button";
  log_("click \"" + bar->name + "\" " + describe_source(*bar, *control) + " in " + w->name);

  // The sinks of the clicked button, then those of every other live button
  // of the same tag: Office raises Click on all of them.
  std::vector<Ref<dispatchkit::Object>> targets = {control->object};
  if (!control->tag.empty()) {
    for (const auto& ow : windows_) {
      for (const auto& b : ow->bars) {
        for (const auto& c : b->controls) {
          if (c != control && c->type == 1 && c->tag == control->tag) targets.push_back(c->object);
        }
      }
    }
  }
  Ref<dispatchkit::Object> clicked = control->object;
  VARIANT_BOOL cancel = VARIANT_FALSE;
  std::vector<VARIANT> args(2);
  VariantInit(&args[0]);
  args[0].vt = VT_DISPATCH;
  args[0].pdispVal = static_cast<IDispatch*>(clicked.Get());
  VariantInit(&args[1]);
  args[1].vt = VT_BYREF | VT_BOOL;
  args[1].pboolVal = &cancel;
  std::string reply = "ok";
  size_t reached = 0;
  for (const auto& t : targets) {
    for (const auto& outcome : t->Raise(ids::kCommandBarButtonEvents, ids::kDispIdClick, "Click", args)) {
      ++reached;
      reply += "\ncookie " + std::to_string(outcome.cookie) + "\t" +
               (outcome.crashed ? "crashed: " + outcome.crash : hresult_text(outcome.hr));
    }
  }
  log_("click over: " + std::to_string(reached) + " sinks, CancelDefault " + (cancel ? "True" : "False"));
  changed_();
  return reply;
}

std::string CommandBarSurface::bar_command(const std::string& window_name, const std::string& bar_name,
                                           const std::string& verb, const std::vector<std::string>& args) {
  BarWindow* w = window(window_name);
  if (!w) return "error: no window \"" + window_name + "\" has command bars";
  std::shared_ptr<CommandBarState> bar;
  for (const auto& b : w->bars) {
    if (b->name == bar_name && !bar) bar = b;
  }
  if (!bar) return "error: no bar \"" + bar_name + "\" in " + w->name;
  if (verb == "hide" || verb == "show") {
    bar->visible = verb == "show";
  } else if (verb == "move") {
    int top = 0, left = 0, row = 0;
    if (args.size() != 3 || !parse_int(args[0], top) || !parse_int(args[1], left) || !parse_int(args[2], row)) {
      return "error: bar <name> move <top> <left> <row>";
    }
    bar->top = top;
    bar->left = left;
    bar->row = row;
  } else {
    return "error: bar <name> move <top> <left> <row> | hide | show";
  }
  log_("user: bar \"" + bar->name + "\" in " + w->name + " " + verb);
  changed_();
  return "ok";
}

std::vector<std::string> CommandBarSurface::connections() const {
  std::vector<std::string> out;
  for (const auto& w : windows_) {
    for (const auto& b : w->bars) {
      for (const auto& c : b->controls) {
        if (!c->object || !c->object->IsSource()) continue;
        for (const auto& k : c->object->Connections()) {
          out.push_back(describe_source(*b, *c) + " (" + w->name + ")\t" + k.interfaceName + "\tcookie " +
                        std::to_string(k.cookie));
        }
      }
    }
  }
  return out;
}

bool CommandBarSurface::has_visible_bars(const std::string& window_name) const {
  for (const auto& w : windows_) {
    if (!EqualsIgnoreCase(w->name, window_name)) continue;
    for (const auto& b : w->bars) {
      if (b->visible && b->position != 5) return true;
    }
  }
  return false;
}

namespace {

void text_at(HDC dc, int x, int y, const std::string& s) {
  const std::wstring w = win::Widen(s);
  TextOutW(dc, x, y, w.c_str(), static_cast<int>(w.size()));
}

int text_width(HDC dc, const std::string& s) {
  const std::wstring w = win::Widen(s);
  SIZE size{};
  GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &size);
  return size.cx;
}

HBITMAP bitmap_of(IDispatch* picture) {
  if (!picture) return nullptr;
  ComPtr<IPicture> p;
  if (FAILED(picture->QueryInterface(IID_IPicture, reinterpret_cast<void**>(p.GetAddressOf())))) return nullptr;
  OLE_HANDLE handle = 0;
  SHORT type = 0;
  if (FAILED(p->get_Type(&type)) || type != PICTYPE_BITMAP || FAILED(p->get_Handle(&handle))) return nullptr;
  return reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle));
}

// Draws the picture where its mask is black; white parts of the mask let
// the bar show through, as Office draws a button face with a mask.
void draw_face(HDC dc, int x, int y, IDispatch* picture, IDispatch* mask) {
  HBITMAP image = bitmap_of(picture);
  if (!image) return;
  BITMAP info{};
  GetObjectW(image, sizeof info, &info);
  const int w = std::min<int>(info.bmWidth, 32), h = std::min<int>(info.bmHeight, 32);
  HDC src = CreateCompatibleDC(dc);
  HBITMAP mask_bitmap = bitmap_of(mask);
  if (!mask_bitmap) {
    HGDIOBJ old = SelectObject(src, image);
    BitBlt(dc, x, y, w, h, src, 0, 0, SRCCOPY);
    SelectObject(src, old);
    DeleteDC(src);
    return;
  }
  // dest = (dest AND mask) OR (picture AND NOT mask)
  HDC mask_dc = CreateCompatibleDC(dc);
  HDC work = CreateCompatibleDC(dc);
  HBITMAP work_bitmap = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ old_src = SelectObject(src, image);
  HGDIOBJ old_mask = SelectObject(mask_dc, mask_bitmap);
  HGDIOBJ old_work = SelectObject(work, work_bitmap);
  BitBlt(work, 0, 0, w, h, src, 0, 0, SRCCOPY);
  BitBlt(work, 0, 0, w, h, mask_dc, 0, 0, 0x00220326);  // DSna: picture AND NOT mask
  BitBlt(dc, x, y, w, h, mask_dc, 0, 0, SRCAND);
  BitBlt(dc, x, y, w, h, work, 0, 0, SRCPAINT);
  SelectObject(work, old_work);
  SelectObject(mask_dc, old_mask);
  SelectObject(src, old_src);
  DeleteObject(work_bitmap);
  DeleteDC(work);
  DeleteDC(mask_dc);
  DeleteDC(src);
}

}  // namespace

void CommandBarSurface::paint(HDC dc, const std::string& window_name, int left, int top) const {
  const BarWindow* w = nullptr;
  for (const auto& candidate : windows_) {
    if (EqualsIgnoreCase(candidate->name, window_name)) w = candidate.get();
  }
  if (!w) return;
  std::vector<const CommandBarState*> shown;
  for (const auto& b : w->bars) {
    if (b->visible && b->position != 5) shown.push_back(b.get());
  }
  // Docked bars by row, then left to right; floating ones after them.
  std::stable_sort(shown.begin(), shown.end(), [](const CommandBarState* a, const CommandBarState* b) {
    const bool fa = a->position == 4, fb = b->position == 4;
    if (fa != fb) return fb;
    if (a->row != b->row) return a->row < b->row;
    return a->left < b->left;
  });
  constexpr int kRowHeight = 28;
  int y = top, x = left, row = -1;
  for (const auto* b : shown) {
    const int bar_row = b->position == 4 ? 1000 : b->row;
    if (bar_row != row) {
      if (row != -1) y += kRowHeight;
      row = bar_row;
      x = left + std::max(0, b->left) / 4;
    }
    const int start = x;
    x += 8;  // the grip
    for (const auto& c : b->controls) {
      if (!c->visible) continue;
      int cx = x + 3;
      const bool face = c->type == 1 && (c->style == 1 || c->style == 3 || c->style == 0);
      if (face && c->picture) {
        draw_face(dc, cx, y + 5, c->picture.Get(), c->mask.Get());
        cx += 20;
      } else if (face && c->style != 0) {
        std::string placeholder = "[face ";
        placeholder += std::to_string(c->face_id);
        placeholder += ']';
        text_at(dc, cx, y + 6, placeholder);
        cx += text_width(dc, placeholder) + 4;
      }
      if (c->style != 1) {
        std::string caption;
        for (char ch : c->caption) {
          if (ch != '&') caption += ch;
        }
        text_at(dc, cx, y + 6, caption);
        cx += text_width(dc, caption);
      }
      RECT r{x, y + 2, cx + 4, y + kRowHeight - 2};
      FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
      x = cx + 8;
    }
    RECT bar_rect{start, y, x, y + kRowHeight};
    FrameRect(dc, &bar_rect, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    x += 6;
  }
}

void CommandBarSurface::drop_temporary() {
  for (auto& w : windows_) {
    std::vector<std::shared_ptr<BarControl>> gone;
    for (auto& b : w->bars) {
      for (auto& c : b->controls) {
        if (b->temporary || c->temporary) gone.push_back(c);
      }
      if (!b->temporary) {
        b->controls.erase(std::remove_if(b->controls.begin(), b->controls.end(), [](const auto& c) { return c->temporary; }),
                          b->controls.end());
      }
    }
    std::vector<std::shared_ptr<CommandBarState>> bars_gone;
    for (auto& b : w->bars) {
      if (b->temporary) bars_gone.push_back(b);
    }
    w->bars.erase(std::remove_if(w->bars.begin(), w->bars.end(), [](const auto& b) { return b->temporary; }),
                  w->bars.end());
    for (auto& c : gone) {
      c->deleted = true;
      if (c->object) c->object->DropConnections();
    }
    for (auto& b : bars_gone) {
      b->deleted = true;
      log_("bar \"" + b->name + "\" in " + w->name + " dropped (temporary)");
    }
  }
}

void CommandBarSurface::drop_all() {
  for (auto& w : windows_) {
    for (auto& b : w->bars) {
      for (auto& c : b->controls) {
        c->deleted = true;
        if (c->object) c->object->DropConnections();
      }
      b->deleted = true;
    }
    w->bars.clear();
  }
}

}  // namespace dorvane::officehost
