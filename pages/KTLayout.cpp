/*
 * Builds panels and dialogs from XRC layouts stored under a numeric template id. The loading
 * functions first go through Prepare and then ask wxXmlResource for the object whose name is that
 * id in decimal digits. Failure comes back as null, false or an empty string, with a message
 * stored when the caller gave a place for it.
 */
#include "pages/KTLayout.h"

#include "app/AppResources.h"
#include "pages/KTOwnerDrawnWindow.h"

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

namespace {

// Stores the message and gives false, so a caller can report and fail in one return statement; a
// null error drops the message.
bool Fail(std::string* error, const std::string& text) {
    if (error != nullptr)
        *error = text;
    return false;
}

// Registers the handlers before the layout is used, because wxXmlResource can build only the item
// classes that a registered handler accepts.
bool Prepare(int templateId, std::string* error) {
    RegisterOwnerDrawnHandlers();
    if (!LoadXrcResource(templateId))
        return Fail(error, "The layout " + std::to_string(templateId) +
                               " is missing from the resource library or is not a valid layout.");
    return true;
}

} // namespace

wxPanel* LoadPanelLayout(wxWindow* parent, int templateId, std::string* error) {
    if (!Prepare(templateId, error))
        return nullptr;
    wxPanel* panel = wxXmlResource::Get()->LoadPanel(parent, wxString::Format("%d", templateId));
    if (panel == nullptr)
        Fail(error, "The layout " + std::to_string(templateId) + " holds no panel of that name.");
    return panel;
}

bool LoadPanelLayout(wxPanel& panel, wxWindow* parent, int templateId, std::string* error) {
    if (!Prepare(templateId, error))
        return false;
    if (!wxXmlResource::Get()->LoadPanel(&panel, parent, wxString::Format("%d", templateId)))
        return Fail(error, "The layout " + std::to_string(templateId) + " holds no panel of that name.");
    return true;
}

std::string LoadLayoutTitle(int templateId) {
    if (!Prepare(templateId, nullptr))
        return {};
    const wxXmlNode* node = wxXmlResource::Get()->GetResourceNode(wxString::Format("%d", templateId));
    // Looks at direct children only, so the title of a nested item is not taken. A null node makes
    // the loop empty.
    for (const wxXmlNode* child = node != nullptr ? node->GetChildren() : nullptr; child != nullptr;
         child = child->GetNext())
        if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == "title")
            return child->GetNodeContent().utf8_string();
    return {};
}

bool LoadDialogLayout(wxDialog& dialog, wxWindow* parent, int templateId, std::string* error) {
    if (!Prepare(templateId, error))
        return false;
    if (!wxXmlResource::Get()->LoadDialog(&dialog, parent, wxString::Format("%d", templateId)))
        return Fail(error, "The layout " + std::to_string(templateId) + " holds no dialog of that name.");
    return true;
}
