// The in-process COM server plumbing both Office add-in DLLs share: the count
// of live objects behind DllCanUnloadNow, a class object for multiple
// instances, self-registration of the class, its ProgID and its type library,
// the per-user Office add-in keys, and the DLL's own file version. Each DLL
// keeps its own exports and passes its identity in.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <string>
#include <string_view>

#include "office_addin_key.h"

namespace dorvane::addincore::win {

// ---- live objects ----

// Objects of this DLL that live (add-in objects, sinks, windows) and class
// object locks. DllCanUnloadNow answers S_OK only while there are none.
void ObjectCreated();
void ObjectDestroyed();
long LiveObjects();
HRESULT CanUnloadNow();

// Counts one live object for as long as it lives (a member or base of it).
class LiveObject {
 public:
  LiveObject() { ObjectCreated(); }
  ~LiveObject() { ObjectDestroyed(); }
  LiveObject(const LiveObject&) = delete;
  LiveObject& operator=(const LiveObject&) = delete;
};

// ---- class object ----

// A class object for multiple instances, apartment-threaded: each
// CreateInstance makes a new object. It lives as long as the DLL (a static).
class ClassFactory final : public IClassFactory {
 public:
  // A new object with reference count 1, as its IUnknown; may throw.
  using Maker = IUnknown* (*)();
  explicit ClassFactory(Maker make) : make_(make) {}

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // static lifetime
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  STDMETHODIMP LockServer(BOOL lock) override;

 private:
  Maker make_;
};

// DllGetClassObject: the factory when `requested` is the DLL's own class.
HRESULT GetClassObject(ClassFactory& factory, REFCLSID own, REFCLSID requested, REFIID iid, void** out);

// ---- registration ----

struct ServerIdentity {
  CLSID clsid;
  GUID libid;                  // the type library embedded in the DLL
  WORD lib_major = 1;
  WORD lib_minor = 0;
  const wchar_t* prog_id;      // "<library>.<coclass>"
  const wchar_t* description;  // default value of the class and ProgID keys (may be empty)
};

// Writes the class (in-process server `module`'s file, apartment threading,
// ProgID, type library, version) and its ProgID under the classes root,
// deleting each key first, then registers the DLL's type library. Returns
// S_OK, SELFREG_E_CLASS or SELFREG_E_TYPELIB.
HRESULT RegisterServer(HMODULE module, const ServerIdentity& identity);
// Removes the type library's registration, the class and the ProgID.
HRESULT UnregisterServer(const ServerIdentity& identity);

// The current user's Office add-in key of `host` for `prog_id`, deleted and
// written anew with the record's values. False when it cannot be written.
bool WriteAddinKey(std::string_view host, std::string_view prog_id, const OfficeAddinKeyRecord& record);
// Removes that key with all its values; a missing key is nothing to do.
void DeleteAddinKey(std::string_view host, std::string_view prog_id);

// ---- version ----

// The file version of the module's own file (found by its handle, never by a
// bare name the library search might resolve elsewhere), as FormatFileVersion
// writes it; empty when it cannot be read.
std::string FileVersionOf(HMODULE module);

}  // namespace dorvane::addincore::win
