// Late-bound automation objects: get, put and call members by name, values
// as variants. The add-ins reach Office, CDO, ADSI/ADO and Dorvane.Cdialer
// only through this interface. Portable: the COM half (win/late_bound_com.h)
// wraps IDispatch; native tests use the scripted fake (late_bound_fake.h).
//
// Every failure is thrown as late::Error, carrying the HRESULT and the
// error's text as the server reported it (EXCEPINFO / IErrorInfo), or the
// system's text for the code.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::late {

// HRESULTs the layer itself raises (the values COM uses).
inline constexpr std::int32_t kFailed = static_cast<std::int32_t>(0x80004005);         // E_FAIL
inline constexpr std::int32_t kUnknownName = static_cast<std::int32_t>(0x80020006);    // DISP_E_UNKNOWNNAME
inline constexpr std::int32_t kMemberNotFound = static_cast<std::int32_t>(0x80020003); // DISP_E_MEMBERNOTFOUND
inline constexpr std::int32_t kTypeMismatch = static_cast<std::int32_t>(0x80020005);   // DISP_E_TYPEMISMATCH
inline constexpr std::int32_t kClassNotRegistered = static_cast<std::int32_t>(0x80040154);  // REGDB_E_CLASSNOTREG
inline constexpr std::int32_t kBadSyntax = static_cast<std::int32_t>(0x800401E4);      // MK_E_SYNTAX

class Error : public std::runtime_error {
 public:
  Error(std::int32_t hresult, const std::string& text) : std::runtime_error(text), hresult_(hresult) {}
  std::int32_t hresult() const { return hresult_; }
  std::string text() const { return what(); }

 private:
  std::int32_t hresult_;
};

class Object;
using ObjectPtr = std::shared_ptr<Object>;

// A variant as the add-ins see it.
class Value {
 public:
  enum class Kind { Empty, Null, Bool, Integer, Real, Date, Text, Object, Array, ErrorCode };

  Value() = default;
  static Value Null();
  static Value Of(bool flag);
  static Value Of(int number) { return Of(static_cast<long long>(number)); }
  static Value Of(long number) { return Of(static_cast<long long>(number)); }
  static Value Of(unsigned number) { return Of(static_cast<long long>(number)); }
  static Value Of(long long number);
  static Value Of(std::string text);
  static Value Of(const char* text) { return Of(std::string(text)); }
  static Value Of(ObjectPtr object);  // null makes Nothing (an Object kind with no object)
  // A floating value or a date; `text` is how the system formats it (the COM
  // half fills it from the user's locale); empty means a plain decimal form.
  static Value Real(double number, std::string text = {});
  static Value Date(double oleDate, std::string text);
  // Elements from the lower bound up; `lower` is the array's lower bound.
  static Value Array(std::vector<Value> items, long lower = 0);
  static Value ErrorValue(std::int32_t code);

  Kind kind() const { return kind_; }
  bool IsEmpty() const { return kind_ == Kind::Empty; }
  bool IsNull() const { return kind_ == Kind::Null; }
  bool IsObject() const { return kind_ == Kind::Object && object_ != nullptr; }
  bool IsNothing() const { return kind_ == Kind::Object && object_ == nullptr; }

  // Conversions as a late-bound client makes them; each throws
  // Error(kTypeMismatch) when the value has no such form.
  // Text: Empty -> "", Bool -> "True"/"False", numbers in decimal (reals and
  // dates as the system formats them), error codes as their number. Null,
  // objects and arrays have no text.
  std::string ToText() const;
  // Integer: Empty -> 0, Bool -> -1/0, reals rounded half to even, texts holding
  // a decimal integer or a decimal real (rounded). Anything outside the range
  // of long long, and hexadecimal or other texts, is a type mismatch.
  long long ToInteger() const;
  // Bool: Empty -> false, numbers non-zero, texts "True"/"False" (any case) or
  // decimal numbers.
  bool ToBool() const;
  // The object; throws for anything else, Nothing included.
  ObjectPtr ToObject() const;
  const std::vector<Value>& items() const { return items_; }
  long lower_bound() const { return lower_; }
  double real() const { return real_; }
  std::int32_t error_code() const { return static_cast<std::int32_t>(integer_); }

  // For logs and tests: "text" quoted, numbers, True/False, Empty, Null,
  // Nothing, <object>, [a, b] for arrays, Error 0x....
  std::string Describe() const;

 private:
  Kind kind_ = Kind::Empty;
  bool flag_ = false;
  long long integer_ = 0;
  double real_ = 0;
  std::string text_;
  ObjectPtr object_;
  std::vector<Value> items_;
  long lower_ = 0;
};

using Args = std::vector<Value>;

// One automation object. Member names compare without regard to case.
class Object {
 public:
  virtual ~Object() = default;
  // Property get, with the index arguments of an indexed property.
  virtual Value Get(std::string_view member, const Args& args = {}) = 0;
  virtual void Put(std::string_view member, const Value& value, const Args& args = {}) = 0;
  // A method call, sent as late-bound clients send it (a call that may also
  // read a property), so a property with arguments can be called too.
  virtual Value Call(std::string_view member, const Args& args = {}) = 0;
};

// Making objects: by ProgID, and by display name as VB's GetObject does.
class Binder {
 public:
  virtual ~Binder() = default;
  virtual ObjectPtr Create(std::string_view progId) = 0;
  // The object registered as running for the class, else a new one.
  virtual ObjectPtr GetActiveOrCreate(std::string_view progId) = 0;
  // Creates a bind context, parses the name into a moniker ("LDAP://rootDSE")
  // and binds it to the object's dispatch interface.
  virtual ObjectPtr BindDisplayName(std::string_view displayName) = 0;
};

}  // namespace dorvane::late
