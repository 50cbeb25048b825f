#pragma once
// KTExportData: the output side of the text exporters (XAML, Papervision3D): the output's folder, name,
// extension and derived paths, an identifier made safe for code, the open output file (or an in-memory
// file for the clipboard) and the indentation of a line writer. KTXAMLExportData adds the XAML options.

#include "foundation/KTString.h"

#include <cstdint>

class KTFile;

class KTExportData {
public:
    KTExportData();
    KTExportData(const KTExportData&) = delete;
    KTExportData& operator=(const KTExportData&) = delete;
    virtual ~KTExportData();

    // Closes and deletes the output file, if any. A file output is written beside its target and
    // replaces it here; when it cannot be written whole the file layer's KTFileException passes on and
    // the target stays as it was. An output still open when the data is destroyed is discarded.
    virtual void CloseOutput();
    // Drops the output unfinished: its target stays as it was.
    void DiscardOutput();
    // false here; the XAML data splits the path and opens it.
    virtual bool OpenOutputPath(const char* path);
    // Sets the folder (with a path separator appended), base name, extension, file name, path and
    // identifier; with create, makes the file (the file layer's KTFileException passes on when it cannot)
    // and writes the UTF-8 byte order mark.
    virtual bool OpenOutput(const char* folder, const char* name, const char* extension, bool create);

    void Indent();
    void Outdent();
    // Nothing without an output. indentChange -1 outdents first, +1 indents afterwards; the line is the
    // current indent's tabs followed by the formatted text.
    void WriteLine(const char* format, int indentChange, ...) __attribute__((format(printf, 2, 4)));
    void WriteByteOrderMark();

    // The name with each of . \ " / [ ] : ; | = , ? * + < > - replaced by an underscore.
    static KTString MakeIdentifier(const char* name);

    KTFile* GetOutput() const { return m_output; }
    void SetOutput(KTFile* output); // takes ownership; the previous output is closed (CloseOutput)

    KTString m_baseName;
    KTString m_extension;
    KTString m_folder;
    KTString m_fileName;
    KTString m_path;
    KTString m_imageFolder;
    double m_frameRate = 1.0;
    int32_t m_indentLevel = 0;
    KTString m_indent;
    KTString m_identifier;
    int32_t m_counter = 0;
    double m_frameCount = 1.0;
    int32_t m_renderWidth = 0;
    int32_t m_renderHeight = 0;

protected:
    KTFile* m_output = nullptr;
};

class KTXAMLExportData : public KTExportData {
public:
    KTXAMLExportData() = default;

    // Folder before the last separator, name before the last dot, extension after it ("xaml" when the
    // file has no dot); then OpenOutput with file creation.
    bool OpenOutputPath(const char* path) override;
    // Always creates the file; keeps the identifier in m_identifierName too.
    bool OpenOutput(const char* folder, const char* name, const char* extension, bool create) override;
    // Output to a new in-memory file (64 KB, growing by 32 KB) under the name "Clipboard".
    virtual bool OpenClipboard();

    KTString m_identifierName;
    KTString m_rootElementName;
    KTString m_namespaceName;
    KTString m_className;
    KTString m_title;
    KTString m_storyboardName;
    KTString m_imagePrefix;
    int32_t m_option1 = 1;
    int32_t m_option2 = 0;
    int32_t m_option3 = 1;
    int32_t m_option4 = 0;
};
