#pragma once
// Helpers of the AutoCAD reader tests: a stream over bytes, a read of bytes through the DXF or binary
// DXF reader into a framework scene, and builders of ASCII and binary DXF group sequences.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "import/framework/E3Services.h"
#include "import/framework/TFileType.h"
#include "import/framework/TSCENE3D.h"
#include "import/framework/TStream.h"
#include "import/plugins/autocad/DwgReader.h"
#include "import/plugins/autocad/DxfReader.h"

namespace autocadtest {

class BytesStream : public TStream {
public:
    explicit BytesStream(std::string bytes) : m_bytes(std::move(bytes)) {}
    int64_t Tell() override { return m_position; }
    int64_t Size() override { return int64_t(m_bytes.size()); }
    int64_t Seek(int64_t offset, int origin) override {
        int64_t target = origin == 1 ? m_position + offset : origin == 2 ? Size() + offset : offset;
        if (target < 0 || target > Size()) {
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
        int64_t left = Size() - m_position;
        int32_t n = left < count ? int32_t(left) : count;
        std::memcpy(buffer, m_bytes.data() + m_position, size_t(n));
        m_position += n;
        if (n < count)
            error = kShortTransfer;
        return n;
    }

private:
    std::string m_bytes;
    int64_t m_position = 0;
};

// The scene's object of the name, or null.
inline TOBJ3D* ObjectNamed(TSCENE3D& scene, const std::string& name) {
    for (int32_t i = 0; i < scene.objects->count; ++i) {
        auto* o = static_cast<TOBJ3D*>(static_cast<e3_GENERIC*>(scene.objects->At(i)));
        if (o->GetName() && name == o->GetName())
            return o;
    }
    return nullptr;
}

// One read of bytes: the reader's result, its reports and the scene it filled.
struct DxfRead {
    int32_t result = 0;
    std::vector<std::string> reports;
    std::unique_ptr<TSCENE3D> scene;
    int32_t skippedSolids = 0;

    TOBJ3D* Object(const std::string& name) const { return ObjectNamed(*scene, name); }
    int32_t ObjectCount() const { return scene->objects->count; }
    bool Reported(const std::string& text) const {
        for (const std::string& r : reports)
            if (r.find(text) != std::string::npos)
                return true;
        return false;
    }
};

// Reads the bytes with TDXB when binary, else TDXF; the framework must be running.
inline DxfRead ReadDrawing(const std::string& bytes, bool binary,
                           void (*inspect)(TDXF& reader, void* user) = nullptr, void* user = nullptr) {
    DxfRead out;
    out.scene = std::make_unique<TSCENE3D>();
    BytesStream stream(bytes);
    E3_STREAM wrapper(&stream, false);
    std::unique_ptr<TDXF> reader(binary ? new TDXB(&wrapper, out.scene.get())
                                        : new TDXF(&wrapper, out.scene.get()));
    out.result = reader->ReadDxf();
    out.reports = reader->reports;
    out.skippedSolids = reader->skippedSolids;
    if (inspect)
        inspect(*reader, user);
    return out;
}

// One read of DWG bytes: ReadDrawing's and PlaceEntities' results, then the conversion when both
// succeeded; inspect sees the reader before it is destroyed.
struct DwgRead : DxfRead {
    int32_t read = 0;
    int32_t placed = 0;
    int32_t failedObjects = 0;
};
template <class Inspect> DwgRead ReadDwg(const std::string& bytes, Inspect inspect) {
    DwgRead out;
    out.scene = std::make_unique<TSCENE3D>();
    BytesStream stream(bytes);
    E3_STREAM wrapper(&stream, false);
    TDWG reader(&wrapper, out.scene.get());
    out.read = reader.ReadDrawing();
    out.placed = out.read ? reader.PlaceEntities() : 0;
    if (out.read && out.placed)
        reader.ConvertByLayer();
    out.result = out.read && out.placed;
    out.reports = reader.reports;
    out.skippedSolids = reader.skippedSolids;
    out.failedObjects = reader.failedObjects;
    inspect(reader);
    return out;
}
inline DwgRead ReadDwg(const std::string& bytes) {
    return ReadDwg(bytes, [](TDWG&) {});
}

// ASCII groups: code and value lines with LF line ends.
class AsciiDxf {
public:
    AsciiDxf& G(int code, const std::string& value) {
        m_text += std::to_string(code) + "\n" + value + "\n";
        return *this;
    }
    AsciiDxf& Raw(const std::string& text) {
        m_text += text;
        return *this;
    }
    AsciiDxf& Section(const std::string& name) { return G(0, "SECTION").G(2, name); }
    AsciiDxf& EndSection() { return G(0, "ENDSEC"); }
    AsciiDxf& Eof() { return G(0, "EOF"); }
    AsciiDxf& Layer(const std::string& name, int color, int flags = 0) {
        return G(0, "LAYER").G(2, name).G(70, std::to_string(flags)).G(62, std::to_string(color));
    }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

// Binary groups after the sentinel: 16-bit codes and values by type.
class BinaryDxf {
public:
    BinaryDxf() { m_bytes.assign("AutoCAD Binary DXF\r\n\x1a\0", 22); }
    BinaryDxf& Code(int code) {
        m_bytes.push_back(char(code & 0xFF));
        m_bytes.push_back(char((code >> 8) & 0xFF));
        return *this;
    }
    BinaryDxf& S(int code, const std::string& value) {
        Code(code);
        m_bytes += value;
        m_bytes.push_back(0);
        return *this;
    }
    BinaryDxf& R(int code, double value) {
        Code(code);
        char b[8];
        std::memcpy(b, &value, 8);
        m_bytes.append(b, 8);
        return *this;
    }
    BinaryDxf& I16(int code, int value) {
        Code(code);
        m_bytes.push_back(char(value & 0xFF));
        m_bytes.push_back(char((value >> 8) & 0xFF));
        return *this;
    }
    BinaryDxf& I32(int code, int32_t value) {
        Code(code);
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(char((uint32_t(value) >> (8 * i)) & 0xFF));
        return *this;
    }
    BinaryDxf& Bytes(const std::string& raw) {
        m_bytes += raw;
        return *this;
    }
    const std::string& Data() const { return m_bytes; }

private:
    std::string m_bytes;
};

// Runs the drawing script with Debian's python3 into the folder once; false when it failed.
inline bool WriteEzdxfDrawings(const std::string& folder) {
    static int state = 0;
    if (state == 0) {
        std::filesystem::create_directories(folder);
        std::string command = std::string("/usr/bin/python3 ") + KALVO_SOURCE_DIR +
                              "/tests/import/dxf_drawings.py '" + folder + "'";
        state = std::system(command.c_str()) == 0 ? 1 : 2;
    }
    return state == 1;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Seeds for the DXF fuzz target, written under the build folder.
inline void WriteSeed(const std::string& name, const std::string& bytes, const std::string& target = "dxf") {
    std::string folder = std::string(KALVO_BINARY_DIR) + "/fuzz-seeds/" + target;
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
}

} // namespace autocadtest
