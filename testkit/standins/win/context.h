// What every stand-in object shares: the world file, the log and the hooks.
//
// The world file is "standins.json" beside dvstandins.dll, or the file that
// the environment variable DORVANE_STANDINS_WORLD names; the log is
// "standins.log" beside the DLL or DORVANE_STANDINS_LOG. The world is read
// again whenever a top-level object (a session, a connection, ...) is made,
// so a test may change it between steps.
#pragma once

#include <memory>
#include <string>

#include "directory.h"
#include "dispatchkit.h"

namespace dorvane::standins {

// The stand-ins are built from dispatchkit's objects throughout.
using dispatchkit::Args;
using dispatchkit::Object;
using dispatchkit::Ref;
using dispatchkit::Variant;

struct Context {
  World world;
  std::shared_ptr<dispatchkit::Hooks> hooks;
};

// Reads the world file (a missing file is an empty world); throws
// dispatchkit::Error with the reason when it cannot be read.
std::shared_ptr<Context> LoadContext();

// Appends one line to the log.
void Log(const std::string& line);

// A failure the world file injects for a kind and member, thrown as the
// error a caller sees; nothing when none is set.
void CheckFailure(const Context& context, const std::string& kind, const std::string& member);

// Throws the error a caller sees (DISP_E_EXCEPTION with this code and text).
[[noreturn]] void Throw(long hresult, const std::string& text);

// Makes the classes of each stand-in family.
dispatchkit::Ref<IUnknown> MakeCdoSession();
dispatchkit::Ref<IUnknown> MakeSystemInfo();
dispatchkit::Ref<IUnknown> MakeLdapNamespace();
// Binds an ADsPath ("LDAP://...", "LDAP:" for the namespace) to its object.
dispatchkit::Ref<IDispatch> BindLdap(const std::shared_ptr<Context>& context, const std::string& path);
// IClassFactory and IParseDisplayName for the "LDAP:" namespace, so that
// MkParseDisplayName (VB's GetObject) resolves "LDAP://..." names.
dispatchkit::Ref<IUnknown> MakeLdapClassObject();
dispatchkit::Ref<IUnknown> MakeAdoConnection();
dispatchkit::Ref<IUnknown> MakeAdoCommand();
dispatchkit::Ref<IUnknown> MakeAdoRecordset();
// The security wrapper "qzredemption.SafeMailItem" (registered on its own).
dispatchkit::Ref<IUnknown> MakeSafeMailItem();

}  // namespace dorvane::standins
