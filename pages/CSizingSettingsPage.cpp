/*
 * Collects the extrusion size rows and two spacing rows of the edited text in m_rows, which then
 * does the page's work. The constructor describes the rows, OnInitDialog creates their controls
 * and binds them, and filling, emptying and change notifications are passed straight on.
 */
#include "pages/CSizingSettingsPage.h"

#include "geometry/CTextObject.h"
#include "pages/CExtrusionSizingSettingsPage.h"

CSizingSettingsPage::CSizingSettingsPage()
    : CStringPropertyPage(kTemplateId), m_rows(
                                            *this, kUndoStringId, [] { return GetEditedText(); }, true) {
    AddExtrusionSizeRows(m_rows, true);
    KTPageRow characters;
    characters.editId = kCharacterSpacingEdit;
    characters.spinId = kCharacterSpacingSpin;
    characters.changeCode = CTextObject::changeCharacterSpacing;
    // Without an edited text the spacing getters answer 0.0 and the setters do nothing.
    characters.get = [] { return GetEditedText() != nullptr ? GetEditedText()->GetCharacterSpacing() : 0.0; };
    characters.set = [](double v) {
        if (CTextObject* text = GetEditedText())
            text->SetCharacterSpacing(float(v));
    };
    KTPageRow lines;
    lines.editId = kLineSpacingEdit;
    lines.spinId = kLineSpacingSpin;
    lines.changeCode = CTextObject::changeLineSpacing;
    lines.get = [] { return GetEditedText() != nullptr ? GetEditedText()->GetLineSpacing() : 0.0; };
    lines.set = [](double v) {
        if (CTextObject* text = GetEditedText())
            text->SetLineSpacing(float(v));
    };
    // Both spacing rows share one scale and one range. Each is moved into the list, so the local
    // rows must not be used after this loop.
    for (KTPageRow* row : {&characters, &lines}) {
        row->scale = 10.0;
        row->lower = -10000;
        row->upper = 10000;
        m_rows.Add(std::move(*row));
    }
}

CSizingSettingsPage::~CSizingSettingsPage() = default;

bool CSizingSettingsPage::OnInitDialog() {
    CStringPropertyPage::OnInitDialog();
    // The controls are created before the events are bound and before the page reports them as
    // created.
    m_rows.Create();
    m_rows.BindTo(*this);
    SetPageState(kStateCreated);
    return true;
}

bool CSizingSettingsPage::ClearControls() {
    return m_rows.Empty();
}

bool CSizingSettingsPage::UpdateControls() {
    return m_rows.Fill(GetEditedText());
}

void CSizingSettingsPage::OnChange(KTChangeObject* sender, int changeCode, void*) {
    m_rows.Hear(sender, changeCode, GetEditedText());
}
