// TZarbEncryption: turns a text into hexadecimal digits under a key and back.
// The add-in deciphers the directory password stored in the settings with it,
// so every value stored by earlier versions must decipher as it always did.
//
// Enciphering starts from a random byte b (written first, as two hex digits);
// then for each character, with the key's bytes taken in turn:
//   b = ((b + code) mod 255) xor key byte, written as two hex digits.
// Deciphering undoes that pair by pair. The sum never reaches 255, so the
// value whose sum is 255 marks a character written whole instead (its high
// and its low byte, each xor the next key byte): codes above 255, and the
// code 0 or 255 that the sum would lose after the value before it. So every
// text of 16-bit code units comes back under every key. A key character up
// to U+00FF is one key byte; a wider one is two (low, then high byte).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace dorvane {

enum class TActionType { atEncryption = 0, atDecryption = 1 };

// The key used when none is set.
inline constexpr std::u16string_view kDefaultCipherKey = u"Red Oak";

class TZarbEncryption {
 public:
  // The random start byte (0 to 255) of each enciphering.
  using RandomByte = std::function<int()>;

  // Seeded from the clock, as every enciphering differs.
  TZarbEncryption();
  explicit TZarbEncryption(RandomByte random);

  const std::u16string& Input() const { return input_; }
  void SetInput(std::u16string value) { input_ = std::move(value); }
  const std::u16string& Output() const { return output_; }
  void SetOutput(std::u16string value) { output_ = std::move(value); }
  const std::u16string& Key() const { return key_; }
  void SetKey(std::u16string value) { key_ = std::move(value); }
  TActionType Action = TActionType::atEncryption;
  // The key that applies while Key is empty (the add-in reads it from its
  // settings; kDefaultCipherKey until set).
  const std::u16string& DefaultKey() const { return default_key_; }
  void SetDefaultKey(std::u16string value) { default_key_ = std::move(value); }

  // Output := Input enciphered or deciphered as Action says. False when the
  // input cannot be deciphered (fewer than three characters, or a pair that
  // is not hexadecimal): Output then keeps its previous value.
  bool Execute();

 private:
  std::u16string input_;
  std::u16string output_;
  std::u16string key_;
  std::u16string default_key_{kDefaultCipherKey};
  RandomByte random_;
};

// The steps of Execute, for one key (never empty).
std::u16string ZarbEncipher(std::u16string_view text, std::u16string_view key, int start_byte);
// Nothing when the text cannot be deciphered.
std::optional<std::u16string> ZarbDecipher(std::u16string_view hex, std::u16string_view key);

}  // namespace dorvane
