// The registry port over a real root key (HKEY_CURRENT_USER for the URL
// protocols, HKEY_CLASSES_ROOT for the COM server).
#pragma once

#include <windows.h>

#include "registry_plan.h"

namespace dorvane::win {

class Win32Registry final : public RegistryPort {
 public:
  explicit Win32Registry(HKEY root) : root_(root) {}

  bool CreateKey(std::string_view path) override;
  bool KeyExists(std::string_view path) const override;
  bool SetString(std::string_view path, std::string_view name, std::string_view value) override;
  bool SetDword(std::string_view path, std::string_view name, std::uint32_t value) override;
  bool DeleteTree(std::string_view path) override;
  bool DeleteValue(std::string_view path, std::string_view name) override;

 private:
  HKEY root_;
};

}  // namespace dorvane::win
