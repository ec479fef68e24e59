// The COM identifiers the command-bar add-in uses: its own identity and the
// Office interfaces it asks for or sinks, declared from their public
// documentation. Portable: a GUID of our own, turned into the system's GUID
// by the Windows glue.
#pragma once

#include <cstdint>
#include <string_view>

namespace dorvane::comaddin {

struct Guid {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
  friend bool operator==(const Guid& a, const Guid& b) {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.data4[i] != b.data4[i]) return false;
    return true;
  }
};

// Office's own identifiers all end in C000-000000000046.
constexpr Guid OfficeGuid(std::uint32_t data1) { return {data1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}; }

// The add-in: type library DorvaneAddin 1.0, interface DVICTIAddin_, class DVCTIAddin_.
inline constexpr Guid kLibid = {0x56952EF6, 0x5B17, 0x4EC3, {0xAD, 0xC6, 0x82, 0x1D, 0x7D, 0xF0, 0x8C, 0x4E}};
inline constexpr Guid kIID_DVICTIAddin_ = {0x56952EF7, 0x5B17, 0x4EC3, {0xAD, 0xC6, 0x82, 0x1D, 0x7D, 0xF0, 0x8C, 0x4E}};
inline constexpr Guid kClsid = {0x56952EF8, 0x5B17, 0x4EC3, {0xAD, 0xC6, 0x82, 0x1D, 0x7D, 0xF0, 0x8C, 0x4E}};
inline constexpr std::string_view kProgId = "DorvaneAddin.DVCTIAddin_";
inline constexpr std::string_view kFriendlyName = "Dorvane Addin";

namespace iid {
// IDispatch itself, for parameters of no more specific type.
inline constexpr Guid kIDispatch = OfficeGuid(0x00020400);

// The hosts' application interfaces, by which the add-in tells them apart.
inline constexpr Guid kWordApplication = OfficeGuid(0x00020970);
inline constexpr Guid kExcelApplication = OfficeGuid(0x000208D5);
inline constexpr Guid kOutlookApplication = OfficeGuid(0x00063001);

// Command bars.
inline constexpr Guid kCommandBar = OfficeGuid(0x000C0304);
inline constexpr Guid kCommandBarButton = OfficeGuid(0x000C030E);
inline constexpr Guid kCommandBarButtonEvents = OfficeGuid(0x000C0351);

// Event interfaces the host sinks serve.
inline constexpr Guid kExplorerEvents_10 = OfficeGuid(0x0006300F);
inline constexpr Guid kApplicationEvents_11 = OfficeGuid(0x0006302C);
inline constexpr Guid kExplorersEvents = OfficeGuid(0x00063078);
inline constexpr Guid kWordApplicationEvents2 = OfficeGuid(0x000209FE);

// Outlook objects the events hand over.
inline constexpr Guid kExplorer = OfficeGuid(0x00063003);
inline constexpr Guid kMAPIFolder = OfficeGuid(0x00063006);
inline constexpr Guid kSearch = OfficeGuid(0x0006300B);
inline constexpr Guid kOutlookBarShortcut = OfficeGuid(0x00063074);
inline constexpr Guid kPropertyPages = OfficeGuid(0x00063080);
inline constexpr Guid kSelection = OfficeGuid(0x00063087);
inline constexpr Guid kView = OfficeGuid(0x00063095);
inline constexpr Guid kStore = OfficeGuid(0x000630C7);
inline constexpr Guid kAttachmentSelection = OfficeGuid(0x000630F9);

// Word objects the events hand over.
inline constexpr Guid kWordWindow = OfficeGuid(0x00020962);
inline constexpr Guid kWordDocument = OfficeGuid(0x0002096B);
inline constexpr Guid kWordSelection = OfficeGuid(0x00020975);
}  // namespace iid

}  // namespace dorvane::comaddin
