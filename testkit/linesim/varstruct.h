// Builder for TAPI's variable-size structures: a fixed part that starts with
// dwTotalSize, dwNeededSize and dwUsedSize, followed by strings and data that
// the fixed part points at with size/offset pairs. Field positions come from
// the caller (offsetof on the real structure in the glue).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace dorvane::linesim {

class VarStruct {
 public:
  explicit VarStruct(size_t fixedSize);

  void setU32(size_t offset, uint32_t value);
  // A null-terminated string in the variable part; an empty text leaves size
  // and offset 0 (the field is absent).
  void addString(size_t sizeField, size_t offsetField, std::string_view text);
  void addBytes(size_t sizeField, size_t offsetField, const void* data, size_t size);

  uint32_t neededSize() const { return static_cast<uint32_t>(fixed_.size() + var_.size()); }

  // Fills a caller's buffer whose first DWORD holds its total size, as TAPI
  // does: below the fixed size nothing is written and LINEERR_STRUCTURETOOSMALL
  // comes back; below the needed size only the fixed part is filled, with the
  // variable fields absent, dwNeededSize tells the size to retry with, and the
  // result is still 0.
  int32_t writeTo(uint8_t* dest) const;

 private:
  struct Field {
    size_t sizeField, offsetField, start, size;
  };
  std::vector<uint8_t> fixed_;
  std::vector<uint8_t> var_;
  std::vector<Field> fields_;
};

uint32_t readU32(const uint8_t* p);
void writeU32(uint8_t* p, uint32_t v);

}  // namespace dorvane::linesim
