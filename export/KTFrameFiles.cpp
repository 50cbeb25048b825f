/*
 * Names the output files of an export and moves them into place at the end. Begin splits the path
 * and drops files staged earlier, FramePath and Stage give target and temporary names, then Commit
 * renames or Discard deletes.
 */
#include "export/KTFrameFiles.h"

#include "foundation/SafeSaveFile.h"

#include <cerrno>
#include <cstdio>

void KTFrameFiles::Begin(const std::string& path, int32_t frameCount) {
    Discard();
    m_frameCount = frameCount;
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.find_last_of('.');
    m_folder = path.substr(0, nameStart);
    // A dot in the folder starts no extension: "out.d/a" has the name "a" and an empty extension.
    if (dot != std::string::npos && dot >= nameStart) {
        m_baseName = path.substr(nameStart, dot - nameStart);
        m_extension = path.substr(dot + 1);
    } else {
        m_baseName = path.substr(nameStart);
        m_extension.clear();
    }
}

std::string KTFrameFiles::FramePath(int number) const {
    std::string name = m_baseName;
    if (m_frameCount != 1) {
        char digits[16];
        // With several frames, number 7 of a.png becomes a-0007.png; longer numbers keep all their
        // digits.
        std::snprintf(digits, sizeof digits, "-%.4u", unsigned(number));
        name += digits;
    }
    if (!m_extension.empty())
        name += "." + m_extension;
    return m_folder + name;
}

std::string KTFrameFiles::Stage(const std::string& target) {
    std::string temporary = SafeSaveFile::TemporaryNameFor(target.c_str()).GetString();
    m_staged.emplace_back(temporary, target);
    return temporary;
}

bool KTFrameFiles::Commit(std::string& failedTarget, int& error) {
    for (size_t i = 0; i < m_staged.size(); ++i) {
        // Cleared so that a failure that sets no errno is reported as EIO.
        errno = 0;
        if (std::rename(m_staged[i].first.c_str(), m_staged[i].second.c_str()) != 0) {
            error = errno ? errno : EIO;
            failedTarget = m_staged[i].second;
            // Targets already renamed stay in place; the failed file and those after it are left
            // for Discard to delete.
            m_staged.erase(m_staged.begin(), m_staged.begin() + std::ptrdiff_t(i));
            Discard();
            return false;
        }
    }
    m_staged.clear();
    return true;
}

void KTFrameFiles::Discard() {
    for (const auto& [temporary, target] : m_staged)
        std::remove(temporary.c_str());
    m_staged.clear();
}
