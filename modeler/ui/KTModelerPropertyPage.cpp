/*
 * Gives the modeler's pages a common base: the modeler and its edit mesh sit in statics, so one
 * call switches all pages, and derived pages override the hooks that fill and clear controls.
 * KTModelerNumber pairs a text field with a spin button whose position is the value times a scale.
 * KTModelerPrimitivePage adds a preview window and holds a reference to the mesh shown in it. The
 * edit mesh is a cached pointer, so each change of it needs another UpdateEditedMesh.
 */
#include "modeler/ui/KTModelerPropertyPage.h"

#include "foundation/UndoManager.h"
#include "modeler/KTModeler.h"
#include "modeler/ui/KTPreviewViewportWindow.h"
#include "pages/KTControls.h"
#include "pages/KTSpinButtonControl.h"
#include "scene/C3DObject.h"

#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <cmath>

#include <gtk/gtk.h>

KTModelerPropertyPage::KTModelerPropertyPage(int templateId) : CPropertyListPage(templateId, 0) {}

KTModelerPropertyPage::~KTModelerPropertyPage() = default;

// The controls are filled or cleared on each call, so a page created after the modeler was
// attached still shows its values.
bool KTModelerPropertyPage::EnsureCreated() {
    CPropertyListPage::EnsureCreated();
    if (s_modeler != nullptr)
        UpdateControls();
    else
        ClearControls();
    return true;
}

bool KTModelerPropertyPage::ValidatePage() {
    OnOK();
    return true;
}

bool KTModelerPropertyPage::ClearControls() {
    return true;
}

bool KTModelerPropertyPage::UpdateControls() {
    return true;
}

bool KTModelerPropertyPage::SetModeler(KTModeler* modeler) {
    s_modeler = modeler;
    return UpdateEditedMesh();
}

// Leaves the cached edit mesh as it was; the caller has to run UpdateEditedMesh afterwards, as the
// bar does when it detaches.
bool KTModelerPropertyPage::ClearModeler() {
    s_modeler = nullptr;
    return true;
}

bool KTModelerPropertyPage::UpdateEditedMesh() {
    s_mesh = s_modeler != nullptr ? s_modeler->editMesh : nullptr;
    return true;
}

void KTModelerPropertyPage::RefreshViews() {
    if (s_modeler == nullptr)
        return;
    s_modeler->InvalidateViews();
    s_modeler->FlushViewRedraws();
}

// --- KTModelerNumber

KTModelerNumber::KTModelerNumber(int edit, int spin, double scale, unsigned decimals)
    : editId(edit), spinId(spin), scale(scale), decimals(decimals) {}
KTModelerNumber::~KTModelerNumber() = default;
KTModelerNumber::KTModelerNumber(KTModelerNumber&&) noexcept = default;

void KTModelerNumber::Bind(wxWindow* page, int lower, int upper) {
    edit = std::make_unique<KTFloatKeyStrokeEdit>(page, editId, 0);
    spin = std::make_unique<KTSpinButtonControl>(page, spinId);
    spin->SetBase(10);
    // The limits are spin positions, not values: a ratio from 0 to 1 with scale 100 needs 0 to
    // 100. They must fit 16 bits, as 40000 would turn into -25536.
    spin->SetRange(int16_t(lower), int16_t(upper));
    if (edit->GetWindow() != nullptr && spin->GetWindow() != nullptr)
        spin->GetWindow()->MoveAfterInTabOrder(edit->GetWindow());
}

// On false the caller's value is left untouched, so it can keep what it had.
bool KTModelerNumber::Read(double& value) const {
    if (edit == nullptr || !edit->HasFiniteValue())
        return false;
    value = edit->GetValue();
    return true;
}

void KTModelerNumber::ShowText(double value) const {
    if (edit != nullptr)
        edit->SetValue(float(value), decimals);
}

void KTModelerNumber::ShowSpin(double value) const {
    // Truncation goes towards zero: with scale 100, 0.259 gives position 25 and -0.259 gives -25.
    if (spin != nullptr)
        spin->SetPos(int(std::trunc(value * scale)));
}

void KTModelerNumber::Clear() const {
    if (edit != nullptr)
        edit->Clear();
}

