#pragma once
// Helpers of the scene tests: archive round trips through memory files, and byte layouts of stored
// records written field by field.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"

namespace scenetest {

using Bytes = std::vector<uint8_t>;

inline Bytes Store(const std::function<void(KTArchive&)>& write) {
    KTMemoryFile file(1024);
    {
        KTArchive ar(&file, KTArchive::store | KTArchive::bNoFlushOnDelete);
        write(ar);
        ar.Close();
    }
    const int64_t size = file.Seek(0, KTFile::end);
    uint8_t* data = static_cast<uint8_t*>(file.Detach());
    Bytes out(data, data + size);
    std::free(data);
    return out;
}

// Runs read over the bytes; the archive cause of a KTArchiveException, -1 for another KTException,
// 0 when nothing was thrown.
inline int Load(const Bytes& bytes, const std::function<void(KTArchive&)>& read) {
    KTMemoryFile file(const_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
    KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete);
    int cause = 0;
    try {
        read(ar);
    } catch (KTException* e) {
        auto* archive = dynamic_cast<KTArchiveException*>(e);
        cause = archive ? archive->m_cause : -1;
        e->Delete();
    }
    return cause;
}

// Little-endian record layouts.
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

} // namespace scenetest

#include <gtest/gtest.h>

#include "foundation/UndoManager.h"
#include "scene/CAnimationParameters.h"

namespace scenetest {

// Installs a document's undo and redo stacks for each test; the program's time unit and frame rate
// are put back afterwards.
class UndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_rate = GetAnimationFrameRate();
        m_seconds = IsAnimationTimeInSeconds();
        UndoManager::Install(&m_undo, &m_redo, &m_step);
    }
    void TearDown() override {
        m_undo.RemoveAll();
        m_redo.RemoveAll();
        UndoManager::Reset();
        SetAnimationFrameRate(m_rate);
        SetAnimationTimeInSeconds(m_seconds);
    }
    // One undo step around the changes.
    template <class F> void Step(F changes) {
        UndoManager::BeginStep("edit");
        changes();
        UndoManager::EndStep();
    }

    KTUndoRecordList m_undo{1024};
    KTUndoRecordList m_redo{1024};
    int32_t m_step = 0;
    uint32_t m_rate = 10;
    bool m_seconds = false;
};

// A managed object held by the test: undo-enabled and referenced until the holder goes.
template <class T> class Held {
public:
    template <class... A> explicit Held(A&&... args) : m_object(new T(std::forward<A>(args)...)) {
        m_object->EnableUndo();
        m_object->AddRef();
    }
    explicit Held(T* adopted) : m_object(adopted) {
        m_object->EnableUndo();
        m_object->AddRef();
    }
    ~Held() { m_object->Release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    T* get() const { return m_object; }

private:
    T* m_object;
};

} // namespace scenetest
