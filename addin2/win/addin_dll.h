// What the add-in DLL's parts share: the module handle, the add-in's COM
// identity, and the COM object's maker. The object count for DllCanUnloadNow,
// the class object and the registration helpers come from the add-in core.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "win/inproc_server.h"

namespace dorvane::addin2::win {

extern HINSTANCE g_instance;

// {37F10ABA-0316-4A34-99A5-BEC352DEEF9B}
inline constexpr CLSID kClsid = {0x37F10ABA, 0x0316, 0x4A34, {0x99, 0xA5, 0xBE, 0xC3, 0x52, 0xDE, 0xEF, 0x9B}};
// {BB44ECA0-FA9D-413B-AFBB-CEDCBA1EDE4E}
inline constexpr IID kIID_idorvaneaddin2_ = {0xBB44ECA0, 0xFA9D, 0x413B, {0xAF, 0xBB, 0xCE, 0xDC, 0xBA, 0x1E, 0xDE, 0x4E}};
// {54EB2EE7-BCEA-4968-BD39-C557672CF378}
inline constexpr GUID kLibid = {0x54EB2EE7, 0xBCEA, 0x4968, {0xBD, 0x39, 0xC5, 0x57, 0x67, 0x2C, 0xF3, 0x78}};
inline constexpr const wchar_t* kProgId = L"dorvaneaddin2.dorvaneaddin2_";
inline constexpr addincore::win::ServerIdentity kIdentity = {kClsid, kLibid, 1, 0, kProgId, L"dorvaneaddin2_ Object"};
inline constexpr const char* kAddInName = "Dorvane Office Addin";

// The file name the add-in's texts use for this build.
#ifdef _WIN64
inline constexpr const char* kAddinFileName = "dorvaneaddin264.dll";
#else
inline constexpr const char* kAddinFileName = "Dorvaneaddin2.dll";
#endif

// A new add-in object (reference count 1), as its IUnknown.
IUnknown* NewAddinObject();

// Self-registration: the class, its ProgID, the type library and the
// per-user Office add-in keys of every host the add-in supports.
HRESULT RegisterAddin();
HRESULT UnregisterAddin();

}  // namespace dorvane::addin2::win
