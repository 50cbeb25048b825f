// CEditPropertyBar: the font list, asked of the program when first used.

#include "app/CEditPropertyBar.h"

#include "app/CKalvo3DApp.h"

CFontDataList* CEditPropertyBar::GetFontList() const {
    if (m_fontList != nullptr)
        return m_fontList;
    CKalvo3DApp* app = GetKalvoApp();
    return app != nullptr ? app->GetFontList() : nullptr;
}
