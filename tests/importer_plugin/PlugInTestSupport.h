#pragma once
// Helpers of the plug-in tests: the plug-in library loaded with dlopen, scratch folders and files, and
// KLVT bytes laid out by hand.

#include "importer_plugin/MFIPlugInInterface.h"
#include "tests/movie/SwfBuilder.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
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

// A fresh folder under the temporary folder, named after the test.
inline std::filesystem::path Folder(const std::string& name) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("kalvo-plugin-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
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

inline void SetLength(Bytes& file, uint32_t length) {
    for (int i = 0; i < 4; ++i)
        file[4 + size_t(i)] = uint8_t(length >> (8 * i));
}

} // namespace plugintest
