/*
 * Builds a TAPI record in two byte vectors, one for the fixed part and one for the data behind it,
 * and copies both into a caller's buffer at the end. The add calls note where their data starts
 * within the variable vector; writeTo turns that into offsets from the start of the record once
 * the buffer proves large enough. Numbers are stored low byte first, whatever the host's byte
 * order.
 */
#include "varstruct.h"

#include <cstring>

#include "tapi_codes.h"

namespace dorvane::linesim {

uint32_t readU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void writeU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Twelve bytes hold the three size fields that writeTo works with, so a smaller request is raised
// to that.
VarStruct::VarStruct(size_t fixedSize) : fixed_(fixedSize < 12 ? 12 : fixedSize, 0) {}

void VarStruct::setU32(size_t offset, uint32_t value) {
  if (offset + 4 <= fixed_.size()) writeU32(fixed_.data() + offset, value);
}

void VarStruct::addString(size_t sizeField, size_t offsetField, std::string_view text) {
  if (text.empty()) return;
  std::vector<char> bytes(text.begin(), text.end());
  bytes.push_back('\0');
  addBytes(sizeField, offsetField, bytes.data(), bytes.size());
}

void VarStruct::addBytes(size_t sizeField, size_t offsetField, const void* data, size_t size) {
  if (size == 0) return;
  fields_.push_back({sizeField, offsetField, var_.size(), size});
  const auto* p = static_cast<const uint8_t*>(data);
  var_.insert(var_.end(), p, p + size);
}

int32_t VarStruct::writeTo(uint8_t* dest) const {
  const uint32_t total = readU32(dest);
  if (total < fixed_.size()) return static_cast<int32_t>(tapi::kErrStructureTooSmall);
  // Copying starts at byte 4 so that the caller's own dwTotalSize stays as it was.
  std::memcpy(dest + 4, fixed_.data() + 4, fixed_.size() - 4);
  const uint32_t needed = neededSize();
  writeU32(dest + 4, needed);
  if (needed > total) {
    writeU32(dest + 8, static_cast<uint32_t>(fixed_.size()));
    return 0;
  }
  writeU32(dest + 8, needed);
  if (!var_.empty()) std::memcpy(dest + fixed_.size(), var_.data(), var_.size());
  for (const auto& f : fields_) {
    if (f.sizeField + 4 <= fixed_.size()) writeU32(dest + f.sizeField, static_cast<uint32_t>(f.size));
    // With a fixed part of 100 bytes and 6 bytes of earlier data, the next field's offset becomes
    // 106.
    if (f.offsetField + 4 <= fixed_.size()) writeU32(dest + f.offsetField, static_cast<uint32_t>(fixed_.size() + f.start));
  }
  return 0;
}

}  // namespace dorvane::linesim
