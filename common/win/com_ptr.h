// RAII owners for COM: one VARIANT, one counted interface pointer.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <unknwn.h>

#include <utility>

namespace dorvane::win {

// One owned VARIANT: empty at the start, cleared at the end.
class OwnedVariant {
 public:
  OwnedVariant() { VariantInit(&v); }
  ~OwnedVariant() { VariantClear(&v); }
  OwnedVariant(const OwnedVariant&) = delete;
  OwnedVariant& operator=(const OwnedVariant&) = delete;
  VARIANT* get() { return &v; }
  VARIANT v;
};

// One reference to a COM interface, released at the end.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over a reference the caller owns.
  explicit ComRef(T* adopted) : p(adopted) {}
  ~ComRef() { reset(); }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) {
      reset();
      p = std::exchange(other.p, nullptr);
    }
    return *this;
  }

  // A reference of its own to a pointer someone else owns.
  static ComRef Share(T* borrowed) {
    if (borrowed) borrowed->AddRef();
    return ComRef(borrowed);
  }

  void reset() {
    if (p) std::exchange(p, nullptr)->Release();
  }
  // For a function that hands out a new reference; releases the old one first.
  T** out() {
    reset();
    return &p;
  }
  T* get() const { return p; }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }

  T* p = nullptr;
};

}  // namespace dorvane::win
