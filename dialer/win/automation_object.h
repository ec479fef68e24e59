// The COM side of the automation object Cdialer: the dual interface ICdialer
// (its table laid out as in the type library dorvane.idl), the object with
// its single-sink connection point for IDorvaneEvents, and its class factory.
// What the members do is in automation.h.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <oleauto.h>

#include <memory>

#include "automation.h"

namespace dorvane::win {

// {1C9B06C1-FE75-11D4-B6E8-0020AFCCCE2B}
inline constexpr GUID kLibidDorvane = {0x1C9B06C1, 0xFE75, 0x11D4, {0xB6, 0xE8, 0x00, 0x20, 0xAF, 0xCC, 0xCE, 0x2B}};
// {1C9B06C2-FE75-11D4-B6E8-0020AFCCCE2B}
inline constexpr GUID kIidICdialer = {0x1C9B06C2, 0xFE75, 0x11D4, {0xB6, 0xE8, 0x00, 0x20, 0xAF, 0xCC, 0xCE, 0x2B}};
// {1C9B06C3-FE75-11D4-B6E8-0020AFCCCE2B}
inline constexpr GUID kClsidCdialer = {0x1C9B06C3, 0xFE75, 0x11D4, {0xB6, 0xE8, 0x00, 0x20, 0xAF, 0xCC, 0xCE, 0x2B}};
// {CCE07E4A-163C-4890-88ED-3DC6D6FB293E}
inline constexpr GUID kIidIDorvaneEvents = {0xCCE07E4A, 0x163C, 0x4890, {0x88, 0xED, 0x3D, 0xC6, 0xD6, 0xFB, 0x29, 0x3E}};

// ICdialer in table order after IDispatch's seven slots.
struct ICdialer : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_dialnumber(VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_dialnumber(VARIANT value) = 0;
  virtual HRESULT STDMETHODCALLTYPE makecall() = 0;
  virtual HRESULT STDMETHODCALLTYPE disconnect() = 0;
  virtual HRESULT STDMETHODCALLTYPE answer() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_dialname(VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_dialname(VARIANT value) = 0;
  virtual HRESULT STDMETHODCALLTYPE activate() = 0;
  virtual HRESULT STDMETHODCALLTYPE hide() = 0;
  virtual HRESULT STDMETHODCALLTYPE dialselected() = 0;
};

// The type information of ICdialer from the type library that this program
// carries as its TYPELIB resource 1; nullptr when it cannot be loaded.
ITypeInfo* LoadCdialerTypeInfo();

// Makes Cdialer objects for COM. Every object enters `server` while it lives.
// The type library is read when the first object is made, not at start-up:
// most starts of the program never serve an automation client.
class CdialerFactory final : public IClassFactory {
 public:
  explicit CdialerFactory(std::shared_ptr<AutomationServer> server);
  ~CdialerFactory();
  CdialerFactory(const CdialerFactory&) = delete;
  CdialerFactory& operator=(const CdialerFactory&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  LONG refs_ = 1;
  std::shared_ptr<AutomationServer> server_;
  ITypeInfo* type_info_ = nullptr;
};

}  // namespace dorvane::win
