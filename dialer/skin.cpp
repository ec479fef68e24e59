/*
 * Turns skin text into Skin values and keeps the one in use. A load goes from the path's extension
 * to the reader, through zlib unpacking for the compressed kind, and into the ini parser. That
 * parser starts from a copy of a base skin, so keys the text leaves out keep the base's values.
 * The built-in skin comes from the same parser, run over the text below on top of a blank Skin.
 * Failures travel back as nullopt or false, and LoadSkinFile replaces the current skin only after
 * the last step has succeeded.
 */
#include "skin.h"

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "text.h"

namespace dorvane {
namespace {

// This text has to parse, because DefaultSkin takes the result without a check. A colour left out
// here would fall back to the blank Skin's black.
constexpr std::string_view kDefaultIni =
    "; Dorvane's built-in skin\r\n"
    "[Skin]\r\n"
    "Name=DorvaneGrey2\r\n"
    "[Colors]\r\n"
    "Window=#D4D4D4\r\n"
    "WindowText=#1E1E1E\r\n"
    "Panel=#C4C4C4\r\n"
    "PanelText=#101010\r\n"
    "Button=#BEBEBE\r\n"
    "ButtonText=#000000\r\n"
    "ButtonHot=#E4E4E4\r\n"
    "ButtonPressed=#A2A2A2\r\n"
    "Menu=#CCCCCC\r\n"
    "MenuText=#000000\r\n"
    "Status=#B4B4B4\r\n"
    "StatusText=#000000\r\n"
    "Edit=#FFFFFF\r\n"
    "EditText=#000000\r\n"
    "[Font]\r\n"
    "Name=Tahoma\r\n"
    "Size=8\r\n";

constexpr std::string_view kSknMagic = "DVSKIN01";
// Magic plus the stored size, so the zlib data starts at offset 12.
constexpr std::size_t kSknHeaderBytes = 8 + 4;

// Accepts a null pointer, so the parser can report a reason without testing whether the caller
// wants one.
bool SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

std::optional<SkinColor> ParseColor(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::uint8_t parts[3] = {};
  for (int i = 0; i < 3; ++i) {
    int value = 0;
    for (int j = 0; j < 2; ++j) {
      // Digit j of channel i sits at 1 + 2 * i + j, so the blue pair is at 5 and 6.
      const char c = AsciiLower(text[static_cast<std::size_t>(1 + 2 * i + j)]);
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else {
        return std::nullopt;
      }
      // High digit first: "D4" gives 13, then 13 * 16 + 4 = 212.
      value = value * 16 + digit;
    }
    parts[i] = static_cast<std::uint8_t>(value);
  }
  return SkinColor{parts[0], parts[1], parts[2]};
}

// Returns a pointer into the skin passed in, valid as long as that skin is, or nullptr for an
// unknown key.
SkinColor* ColorField(Skin& skin, std::string_view key) {
  struct Entry {
    const char* key;
    SkinColor Skin::*field;
  };
  static constexpr Entry kColors[] = {
      {"Window", &Skin::window},         {"WindowText", &Skin::window_text},
      {"Panel", &Skin::panel},           {"PanelText", &Skin::panel_text},
      {"Button", &Skin::button},         {"ButtonText", &Skin::button_text},
      {"ButtonHot", &Skin::button_hot},  {"ButtonPressed", &Skin::button_pressed},
      {"Menu", &Skin::menu},             {"MenuText", &Skin::menu_text},
      {"Status", &Skin::status},         {"StatusText", &Skin::status_text},
      {"Edit", &Skin::edit},             {"EditText", &Skin::edit_text},
  };
  for (const Entry& entry : kColors) {
    if (EqualsIgnoreCase(key, entry.key)) return &(skin.*entry.field);
  }
  return nullptr;
}

// Parses over a base skin: keys the text does not name keep the base's values.
std::optional<Skin> ParseOver(const Skin& base, std::string_view text, std::string* error) {
  // Without this, a byte order mark would hide the '[' of a first-line section, and the line would
  // be refused for having no '='.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Skin skin = base;
  std::string section;
  bool has_skin_section = false;
  bool has_name = false;
  int line_number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    // A last line without '\n' leaves npos; emptying the text then ends the loop after that line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line_number;
    // '#' marks a comment only at the start of a line, so colour values are unaffected. Skipped
    // lines have already been counted, which keeps error positions right.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    const std::string where = "line " + std::to_string(line_number);
    if (line.front() == '[') {
      // A lone "[" also fails here, so size() - 2 below cannot wrap.
      if (line.back() != ']') {
        SetError(error, where + ": unclosed section");
        return std::nullopt;
      }
      section = std::string(Trim(line.substr(1, line.size() - 2)));
      if (EqualsIgnoreCase(section, "Skin")) has_skin_section = true;
      continue;
    }
    // Splits at the first '=', so "Title=a=b" yields "a=b".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      SetError(error, where + ": no '='");
      return std::nullopt;
    }
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    if (EqualsIgnoreCase(section, "Skin")) {
      if (EqualsIgnoreCase(key, "Name")) {
        skin.name = std::string(value);
        // The copied base may already carry a name, so the flag records whether this text gave
        // one. The last Name line decides: a later empty one clears it.
        has_name = !value.empty();
      }
      if (EqualsIgnoreCase(key, "Title")) skin.title = std::string(value);
    } else if (EqualsIgnoreCase(section, "Colors")) {
      // Unknown colour keys are skipped, whereas a known key with a bad value refuses the text.
      if (SkinColor* field = ColorField(skin, key)) {
        const std::optional<SkinColor> color = ParseColor(value);
        if (!color) {
          SetError(error, where + ": bad colour '" + std::string(value) + "'");
          return std::nullopt;
        }
        *field = *color;
      }
    } else if (EqualsIgnoreCase(section, "Font")) {
      if (EqualsIgnoreCase(key, "Name") && !value.empty()) skin.font_name = std::string(value);
      if (EqualsIgnoreCase(key, "Size")) {
        const std::optional<long long> size = ParseInteger(value);
        // The range is checked on the long long, before the cast to int could cut it.
        if (!size || *size < 6 || *size > 72) {
          SetError(error, where + ": bad font size '" + std::string(value) + "'");
          return std::nullopt;
        }
        skin.font_size = static_cast<int>(*size);
      }
    }
  }
  // Checked after the loop, so the sections may come in any order.
  if (!has_skin_section) {
    SetError(error, "no [Skin] section");
    return std::nullopt;
  }
  if (!has_name) {
    SetError(error, "the skin has no name");
    return std::nullopt;
  }
  return skin;
}

}  // namespace

