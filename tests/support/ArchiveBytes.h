#pragma once
// Archive round trips through memory files for the tests, and builders and probes of little-endian
// record bytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"

namespace kalvotest {

using Bytes = std::vector<uint8_t>;

// The bytes write stores into a fresh archive.
Bytes Store(const std::function<void(KTArchive&)>& write, int bufferSize = KTArchive::kDefaultBufferSize);

// Runs read over the bytes: the archive cause of a KTArchiveException, -1 for another KTException, 0 when
// nothing was thrown. The objects the archive created stay with the caller.
int Load(const Bytes& bytes, const std::function<void(KTArchive&)>& read,
         int bufferSize = KTArchive::kDefaultBufferSize);

// As Load, then deletes every object the archive created, whether the read succeeded or failed.
int LoadAndDelete(const Bytes& bytes, const std::function<void(KTArchive&)>& read,
                  int bufferSize = KTArchive::kDefaultBufferSize);

// The little-endian 32-bit word at a byte offset, read and overwritten in place.
uint32_t Word(const Bytes& bytes, size_t at);
void PutWord(Bytes& bytes, size_t at, uint32_t value);

// Little-endian record layouts written field by field.
class ByteWriter {
public:
    ByteWriter& U8(uint8_t v) {
        m_bytes.push_back(v);
        return *this;
    }
    ByteWriter& U16(uint16_t v) { return Raw(&v, 2); }
    ByteWriter& U32(uint32_t v) { return Raw(&v, 4); }
    ByteWriter& I32(int32_t v) { return Raw(&v, 4); }
    ByteWriter& F32(float v) { return Raw(&v, 4); }
    ByteWriter& F64(double v) { return Raw(&v, 8); }
    // An archive string shorter than 255 characters.
    ByteWriter& Str(const std::string& s) {
        U8(uint8_t(s.size()));
        return Raw(s.data(), s.size());
    }
    // A new-class tag with its class record.
    ByteWriter& NewClass(const std::string& name, uint16_t schema) {
        U16(0xFFFF).U16(schema).U16(uint16_t(name.size()));
        return Raw(name.data(), name.size());
    }
    ByteWriter& Raw(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        m_bytes.insert(m_bytes.end(), b, b + n);
        return *this;
    }
    ByteWriter& Append(const Bytes& more) { return Raw(more.data(), more.size()); }
    const Bytes& bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
};

} // namespace kalvotest
