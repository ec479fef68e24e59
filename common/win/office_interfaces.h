// The Office add-in interfaces an add-in implements or receives, declared from
// their public documentation (interface ids, method order, dispatch ids). No
// product header or type library is used. Every interface is dual: the
// IDispatch part answers late-bound callers, the vtable part early-bound ones.
#pragma once

#include <windows.h>
#include <oaidl.h>

namespace dorvane::office {

// How the host connected or disconnects an add-in (ext_ConnectMode,
// ext_DisconnectMode).
enum ConnectMode : int {
  kConnectAfterStartup = 0,
  kConnectStartup = 1,
  kConnectExternal = 2,
  kConnectCommandLine = 3,
};
enum DisconnectMode : int {
  kDisconnectHostShutdown = 0,
  kDisconnectUserClosed = 1,
};

// {B65AD801-ABAF-11D0-BB8B-00A0C90F2744}; dispatch ids 1 to 5 in this order.
inline constexpr IID kIID_IDTExtensibility2 = {
    0xB65AD801, 0xABAF, 0x11D0, {0xBB, 0x8B, 0x00, 0xA0, 0xC9, 0x0F, 0x27, 0x44}};
struct IDTExtensibility2 : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE OnConnection(IDispatch* application, int connectMode, IDispatch* addInInst,
                                                 SAFEARRAY** custom) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnDisconnection(int removeMode, SAFEARRAY** custom) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY** custom) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY** custom) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY** custom) = 0;
};

// {000C0396-0000-0000-C000-000000000046}; GetCustomUI has dispatch id 1.
inline constexpr IID kIID_IRibbonExtensibility = {
    0x000C0396, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
struct IRibbonExtensibility : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE GetCustomUI(BSTR ribbonId, BSTR* ribbonXml) = 0;
};

// {000C0395-0000-0000-C000-000000000046}; Id, Context, Tag have dispatch ids 1 to 3.
inline constexpr IID kIID_IRibbonControl = {
    0x000C0395, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
struct IRibbonControl : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_Id(BSTR* id) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Context(IDispatch** context) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Tag(BSTR* tag) = 0;
};
inline constexpr DISPID kDispIdRibbonControlId = 1;
inline constexpr DISPID kDispIdRibbonControlContext = 2;
inline constexpr DISPID kDispIdRibbonControlTag = 3;

// {000C03A7-0000-0000-C000-000000000046}; dispatch ids 1 to 6 in this order.
// The host hands it to the customUI element's onLoad callback.
inline constexpr IID kIID_IRibbonUI = {
    0x000C03A7, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
struct IRibbonUI : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE Invalidate() = 0;
  virtual HRESULT STDMETHODCALLTYPE InvalidateControl(BSTR controlId) = 0;
  virtual HRESULT STDMETHODCALLTYPE InvalidateControlMso(BSTR controlId) = 0;
  virtual HRESULT STDMETHODCALLTYPE ActivateTab(BSTR controlId) = 0;
  virtual HRESULT STDMETHODCALLTYPE ActivateTabMso(BSTR controlId) = 0;
  virtual HRESULT STDMETHODCALLTYPE ActivateTabQ(BSTR controlId, BSTR ns) = 0;
};

// Outlook's explorer and inspector interfaces, {00063003-...} and
// {00063005-0000-0000-C000-000000000046}: add-ins ask a window object for
// them to learn which kind it is, then call it through IDispatch.
inline constexpr IID kIID_OutlookExplorer = {
    0x00063003, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID kIID_OutlookInspector = {
    0x00063005, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

}  // namespace dorvane::office
