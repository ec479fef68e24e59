// The settings backend on the current user's registry: one key, a subkey per
// section, every value a REG_SZ string.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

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

  // While held, the section keys that reads open stay open for the next
  // reads (the program's start reads a hundred values from a few sections);
  // releasing closes them. Erasing a section drops its key first.
  void HoldSectionKeys(bool hold);

 private:
  HKEY OpenForRead(std::string_view section, HKEY& owned) const;
  void DropHeldKey(const std::wstring& name);

  HKEY key_ = nullptr;
  bool hold_ = false;
  mutable std::vector<std::pair<std::wstring, HKEY>> held_;  // by lower-case section name
};

}  // namespace dorvane::win
