// Keeping a program from running twice: the names and the small record that
// a running copy leaves for a second copy to find its window. Portable: the
// Win32 half is common/win/single_instance.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

// The longest application title that names the mutex (a 255-character name
// plus its terminator in a 256-byte buffer).
inline constexpr std::size_t kMaxInstanceNameBytes = 255;

// The name of the mutex that marks a running copy: the application's title,
// cut to kMaxInstanceNameBytes without splitting a UTF-8 character.
std::string InstanceMutexName(std::string_view title);

// The name of the shared block in which the running copy records its window.
// It differs from the mutex name, as kernel objects share one namespace.
std::string InstanceRecordName(std::string_view title);

// What the running copy records: its process and the window that a second
// copy brings forward, with that window's class, so that the second copy
// finds exactly this window and no other window of the same title.
struct InstanceRecord {
  std::uint32_t process_id = 0;
  std::uint64_t window = 0;  // the HWND as an integer
  std::string window_class;  // UTF-8, at most kMaxRecordClassBytes
};

inline constexpr std::size_t kMaxRecordClassBytes = 255;
// Size of the encoded record: magic, process id, window, class length, class.
inline constexpr std::size_t kInstanceRecordBytes = 4 + 4 + 8 + 4 + kMaxRecordClassBytes;

// Fixed-size little-endian encoding; the class is cut to kMaxRecordClassBytes.
std::string EncodeInstanceRecord(const InstanceRecord& record);
// nullopt for anything that is not a complete record (wrong magic, short
// block, class length out of range, no window).
std::optional<InstanceRecord> DecodeInstanceRecord(std::string_view bytes);

}  // namespace dorvane
