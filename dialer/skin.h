// Skins of the dial window: a skin is described by an ini file of our own
// (colours of window, panels, text, buttons, menu and status bar, a font); a
// ".skn" file holds the same ini text compressed with zlib behind a small
// header. The built-in skin "DorvaneGrey2" is used until another loads.
// Portable; painting with a skin is dialer/win/skin_win.h.
//
// Skin ini:
//   [Skin]      Name=...  Title=... (optional)
//   [Colors]    Window, WindowText, Panel, PanelText, Button, ButtonText,
//               ButtonHot, ButtonPressed, Menu, MenuText, Status, StatusText,
//               Edit, EditText  -- each "#RRGGBB"
//   [Font]      Name=..., Size=<points 6..72>
// Section and key names compare without regard to case; a missing key keeps
// the built-in skin's value; a malformed value refuses the whole file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

struct SkinColor {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const SkinColor&, const SkinColor&) = default;
};

struct Skin {
  std::string name;
  std::string title;  // empty: the window keeps its own caption
  SkinColor window, window_text;
  SkinColor panel, panel_text;
  SkinColor button, button_text, button_hot, button_pressed;
  SkinColor menu, menu_text;
  SkinColor status, status_text;
  SkinColor edit, edit_text;
  std::string font_name;
  int font_size = 8;  // points
  friend bool operator==(const Skin&, const Skin&) = default;
};

inline constexpr const char* kDefaultSkinName = "DorvaneGrey2";

// The built-in skin.
const Skin& DefaultSkin();
// Its ini text (what a skin file of it would hold).
std::string_view DefaultSkinIni();

// Parses a skin ini; nullopt with a reason in *error when it is not a skin.
std::optional<Skin> ParseSkinIni(std::string_view text, std::string* error = nullptr);

// ".skn": "DVSKIN01" + uncompressed size (4 bytes, little-endian) + zlib data.
inline constexpr std::size_t kMaxSkinTextBytes = 1 << 20;
std::string CompressSkinText(std::string_view ini_text);
// nullopt for a file that is not a compressed skin, claims a size above
// kMaxSkinTextBytes, or does not unpack to exactly its stated size.
std::optional<std::string> DecompressSkinText(std::string_view file_bytes);

enum class SkinFileKind { None, Ini, Compressed };
// By the file's extension in lower case: ".ini", ".skn", anything else None.
SkinFileKind SkinFileKindOf(std::string_view path);

// Reads a whole file (UTF-8 path); nullopt when it cannot be read.
using SkinFileReader = std::function<std::optional<std::string>(const std::string& path)>;
std::optional<std::string> ReadSkinFile(const std::string& path);

// The current skin of the program, starting as the built-in one.
class SkinHolder {
 public:
  SkinHolder();
  explicit SkinHolder(SkinFileReader reader);

  const Skin& Current() const { return current_; }

  // `LoadSkinFile`: ".ini" loads the skin that file describes, ".skn" the
  // compressed skin; any other extension does nothing. True when a skin was
  // loaded; on any failure the current skin stays.
  bool LoadSkinFile(const std::string& path);

  void UseDefault() { current_ = DefaultSkin(); }

 private:
  SkinFileReader reader_;
  Skin current_;
};

}  // namespace dorvane
