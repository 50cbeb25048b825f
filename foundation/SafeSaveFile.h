#pragma once
// SafeSaveFile: a KTFile that replaces a target file only when everything was written. Open creates a
// new temporary file beside the target; Close flushes it to the disk, closes it and only then renames
// it over the target. Any failure on the way raises the KTFileException with the temporary removed and
// the target as it was; Abort, and a destructor reached without Close, remove the temporary too, so a
// save that did not close explicitly never replaces anything.

#include "foundation/KTFile.h"

class SafeSaveFile : public KTFile {
public:
    SafeSaveFile() = default;
    // Opens at once; throws the KTFileException that Open reported.
    SafeSaveFile(const char* target, uint32_t flags);
    ~SafeSaveFile() override;

    // The target's name; the flags give the stream type (binary, UTF-8 or text). The temporary always
    // starts empty and is opened for reading and writing unless the flags say write only.
    bool Open(const char* target, uint32_t flags, KTFileException* error = nullptr) override;
    // Flushes, syncs and closes the temporary, then renames it over the target.
    void* Close() override;
    // Closes and removes the temporary; the target stays as it was.
    void Abort() override;

    const KTString& GetTemporaryName() const { return m_temporaryName; }

    // The name of a new temporary beside the target (unique within the program).
    static KTString TemporaryNameFor(const char* target);

private:
    void Discard();

    KTString m_temporaryName;
};
