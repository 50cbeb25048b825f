#pragma once
// CFileExportVector: the prompt for where an export goes. It works on a copy of the export settings and
// keeps their file name, folder and extension in line with the export type in effect: the prompt offers
// that type's files only, starts with the stored name under the type's extension, puts the type's
// extension back on a typed name when the user picks another filter, and splits the chosen path into
// the folder and name it stores.

#include <string>

#include "app/Prompts.h"
#include "export/CExportData.h"

class wxWindow;

class CFileExportVector {
public:
    // Titles: raster and vector output.
    static constexpr unsigned kRasterTitleId = 154;
    static constexpr unsigned kVectorTitleId = 155;
    // Extensions: the first bitmap type's (types follow in order); the uncompressed SVG file's; EPS's.
    static constexpr unsigned kFirstExtensionId = 450;
    static constexpr unsigned kPlainSvgExtensionId = 469;
    static constexpr unsigned kEpsExtensionId = 468;

    // settings: the caller's record, copied; singleType: only the type in effect is offered.
    CFileExportVector(const CExportData& settings, bool singleType, wxWindow* parent);

    // Runs the prompt; wxID_OK once the chosen path went through OnFileNameOK, else wxID_CANCEL.
    int DoModal();
    // The prompt as it is asked.
    FilePromptRequest BuildRequest() const;
    // The typed name with its extension replaced by the type's (a name without a dot stays).
    std::string OnTypeChange(const std::string& typedName) const;
    // Takes the chosen path into the settings and the application's export folder.
    void OnFileNameOK(const std::string& path);

    // The filter (wx form, empty for the types without one), extension and title of a record's type.
    static std::string FilterFor(const CExportData& settings);
    static std::string ExtensionFor(const CExportData& settings);
    static std::string TitleFor(const CExportData& settings);
    // The stored name under the extension: a different extension is replaced, a missing one added.
    static std::string InitialName(const std::string& stored, const std::string& extension);

    const CExportData& GetSettings() const { return m_settings; }
    const std::string& GetPathName() const { return m_pathName; }
    const std::string& GetFileName() const { return m_fileName; }

    CExportData m_settings;
    std::string m_filterText;
    std::string m_defaultExtension;
    std::string m_titleText;
    bool m_singleType = true;

private:
    // Held whole, whatever its length.
    std::string m_fileName;
    std::string m_pathName;
    wxWindow* m_parent = nullptr;
};
