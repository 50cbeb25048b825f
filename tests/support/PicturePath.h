#pragma once
// Where the tests put the pictures they draw: pictures/ of the build's bin folder, whatever the working
// folder they run in. The folders of the name are created first.

#include <filesystem>
#include <string>
#include <system_error>

namespace kalvotest {

inline std::string PicturePath(const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(KALVO_BINARY_DIR) / "bin" / "pictures" / name;
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    return path.string();
}

} // namespace kalvotest
