#include "single_instance.h"

#include <cstring>

namespace dorvane {
namespace {

constexpr std::uint32_t kRecordMagic = 0x314A5644;  // "DVJ1"

// The first max_bytes bytes of text, shortened further so that no UTF-8
// character is cut in half.
std::string CutUtf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  std::size_t end = max_bytes;
  // Step back over continuation bytes (10xxxxxx) to the start of a character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

void PutU32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutU64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint64_t GetLE(std::string_view bytes, std::size_t offset, int count) {
  std::uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
  }
  return value;
}

}  // namespace

std::string InstanceMutexName(std::string_view title) {
  return CutUtf8(title, kMaxInstanceNameBytes);
}

std::string InstanceRecordName(std::string_view title) {
  return InstanceMutexName(title) + "/window";
}

std::string EncodeInstanceRecord(const InstanceRecord& record) {
  const std::string window_class = CutUtf8(record.window_class, kMaxRecordClassBytes);
  std::string out;
  out.reserve(kInstanceRecordBytes);
  PutU32(out, kRecordMagic);
  PutU32(out, record.process_id);
  PutU64(out, record.window);
  PutU32(out, static_cast<std::uint32_t>(window_class.size()));
  out += window_class;
  out.resize(kInstanceRecordBytes, '\0');
  return out;
}

std::optional<InstanceRecord> DecodeInstanceRecord(std::string_view bytes) {
  if (bytes.size() < kInstanceRecordBytes) return std::nullopt;
  if (GetLE(bytes, 0, 4) != kRecordMagic) return std::nullopt;
  InstanceRecord record;
  record.process_id = static_cast<std::uint32_t>(GetLE(bytes, 4, 4));
  record.window = GetLE(bytes, 8, 8);
  const std::uint64_t class_length = GetLE(bytes, 16, 4);
  if (class_length > kMaxRecordClassBytes || record.window == 0) return std::nullopt;
  record.window_class = std::string(bytes.substr(20, static_cast<std::size_t>(class_length)));
  return record;
}

}  // namespace dorvane
