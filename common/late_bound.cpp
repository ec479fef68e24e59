/*
 * Builds variant values and converts them between kinds, throwing late::Error where a value has no
 * form of the wanted kind. Each factory sets the kind and just the fields that kind uses, and the
 * conversions switch on the kind to pick the field to read. Text becomes a number in two steps,
 * first as an integer and then as a decimal real that is rounded. Describe covers the kinds the
 * conversions refuse, so error messages can be worded with it.
 */
#include "late_bound.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "text.h"

namespace dorvane::late {

namespace {

// Uses Describe, not ToText: ToText itself ends here for Null, objects and arrays, so it would
// call back without end.
[[noreturn]] void Mismatch(const Value& value, const char* wanted) {
  throw Error(kTypeMismatch, "Type mismatch: " + value.Describe() + " has no " + wanted);
}

// Fifteen significant digits hide binary noise: 0.1 + 0.2 reads "0.3". The text may therefore not
// parse back to the very same double.
std::string Decimal(double number) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", number);
  return buffer;
}

// The cast to unsigned prints a negative HRESULT as its bit pattern: kTypeMismatch gives
// "0x80020005".
std::string Hex(std::int32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(code));
  return buffer;
}

// A decimal number: an optional sign, digits with at most one ".", and an
// optional exponent ("1.5", "-.5", "2e3"). Hexadecimal, "inf" and "nan" are
// no numbers here.
std::optional<double> ParseReal(std::string_view text) {
  text = Trim(text);
  std::size_t i = 0;
  // Moves i past a run of digits and returns how many there were, so that the callers can refuse
  // an empty run.
  auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // Digits on both sides of the point count together: "5." and ".5" pass, "." and "+" do not.
  if (mantissa == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // "2e" and "2e+" are refused here; strtod alone would stop early and return 2.
    if (digits() == 0) return std::nullopt;
  }
  // Anything left over refuses the whole text: "0x10" stops at the "x".
  if (i != text.size()) return std::nullopt;
  // A string_view need not end in a null character, which strtod relies on.
  const std::string copy(text);
  const double number = std::strtod(copy.c_str(), nullptr);
  // "1e999" has the right form but overflows to infinity.
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

long long Round(const Value& value, double number) {
  const double rounded = std::nearbyint(number);  // half to even, as VB rounds
  // -2^63 and 2^63 are exact doubles; 2^63 itself is out of range (LLONG_MAX
  // as a double rounds up to it).
  constexpr double kLimit = 9223372036854775808.0;
  // Testing for "not in range" also catches NaN, which fails both comparisons. The cast below is
  // undefined for NaN and for numbers out of range.
  if (!(rounded >= -kLimit && rounded < kLimit)) throw Error(kTypeMismatch, "Overflow: " + value.Describe());
  return static_cast<long long>(rounded);
}

// Checks the form and not the size, which lets ToInteger tell an overflow from a real. Without it
// "-9223372036854775809" would become the double -2^63, pass the check in Round and come back off
// by one.
bool IsDecimalInteger(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

Value Value::Null() {
  Value v;
  v.kind_ = Kind::Null;
  return v;
}
Value Value::Of(bool flag) {
  Value v;
  v.kind_ = Kind::Bool;
  v.flag_ = flag;
  return v;
}
Value Value::Of(long long number) {
  Value v;
  v.kind_ = Kind::Integer;
  v.integer_ = number;
  return v;
}
Value Value::Of(std::string text) {
  Value v;
  v.kind_ = Kind::Text;
  v.text_ = std::move(text);
  return v;
}
Value Value::Of(ObjectPtr object) {
  Value v;
  v.kind_ = Kind::Object;
  v.object_ = std::move(object);
  return v;
}
Value Value::Real(double number, std::string text) {
  Value v;
  v.kind_ = Kind::Real;
  v.real_ = number;
  v.text_ = text.empty() ? Decimal(number) : std::move(text);
  return v;
}
// There is no fallback to Decimal as in Real: an empty text stays empty and is what ToText
// returns.
Value Value::Date(double oleDate, std::string text) {
  Value v;
  v.kind_ = Kind::Date;
  v.real_ = oleDate;
  v.text_ = std::move(text);
  return v;
}
// The lower bound is only recorded, items() still counts from 0: with lower 1, element 1 is
// items()[0].
Value Value::Array(std::vector<Value> items, long lower) {
  Value v;
  v.kind_ = Kind::Array;
  v.items_ = std::move(items);
  v.lower_ = lower;
  return v;
}
// The code shares integer_ with the Integer kind and keeps its sign, so ToText of kTypeMismatch
// gives "-2147352571" while Describe gives the hexadecimal form.
Value Value::ErrorValue(std::int32_t code) {
  Value v;
  v.kind_ = Kind::ErrorCode;
  v.integer_ = code;
  return v;
}

std::string Value::ToText() const {
  switch (kind_) {
    case Kind::Empty:
      return {};
    case Kind::Bool:
      return flag_ ? "True" : "False";
    case Kind::Integer:
    case Kind::ErrorCode:
      return std::to_string(integer_);
    case Kind::Real:
    case Kind::Date:
    case Kind::Text:
      return text_;
    case Kind::Null:
    case Kind::Object:
    case Kind::Array:
      break;
  }
  Mismatch(*this, "text");
}

// Null, objects, arrays and error codes all end in Mismatch, although an error code does have a
// number in integer_.
long long Value::ToInteger() const {
  switch (kind_) {
    case Kind::Empty:
      return 0;
    case Kind::Bool:
      return flag_ ? -1 : 0;
    case Kind::Integer:
      return integer_;
    case Kind::Real:
    case Kind::Date:
      // A date counts in days with the time as fraction, so 1.75 gives 2, the following day.
      return Round(*this, real_);
    case Kind::Text:
      if (auto number = ParseInteger(text_)) return *number;
      // An integer text out of range is no integer, whatever the nearest
      // double would round to.
      if (IsDecimalInteger(text_)) throw Error(kTypeMismatch, "Overflow: " + Describe());
      // Reached by texts such as "2.5", which gives 2, and "1e3", which gives 1000.
      if (auto real = ParseReal(text_)) return Round(*this, *real);
      break;
    default:
      break;
  }
  Mismatch(*this, "integer");
}

bool Value::ToBool() const {
  switch (kind_) {
    case Kind::Empty:
      return false;
    case Kind::Bool:
      return flag_;
    case Kind::Integer:
      return integer_ != 0;
    case Kind::Real:
    case Kind::Date:
      return real_ != 0;
    case Kind::Text:
      if (EqualsIgnoreCase(Trim(text_), "true")) return true;
      if (EqualsIgnoreCase(Trim(text_), "false")) return false;
      // Skips the integer step, so a digit string too long for ToInteger still counts as true. An
      // empty text has no digits and is a mismatch, unlike the Empty kind.
      if (auto real = ParseReal(text_)) return *real != 0;
      break;
    default:
      break;
  }
  Mismatch(*this, "Boolean");
}

ObjectPtr Value::ToObject() const {
  if (kind_ == Kind::Object && object_) return object_;
  // Nothing and values of other kinds share this error; the description tells them apart.
  throw Error(kTypeMismatch, "Object required: " + Describe());
}

std::string Value::Describe() const {
  switch (kind_) {
    case Kind::Empty:
      return "Empty";
    case Kind::Null:
      return "Null";
    case Kind::Bool:
      return flag_ ? "True" : "False";
    case Kind::Integer:
      return std::to_string(integer_);
    case Kind::Real:
    case Kind::Date:
      return text_;
    case Kind::Text:
      return "\"" + text_ + "\"";
    case Kind::Object:
      return object_ ? "<object>" : "Nothing";
    case Kind::Array: {
      std::string out = "[";
      // A size above 1 means that something already follows the "[", so a comma is due. Nested
      // arrays recurse.
      for (const Value& item : items_) out += (out.size() > 1 ? ", " : "") + item.Describe();
      return out + "]";
    }
    case Kind::ErrorCode:
      return "Error " + Hex(error_code());
  }
  return {};
}

}  // namespace dorvane::late
