#pragma once
// A private folder for the framework's file tests, removed with its files at the end.

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

class FrameworkTestFolder {
public:
    explicit FrameworkTestFolder(const std::string& name)
        : m_path(std::filesystem::temp_directory_path() /
                 ("kalvo-framework-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~FrameworkTestFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    FrameworkTestFolder(const FrameworkTestFolder&) = delete;
    FrameworkTestFolder& operator=(const FrameworkTestFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // Writes the bytes into a file of the folder and answers its path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::string path = (m_path / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

private:
    std::filesystem::path m_path;
};
