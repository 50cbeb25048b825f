#pragma once
// The AutoCAD fuzz targets' common run: the bytes as a framework stream, read by one reader entry into
// a framework scene, then the CAD/3D filter's materials and meshes of that scene.

#include "import/C3DFilter.h"
#include "import/framework/E3Services.h"
#include "import/framework/TFileType.h"
#include "import/framework/TSCENE3D.h"
#include "import/framework/TStream.h"
#include "scene/CSceneObject.h"

#include <cstdint>
#include <cstring>

namespace autocadfuzz {

class BytesStream : public TStream {
public:
    BytesStream(const uint8_t* data, size_t size) : m_data(data), m_size(int64_t(size)) {}
    int64_t Tell() override { return m_position; }
    int64_t Size() override { return m_size; }
    int64_t Seek(int64_t offset, int origin) override {
        int64_t target = origin == 1 ? m_position + offset : origin == 2 ? m_size + offset : offset;
        if (target < 0 || target > m_size) {
            Error(2);
            return -1;
        }
        m_position = target;
        error = 0;
        return target;
    }
    int32_t Read(void* buffer, int32_t count) override {
        if (count <= 0)
            return 0;
        int64_t left = m_size - m_position;
        int32_t n = left < count ? int32_t(left) : count;
        std::memcpy(buffer, m_data + m_position, size_t(n));
        m_position += n;
        if (n < count)
            error = kShortTransfer;
        return n;
    }

private:
    const uint8_t* m_data;
    int64_t m_size;
    int64_t m_position = 0;
};

inline int32_t ConvertNode(e3_NODE* node, void* user) {
    static_cast<C3DFilter*>(user)->ConvertObject(*static_cast<TOBJ3D*>(static_cast<e3_OBJECT*>(node)));
    return 1;
}

inline void ReadThroughFilter(const uint8_t* data, size_t size, E3_READER reader) {
    auto* target = new CSceneObject;
    target->EnableUndo();
    target->AddRef();
    {
        // The filter starts the framework, which registers the reader plug-in.
        C3DFilter filter;
        filter.m_scene = target;
        BytesStream bytes(data, size);
        E3_STREAM stream(&bytes, false);
        TSCENE3D scene;
        reader(&stream, &scene, 0, 1);
        filter.ConvertMaterials(scene);
        scene.EnumerateNodes(nullptr, 0x301, ConvertNode, &filter);
    }
    target->Release();
}

} // namespace autocadfuzz