void KTModelerNumber::Enable(bool enable) const {
    if (edit != nullptr && edit->GetWindow() != nullptr)
        edit->GetWindow()->Enable(enable);
    if (spin != nullptr && spin->GetWindow() != nullptr)
        spin->GetWindow()->Enable(enable);
}

void KTModelerNumber::SelectAll() const {
    if (auto* text = edit != nullptr ? wxDynamicCast(edit->GetWindow(), wxTextCtrl) : nullptr) {
        // For a wxTextCtrl, -1, -1 selects the whole text.
        text->SetSelection(-1, -1);
        text->ShowPosition(text->GetLastPosition());
        text->Update();
    }
}

void KTModelerNumber::FocusAndSelect() const {
    if (edit != nullptr && edit->GetWindow() != nullptr)
        edit->GetWindow()->SetFocus();
    SelectAll();
}

int KTModelerNumber::SpinPosition() const {
    return spin != nullptr ? spin->GetPos() : 0;
}

// --- KTModelerPrimitivePage

KTModelerPrimitivePage::KTModelerPrimitivePage(int templateId) : KTModelerPropertyPage(templateId) {}

KTModelerPrimitivePage::~KTModelerPrimitivePage() {
    // The preview window is a child and outlives this destructor body, so it must let go of the
    // mesh before the reference is released.
    if (m_preview != nullptr)
        m_preview->SetMesh(nullptr);
    if (m_previewMesh != nullptr)
        m_previewMesh->Release();
}

// The toolkit draws nothing of a slider, and no caption on a button, given less room than it asks
// for; the theme's padding asks for more than the pages' small rows and axis buttons have. That padding
// goes (a slider keeps its sides), so the trough, the knob and the captions fit.
bool KTModelerPropertyPage::OnInitDialog() {
    CPropertyListPage::OnInitDialog();
    // Made once, on the first page, and shared by all pages from then on.
    static GtkCssProvider* const trimmed = [] {
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(
            provider, "scale { padding-top: 0; padding-bottom: 0; } button { padding: 0; min-width: 0; }", -1,
            nullptr);
        return provider;
    }();
    for (wxWindow* child : GetChildren()) {
        if (wxDynamicCast(child, wxSlider) == nullptr && wxDynamicCast(child, wxToggleButton) == nullptr)
            continue;
        const wxSize best = child->GetBestSize(), size = child->GetSize();
        // A control that already has the room it asks for, in width and height, keeps the theme's
        // padding.
        if (best.x <= size.x && best.y <= size.y)
            continue;
        if (auto* widget = static_cast<GtkWidget*>(child->GetHandle())) {
            gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(trimmed),
                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            // The best size was cached with the old padding, so it has to be measured again.
            child->InvalidateBestSize();
        }
    }
    return true;
}

bool KTModelerPrimitivePage::OnInitDialog() {
    KTModelerPropertyPage::OnInitDialog();
    wxWindow* placeholder = FindWindow(kPlaceholderId);
    // Without the placeholder there is no preview window; m_preview stays null, which the other
    // methods check for.
    if (placeholder == nullptr)
        return true;
    const wxRect rect = placeholder->GetRect();
    // The preview is a square with the placeholder's width as its side: a placeholder of 120 by 90
    // gives 120 by 120.
    m_preview =
        new KTPreviewViewportWindow(this, kPreviewId, rect.GetPosition(), wxSize(rect.width, rect.width));
    m_preview->MoveAfterInTabOrder(placeholder);
    placeholder->Hide();
    return true;
}

// The mesh must not be null. The reference taken here is given back in the destructor. The
// suppressor's block ends before the window gets the mesh, so it covers the regeneration alone.
void KTModelerPrimitivePage::SetPreviewMesh(C3DObject* mesh) {
    mesh->EnableUndo();
    mesh->AddRef();
    {
        KTUndoSuppressor quiet;
        mesh->Regenerate();
    }
    m_previewMesh = mesh;
    if (m_preview != nullptr)
        m_preview->SetMesh(mesh);
}

void KTModelerPrimitivePage::RefreshPreview() {
    if (m_previewMesh == nullptr)
        return;
    if (m_preview != nullptr) {
        m_preview->RefreshPreview();
        return;
    }
    // With no preview window the mesh is still regenerated here, so that it follows the changed
    // settings.
    KTUndoSuppressor quiet;
    m_previewMesh->Regenerate();
}
