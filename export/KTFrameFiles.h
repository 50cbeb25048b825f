#pragma once
// KTFrameFiles: the numbered files of the writers that make one file per exported frame ("name.ext" for
// a one-frame export, "name-0001.ext", "name-0002.ext" ... otherwise, numbered in output order). Each
// frame is written to a temporary beside its target; Commit renames them all into place once the export
// succeeded, Discard removes them, so a failed export leaves no file and replaces none.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class KTFrameFiles {
public:
    KTFrameFiles() = default;
    KTFrameFiles(const KTFrameFiles&) = delete;
    KTFrameFiles& operator=(const KTFrameFiles&) = delete;
    ~KTFrameFiles() { Discard(); }

    // Splits the output path into folder (with its trailing '/'), base name and extension (the text after
    // the last '.' of the file name; none when the name has no '.').
    void Begin(const std::string& path, int32_t frameCount);
    // The target of the nth file (from 1).
    std::string FramePath(int number) const;
    // A new temporary for the target; the temporary is renamed over it on Commit.
    std::string Stage(const std::string& target);
    // Renames every staged temporary over its target, in order. On a failure: false, the target that
    // failed and the system's error number; the temporaries not yet renamed are removed.
    bool Commit(std::string& failedTarget, int& error);
    // Removes the staged temporaries.
    void Discard();

    const std::string& GetFolder() const { return m_folder; }
    const std::string& GetBaseName() const { return m_baseName; }
    const std::string& GetExtension() const { return m_extension; }
    size_t GetStagedCount() const { return m_staged.size(); }

private:
    std::string m_folder, m_baseName, m_extension;
    int32_t m_frameCount = 0;
    std::vector<std::pair<std::string, std::string>> m_staged; // temporary, target
};
