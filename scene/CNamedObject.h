#pragma once
// CNamedObject: the base of everything in a scene or a gallery that has a name. It keeps a name, a file
// path, an identifier name for exports and a description, records name and description changes for
// undo, and stores a single object in a file of its own: an object file (.q3o), a scene-set file (.q3s)
// or a gallery library file holds the archive record of exactly one object, with no header, no class
// tag and nothing after the record.

#include <cstdint>

#include "foundation/KTString.h"
#include "scene/CAnimatedObject.h"

class CNamedObject : public CAnimatedObject {
    KT_DECLARE_SERIAL(CNamedObject)
public:
    static constexpr int changeDescription = 2500;
    static constexpr int changeName = 2501;
    // File flags.
    static constexpr uint32_t kFilePathValid = 0x1;
    static constexpr uint32_t kContentLoaded = 0x2;
    // String resource: the characters a file name cannot hold.
    static constexpr uint32_t kFileUnsafeCharactersId = 21238;

    CNamedObject();
    // Copies the animated part, name, description, file path and file flags; never the identifier name.
    CNamedObject(const CNamedObject& other);
    CNamedObject& operator=(const CNamedObject& other);
    ~CNamedObject() override;

    void Serialize(KTArchive& ar) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    CAnimatedObject* Clone() const override;

    // Empties the file path and the description and clears the file flags.
    virtual void ReleasePreview();
    // Reads the object from its file unless it is loaded.
    virtual void EnsureLoaded();
    // Lists the object as the file's item without reading it: the description becomes the file's name
    // without folder and extension. False (and no path) for an empty text or an empty base name.
    virtual bool SetFilePath(const KTString& path);
    // Writes the object as an archive object reference (class tag, then the record) into a new file.
    virtual bool SaveToFile(const KTString& path);
    virtual void SetDescription(const KTString& description);
    virtual void NamedHook();

    KTString GetName() const { return m_name; }
    KTString GetDescription() const { return m_description; }
    KTString GetIdentifierName() const { return m_identifierName; }
    KTString GetFilePath() const { return m_filePath; }
    uint32_t GetFileFlags() const { return m_fileFlags; }
    void SetName(const KTString& name);
    // Given by the scene for exports; not recorded, copied or stored.
    void SetIdentifierName(const KTString& name) { m_identifierName = name; }
    // Marks the object as the item of a library file (kFilePathValid), before it is first written.
    void MarkLibraryItem() { m_fileFlags |= kFilePathValid; }

    // The description with every character a file name cannot hold replaced by c.
    KTString GetFileSafeDescription(char c) const;
    // Replaces the description by GetFileSafeDescription (no undo record, no notification).
    KTString SanitizeDescription(char c);

    // The body of the file at path read into this object; false when the file cannot be opened or the
    // record is damaged (the object then keeps what was read).
    bool LoadFromFile(const KTString& path);
    // The body written to path; false (and the old path back) when it cannot be written.
    bool SaveAs(const KTString& path);
    // One class-tagged object read from a file written by SaveToFile; null when none can be read.
    static KTObject* LoadObjectFile(const KTString& path);

    // text cut to m - 5 characters, then a zero-padded random number: m characters, minus those of
    // remove.
    static KTString MakeRandomName(const KTString& text, int maximumLength, const KTString& remove);
    static KTString StripCharacters(const KTString& text, const KTString& characters);

protected:
    void SetFileFlags(uint32_t flags) { m_fileFlags = flags; }

private:
    void ApplyNamedRecord(KTUndoData* record);
    bool ReadBody(const KTString& path);
    bool WriteBody(const KTString& path);

    KTString m_name;
    KTString m_filePath;
    KTString m_identifierName;
    KTString m_description;
    uint32_t m_fileFlags = 0;
};
