// The settings backend on the current user's registry: one key, a subkey per
// section, every value a REG_SZ string.
#pragma once

#include <windows.h>

#include <string>

#include "settings_store.h"

namespace dorvane::win {

class RegistrySettingsBackend : public SettingsBackend {
 public:
  // Opens root\path with full access, creating the key when it is missing.
  RegistrySettingsBackend(HKEY root, std::wstring path);
  ~RegistrySettingsBackend() override;
  RegistrySettingsBackend(const RegistrySettingsBackend&) = delete;
  RegistrySettingsBackend& operator=(const RegistrySettingsBackend&) = delete;

  bool is_open() const { return key_ != nullptr; }

  std::optional<std::string> Read(std::string_view section, std::string_view ident) const override;
  bool Write(std::string_view section, std::string_view ident, std::string_view value) override;
  bool EraseSection(std::string_view section) override;

 private:
  HKEY key_ = nullptr;
};

}  // namespace dorvane::win
