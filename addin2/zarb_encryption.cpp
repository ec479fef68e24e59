#include "zarb_encryption.h"

#include <chrono>
#include <random>
#include <vector>

namespace dorvane {

namespace {

// At least two digits, upper case.
void AppendHex(std::u16string& out, unsigned value) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string digits;
  do {
    digits.insert(digits.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  if (digits.size() < 2) digits.insert(digits.begin(), u'0');
  out += digits;
}

// The value of one or two hex digits; nothing for an empty or invalid pair.
std::optional<unsigned> ReadHex(std::u16string_view pair) {
  if (pair.empty()) return std::nullopt;
  unsigned value = 0;
  for (char16_t c : pair) {
    unsigned digit;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (c >= u'A' && c <= u'F') {
      digit = c - u'A' + 10;
    } else if (c >= u'a' && c <= u'f') {
      digit = c - u'a' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return value;
}

// The key as the bytes the cipher works with: a character up to U+00FF is
// one byte, as keys have always been; a wider one gives its low and then its
// high byte, so that every cipher value stays one byte (two hex digits).
std::vector<unsigned> KeyBytes(std::u16string_view key) {
  std::vector<unsigned> bytes;
  for (char16_t c : key) {
    bytes.push_back(c & 0xFFu);
    if (c > 0xFF) bytes.push_back(static_cast<unsigned>(c) >> 8);
  }
  return bytes;
}

// The key's bytes in turn: 1, 2, ..., n, 1, 2, ...
class KeyCursor {
 public:
  explicit KeyCursor(std::u16string_view key) : key_(KeyBytes(key)) {}
  unsigned Next() {
    i_ = i_ < key_.size() ? i_ + 1 : 1;
    return key_[i_ - 1];
  }

 private:
  std::vector<unsigned> key_;
  std::size_t i_ = 0;
};

// The character that the sum d (d = value xor key byte) stands for after the
// value prev.
unsigned Plain(unsigned prev, unsigned d) { return prev < d ? d - prev : d + 255 - prev; }

// d = 255 never comes out of the sum ((b + code) mod 255): it marks a
// character written whole, as its high and its low byte, each xor the next
// key byte. That carries what the sum cannot: codes above 255, and the code
// (0 or 255) that the sum loses after the value before it.
constexpr unsigned kWhole = 0xFF;

}  // namespace

std::u16string ZarbEncipher(std::u16string_view text, std::u16string_view key, int start_byte) {
  KeyCursor cursor(key);
  unsigned b = static_cast<unsigned>(start_byte);
  std::u16string out;
  AppendHex(out, b);
  for (char16_t ch : text) {
    const unsigned sum = (b + ch) % 255;
    if (ch <= 0xFF && Plain(b, sum) == ch) {
      b = sum ^ cursor.Next();
      AppendHex(out, b);
    } else {
      AppendHex(out, kWhole ^ cursor.Next());
      AppendHex(out, (static_cast<unsigned>(ch) >> 8) ^ cursor.Next());
      b = (ch & 0xFFu) ^ cursor.Next();
      AppendHex(out, b);
    }
  }
  return out;
}

std::optional<std::u16string> ZarbDecipher(std::u16string_view hex, std::u16string_view key) {
  const auto first = ReadHex(hex.substr(0, 2));
  if (!first) return std::nullopt;
  // Positions count from 1 as the stored format was defined: the pairs after
  // the start byte, while a pair begins before the text's last character.
  std::vector<unsigned> values;
  std::size_t pos = 3;
  do {
    const auto v = ReadHex(pos - 1 < hex.size() ? hex.substr(pos - 1, 2) : std::u16string_view());
    if (!v) return std::nullopt;
    values.push_back(*v);
    pos += 2;
  } while (pos < hex.size());

  KeyCursor cursor(key);
  unsigned prev = *first;
  std::u16string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const unsigned d = values[i] ^ cursor.Next();
    if (d == kWhole && i + 2 < values.size()) {
      const unsigned high = values[++i] ^ cursor.Next();
      const unsigned low = values[++i] ^ cursor.Next();
      out.push_back(static_cast<char16_t>((high << 8) | low));
    } else {
      out.push_back(static_cast<char16_t>(Plain(prev, d)));
    }
    prev = values[i];
  }
  return out;
}

TZarbEncryption::TZarbEncryption()
    : random_([engine = std::minstd_rand(static_cast<unsigned>(
                   std::chrono::steady_clock::now().time_since_epoch().count()))]() mutable {
        return static_cast<int>(engine() % 256);
      }) {}

TZarbEncryption::TZarbEncryption(RandomByte random) : random_(std::move(random)) {}

bool TZarbEncryption::Execute() {
  if (input_.empty()) {
    output_.clear();
    return true;
  }
  std::u16string_view key = key_.empty() ? std::u16string_view(default_key_) : std::u16string_view(key_);
  if (key.empty()) key = kDefaultCipherKey;  // a key of no characters cannot cipher
  if (Action == TActionType::atEncryption) {
    output_ = ZarbEncipher(input_, key, random_());
    return true;
  }
  auto plain = ZarbDecipher(input_, key);
  if (!plain) return false;
  output_ = std::move(*plain);
  return true;
}

}  // namespace dorvane