std::string_view DefaultSkinIni() { return kDefaultIni; }

const Skin& DefaultSkin() {
  // Built once, on first use. It parses over a blank Skin because ParseSkinIni calls this function
  // and would re-enter the initialisation.
  static const Skin skin = *ParseOver(Skin{}, kDefaultIni, nullptr);
  return skin;
}

std::optional<Skin> ParseSkinIni(std::string_view text, std::string* error) {
  return ParseOver(DefaultSkin(), text, error);
}

std::string CompressSkinText(std::string_view ini_text) {
  // Worst-case size for the buffer; compress2 overwrites it with the real length, which the resize
  // below uses.
  uLongf packed_size = compressBound(static_cast<uLong>(ini_text.size()));
  std::string out(kSknHeaderBytes + packed_size, '\0');
  out.replace(0, kSknMagic.size(), kSknMagic);
  const auto size = static_cast<std::uint32_t>(ini_text.size());
  // Low byte first: 300 is stored as 2C 01 00 00.
  for (int i = 0; i < 4; ++i) out[8 + static_cast<std::size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
  if (compress2(reinterpret_cast<Bytef*>(out.data() + kSknHeaderBytes), &packed_size,
                reinterpret_cast<const Bytef*>(ini_text.data()), static_cast<uLong>(ini_text.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return {};
  }
  out.resize(kSknHeaderBytes + packed_size);
  return out;
}

std::optional<std::string> DecompressSkinText(std::string_view file_bytes) {
  // Also refuses a bare header with no data after it, and makes the reads of bytes 8 to 11 valid.
  if (file_bytes.size() <= kSknHeaderBytes || file_bytes.substr(0, kSknMagic.size()) != kSknMagic) {
    return std::nullopt;
  }
  std::uint32_t size = 0;
  for (int i = 3; i >= 0; --i) size = (size << 8) | static_cast<unsigned char>(file_bytes[8 + static_cast<std::size_t>(i)]);
  // Must precede the allocation, since the header's number could otherwise ask for up to 4 GiB.
  if (size == 0 || size > kMaxSkinTextBytes) return std::nullopt;
  std::string text(size, '\0');
  uLongf text_size = size;
  const std::string_view packed = file_bytes.substr(kSknHeaderBytes);
  // The buffer has exactly the stated size: longer data makes uncompress fail, and shorter data
  // shows up in text_size.
  if (uncompress(reinterpret_cast<Bytef*>(text.data()), &text_size,
                 reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size())) != Z_OK ||
      text_size != size) {
    return std::nullopt;
  }
  return text;
}

SkinFileKind SkinFileKindOf(std::string_view path) {
  // The directory part goes first, so the dot in "skins.ini/readme" is not taken for an extension.
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return SkinFileKind::None;
  const std::string extension = AsciiLower(name.substr(dot));
  if (extension == ".ini") return SkinFileKind::Ini;
  if (extension == ".skn") return SkinFileKind::Compressed;
  return SkinFileKind::None;
}

std::optional<std::string> ReadSkinFile(const std::string& path) {
  // The char8_t string makes the path read as UTF-8 instead of the platform's narrow encoding.
  const std::filesystem::path file(std::u8string(path.begin(), path.end()));
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  // A skin is small; refuse anything far larger than a compressed skin can be.
  constexpr std::size_t kLimit = kMaxSkinTextBytes + 64;
  char buffer[4096];
  // The final short read fails yet still delivers bytes, hence gcount: 5000 bytes arrive as 4096
  // and then 904.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kLimit) return std::nullopt;
  }
  if (in.bad()) return std::nullopt;
  return bytes;
}

SkinHolder::SkinHolder() : SkinHolder(ReadSkinFile) {}

SkinHolder::SkinHolder(SkinFileReader reader) : reader_(std::move(reader)), current_(DefaultSkin()) {}

bool SkinHolder::LoadSkinFile(const std::string& path) {
  const SkinFileKind kind = SkinFileKindOf(path);
  // Decided before the reader runs, so a file with another extension is not opened.
  if (kind == SkinFileKind::None) return false;
  std::optional<std::string> bytes = reader_(path);
  if (!bytes) return false;
  if (kind == SkinFileKind::Compressed) {
    bytes = DecompressSkinText(*bytes);
    if (!bytes) return false;
  }
  std::optional<Skin> skin = ParseSkinIni(*bytes);
  if (!skin) return false;
  current_ = std::move(*skin);
  return true;
}

}  // namespace dorvane
