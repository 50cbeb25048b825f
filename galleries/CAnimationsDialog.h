#pragma once
// CAnimationsDialog: the gallery manager's page of a stored-set gallery (animations, lighting sets,
// model sets). Only its creation is here.

#include <wx/panel.h>

#include "foundation/KTString.h"

class CAnimationSetCategoryList;

class CAnimationsDialog : public wxPanel {
public:
    // The page of a gallery: its library, caption and name strings, its folder, its extension string,
    // the page flag.
    CAnimationsDialog(CAnimationSetCategoryList& library, unsigned captionId, unsigned nameId,
                      const KTString& folder, unsigned extensionId, int flag)
        : m_library(library), m_captionId(captionId), m_nameId(nameId), m_folder(folder),
          m_extensionId(extensionId), m_flag(flag) {}
    bool Create(wxWindow* parent) { return wxPanel::Create(parent, wxID_ANY); }
    unsigned GetCaptionId() const { return m_captionId; }
    unsigned GetNameId() const { return m_nameId; }
    const KTString& GetFolder() const { return m_folder; }
    unsigned GetExtensionId() const { return m_extensionId; }
    int GetFlag() const { return m_flag; }
    CAnimationSetCategoryList& GetLibrary() const { return m_library; }

private:
    CAnimationSetCategoryList& m_library;
    unsigned m_captionId;
    unsigned m_nameId;
    KTString m_folder;
    unsigned m_extensionId;
    int m_flag;
};
