/*
 * Turns registry plans into calls on a RegistryPort, and holds an in-memory port that needs no
 * real registry. The Must helpers convert a false result into RegistryFailure, so a plan is a
 * straight list of writes that stops at the first refusal. MemoryRegistry keeps its keys in one
 * flat sorted map from normalized path to values; the tree exists only in the backslashes of those
 * paths, so subtree tests compare prefixes. The COM functions have no guard of their own, so the
 * exception reaches their caller.
 */
#include "registry_plan.h"

#include <initializer_list>

#include "automation.h"
#include "text.h"

namespace dorvane {

namespace {

// Joins texts; GCC 12 warns wrongly (-Wrestrict) on literal + std::string.
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out.append(part);
  return out;
}

}  // namespace

void MustCreateKey(RegistryPort& registry, std::string_view path) {
  if (!registry.CreateKey(path)) throw RegistryFailure(Cat({"cannot create key ", path}));
}

void MustSetString(RegistryPort& registry, std::string_view path, std::string_view name, std::string_view value) {
  if (!registry.SetString(path, name, value)) {
    throw RegistryFailure(Cat({"cannot write ", path, "\\", name}));
  }
}

void MustSetDword(RegistryPort& registry, std::string_view path, std::string_view name, std::uint32_t value) {
  if (!registry.SetDword(path, name, value)) {
    throw RegistryFailure(Cat({"cannot write ", path, "\\", name}));
  }
}

void MustDeleteTree(RegistryPort& registry, std::string_view path) {
  if (!registry.DeleteTree(path)) throw RegistryFailure(Cat({"cannot delete key ", path}));
}

void MustDeleteValue(RegistryPort& registry, std::string_view path, std::string_view name) {
  if (!registry.DeleteValue(path, name)) {
    throw RegistryFailure(Cat({"cannot delete ", path, "\\", name}));
  }
}

// ---- MemoryRegistry ----------------------------------------------------------

std::string MemoryRegistry::Normalize(std::string_view path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  return AsciiLower(path);
}

bool MemoryRegistry::WriteAllowed(const std::string& key) const {
  for (const std::string& prefix : fail_under_) {
    // The backslash test keeps siblings apart: a prefix "a\b" blocks "a\b" and "a\b\c" but not
    // "a\bc".
    if (key == prefix || (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0 &&
                          key[prefix.size()] == '\\')) {
      return false;
    }
  }
  return true;
}

bool MemoryRegistry::Create(const std::string& key, std::string_view original) {
  if (key.empty()) return true;
  if (keys_.count(key)) return true;
  // Tested before any parent is made, so a refused path leaves nothing behind: with writes failing
  // under "a\b", creating "a\b\c" does not add "a".
  if (!WriteAllowed(key)) return false;
  const std::size_t cut = key.rfind('\\');
  if (cut != std::string::npos) {
    // Key and original differ only in case, so cutting each at its last backslash keeps them in
    // step. Parents come first: "A\B" records "A", then "A\B".
    std::string_view parent_original = original.substr(0, original.rfind('\\'));
    if (!Create(key.substr(0, cut), parent_original)) return false;
  }
  keys_[key];
  creation_order_.emplace_back(original);
  return true;
}

bool MemoryRegistry::CreateKey(std::string_view path) {
  std::string_view original = path;
  while (!original.empty() && original.front() == '\\') original.remove_prefix(1);
  while (!original.empty() && original.back() == '\\') original.remove_suffix(1);
  return Create(Normalize(path), original);
}

bool MemoryRegistry::KeyExists(std::string_view path) const { return keys_.count(Normalize(path)) > 0; }

bool MemoryRegistry::SetString(std::string_view path, std::string_view name, std::string_view value) {
  const std::string key = Normalize(path);
  // WriteAllowed is asked here as well because Create accepts an existing key without asking, and
  // a key made before FailWritesUnder must still refuse values.
  if (!WriteAllowed(key) || !CreateKey(path)) return false;
  keys_[key][AsciiLower(name)] = Value{Value::Type::String, std::string(value), 0};
  return true;
}

bool MemoryRegistry::SetDword(std::string_view path, std::string_view name, std::uint32_t value) {
  const std::string key = Normalize(path);
  if (!WriteAllowed(key) || !CreateKey(path)) return false;
  keys_[key][AsciiLower(name)] = Value{Value::Type::Dword, {}, value};
  return true;
}

