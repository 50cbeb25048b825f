#pragma once
// Helpers of the plug-in tests: the plug-in library loaded with dlopen, scratch folders and files, and
// KLVT bytes laid out by hand.

#include "importer_plugin/MFIPlugInInterface.h"
#include "tests/movie/SwfBuilder.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace plugintest {

using Bytes = std::vector<uint8_t>;

inline std::string LibraryPath() {
    return std::string(KALVO_BINARY_DIR) + "/bin/libKalvo3DImporter.so";
}

// The library opened with dlopen and its interface object; closed again at destruction.
class LoadedPlugIn {
public:
    explicit LoadedPlugIn(const std::string& path = LibraryPath()) {
        m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            m_error = ::dlerror();
            return;
        }
        m_get =
            reinterpret_cast<MFIGetImporterInterfaceFunction>(::dlsym(m_handle, "MFIGetImporterInterface"));
        if (!m_get) {
            m_error = "no MFIGetImporterInterface";
            return;
        }
        m_result = m_get(&m_interface);
    }
    LoadedPlugIn(const LoadedPlugIn&) = delete;
    LoadedPlugIn& operator=(const LoadedPlugIn&) = delete;
    ~LoadedPlugIn() {
        if (m_handle)
            ::dlclose(m_handle);
    }

    MFIPlugInInterface* get() const { return m_interface; }
    MFIPlugInInterface* operator->() const { return m_interface; }
    MFIGetImporterInterfaceFunction entry() const { return m_get; }
    void* handle() const { return m_handle; }
    int result() const { return m_result; }
    const std::string& error() const { return m_error; }

private:
    void* m_handle = nullptr;
    MFIGetImporterInterfaceFunction m_get = nullptr;
    MFIPlugInInterface* m_interface = nullptr;
    int m_result = 0;
    std::string m_error;
};

// The folders the tests made, removed when the test program ends.
struct FolderSweep {
    std::vector<std::filesystem::path> dirs;
    ~FolderSweep() {
        std::error_code ignored;
        for (const auto& dir : dirs)
            std::filesystem::remove_all(dir, ignored);
    }
};

// A fresh folder under the temporary folder, named after the test.
inline std::filesystem::path Folder(const std::string& name) {
    static FolderSweep sweep;
    const auto dir =
        std::filesystem::temp_directory_path() / ("kalvo-plugin-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    if (std::find(sweep.dirs.begin(), sweep.dirs.end(), dir) == sweep.dirs.end())
        sweep.dirs.push_back(dir);
    return dir;
}

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A KLVT file of the tags with the given version byte.
inline Bytes Klvt(const Bytes& tags, int frames, uint8_t version = 10, int32_t width = 11000,
                  int32_t height = 8000, uint16_t rate = 0x0C00) {
    Bytes file = movietest::File("TVL", tags, frames, rate, width, height);
    file[3] = version;
    return file;
}

// A DefineShape3 tag of a 400-twip square in one solid colour.
inline Bytes SquareTag(int id, uint32_t color) {
    movietest::SwfBits s;
    s.U16(uint32_t(id)).Rect(0, 0, 400, 400).U8(1).U8(0).Rgb(color, true).U8(0);
    s.Align();
    s.Bits(1, 4), s.Bits(0, 4);
    s.Bits(0, 1), s.Bits(0x03, 5), s.Bits(11, 5), s.Signed(0, 11), s.Signed(0, 11), s.Bits(1, 1);
    for (auto [dx, dy] : {std::pair{400, 0}, {0, 400}, {-400, 0}, {0, -400}})
        s.Bits(1, 1), s.Bits(1, 1), s.Bits(9, 4), s.Bits(1, 1), s.Signed(dx, 11), s.Signed(dy, 11);
    s.Bits(0, 1), s.Bits(0, 5);
    return movietest::Tag(32, s.bytes);
}

// A PlaceObject2 tag of the character at the depth, translated by (x, y).
inline Bytes PlaceTag(int id, int depth, int32_t x = 100, int32_t y = 200) {
    movietest::SwfBits b;
    b.U8(0x06).U16(uint32_t(depth)).U16(uint32_t(id)).Matrix(0x10000, 0, 0, 0x10000, x, y);
    return movietest::Tag(26, b.bytes);
}

inline void SetLength(Bytes& file, uint32_t length) {
    for (int i = 0; i < 4; ++i)
        file[4 + size_t(i)] = uint8_t(length >> (8 * i));
}

} // namespace plugintest