bool MemoryRegistry::DeleteTree(std::string_view path) {
  const std::string key = Normalize(path);
  // Descendants are separate map entries, so the whole map is walked; erase returns the next
  // iterator, which keeps the loop valid. creation_order_ is left alone, so a key deleted and
  // created again appears there twice.
  for (auto it = keys_.begin(); it != keys_.end();) {
    const std::string& k = it->first;
    if (k == key || (k.size() > key.size() && k.compare(0, key.size(), key) == 0 && k[key.size()] == '\\')) {
      it = keys_.erase(it);
    } else {
      ++it;
    }
  }
  return true;
}

bool MemoryRegistry::DeleteValue(std::string_view path, std::string_view name) {
  auto it = keys_.find(Normalize(path));
  if (it != keys_.end()) it->second.erase(AsciiLower(name));
  return true;
}

std::optional<MemoryRegistry::Value> MemoryRegistry::Get(std::string_view path, std::string_view name) const {
  auto key = keys_.find(Normalize(path));
  if (key == keys_.end()) return std::nullopt;
  auto value = key->second.find(AsciiLower(name));
  if (value == key->second.end()) return std::nullopt;
  return value->second;
}

std::optional<std::string> MemoryRegistry::GetString(std::string_view path, std::string_view name) const {
  auto value = Get(path, name);
  // A Dword value gives nullopt just like a missing one; Get tells the two apart.
  if (!value || value->type != Value::Type::String) return std::nullopt;
  return value->text;
}

std::vector<std::string> MemoryRegistry::Keys() const {
  std::vector<std::string> out;
  for (const auto& [key, values] : keys_) out.push_back(key);
  return out;
}

std::vector<std::string> MemoryRegistry::ValueNames() const {
  std::vector<std::string> out;
  for (const auto& [key, values] : keys_) {
    // A key's default value has an empty name and shows up as "key|"; keys without values do not
    // appear.
    for (const auto& [name, value] : values) out.push_back(key + "|" + name);
  }
  return out;
}

// ---- COM server registration ---------------------------------------------------

namespace {

std::string ClsidKey() { return Cat({"CLSID\\", kCdialerClsid}); }

}  // namespace

std::string TypeLibVersionKey() {
  return Cat({"TypeLib\\", kDorvaneLibId, "\\", kDorvaneLibVersion});
}

void RegisterComServerKeys(RegistryPort& classes_root, std::string_view program_path) {
  const std::string clsid = ClsidKey();
  MustSetString(classes_root, clsid, "", kCdialerDescription);
  // program_path must come without quotes, as they are added here; they keep a path with blanks
  // whole when COM starts the server.
  MustSetString(classes_root, clsid + "\\LocalServer32", "", Cat({"\"", program_path, "\""}));
  MustSetString(classes_root, clsid + "\\ProgID", "", kCdialerProgId);
  MustSetString(classes_root, clsid + "\\Version", "", kDorvaneLibVersion);
  MustSetString(classes_root, clsid + "\\TypeLib", "", kDorvaneLibId);
  MustSetString(classes_root, kCdialerProgId, "", kCdialerDescription);
  MustSetString(classes_root, Cat({kCdialerProgId, "\\Clsid"}), "", kCdialerClsid);
}

void UnregisterComServerKeys(RegistryPort& classes_root) {
  // Each delete throws on refusal, so a failure leaves the later keys in place. By the port's
  // contract a key already gone counts as deleted, so a second run succeeds too.
  MustDeleteTree(classes_root, ClsidKey());
  MustDeleteTree(classes_root, kCdialerProgId);
  MustDeleteTree(classes_root, Cat({TypeLibVersionKey(), "\\0"}));
}

void RegisterTypeLibLocaleZero(RegistryPort& classes_root, std::string_view typelib_path,
                               const std::vector<std::string>& platforms) {
  for (const std::string& platform : platforms) {
    // Platform "win32" gives the key "TypeLib\<LIBID>\<version>\0\win32"; an empty list writes
    // nothing.
    MustSetString(classes_root, Cat({TypeLibVersionKey(), "\\0\\", platform}), "", typelib_path);
  }
}

}  // namespace dorvane
