/*
 * Finds resources by their number, written as decimal text, together with a type name, and turns
 * the bytes into wx objects. XRC documents are parsed, get their numeric names remapped and then
 * go into wx's global resource system, from which LoadMenuBarResource creates the menu bar.
 * Accelerator lines pass through the same cmd::MenuId mapping, which keeps keys and menu items on
 * the same ids.
 */
#include "app/AppResources.h"

#include "app/CommandIds.h"
#include "foundation/KTString.h"
#include "platform/ResourceModule.h"

#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include <memory>
#include <set>
#include <string>

namespace {

const platform::NamedResource* FindNamed(int id, const char* type) {
    const std::string name = std::to_string(id);
    KTModuleHandle module = FindResourceModule(name.c_str(), type);
    return module != nullptr ? module->FindResource(name, type) : nullptr;
}

// Numeric object names are ids: those of the framework's commands become their menu ids.
void MapObjectIds(wxXmlNode* node) {
    // The loop walks the siblings and recursion walks the children, so stack depth follows the
    // nesting and not the number of items.
    for (; node != nullptr; node = node->GetNext()) {
        if (node->GetType() != wxXML_ELEMENT_NODE)
            continue;
        long id = 0;
        wxString name;
        // A name that is not a number fails ToLong and stays as it is, and so does a number that
        // MenuId maps to itself.
        if (node->GetAttribute("name", &name) && name.ToLong(&id) && cmd::MenuId(int(id)) != id) {
            node->DeleteAttribute("name");
            node->AddAttribute("name", wxString::Format("%d", cmd::MenuId(int(id))));
        }
        MapObjectIds(node->GetChildren());
    }
}

} // namespace

bool LoadXrcResource(int id) {
    // Ids enter the set after a complete load, so a failed one is tried again on the next call.
    static std::set<int> loaded;
    if (loaded.count(id) != 0)
        return true;
    const platform::NamedResource* resource = FindNamed(id, "XRC");
    if (resource == nullptr)
        return false;
    wxMemoryInputStream stream(resource->data, resource->size);
    auto document = std::make_unique<wxXmlDocument>();
    if (!document->Load(stream) || document->GetRoot() == nullptr)
        return false;
    MapObjectIds(document->GetRoot()->GetChildren());
    wxXmlResource* xrc = wxXmlResource::Get();
    static bool handlersAdded = false;
    // InitAllHandlers adds a whole set of handlers per call; the flag keeps repeated loads from
    // piling them up.
    if (!handlersAdded) {
        xrc->InitAllHandlers();
        handlersAdded = true;
    }
    // LoadDocument takes ownership of the document, hence the release; the name is distinct for
    // each id.
    if (!xrc->LoadDocument(document.release(), wxString::Format("resource-%d", id)))
        return false;
    loaded.insert(id);
    return true;
}

wxMenuBar* LoadMenuBarResource(int id) {
    if (!LoadXrcResource(id))
        return nullptr;
    return wxXmlResource::Get()->LoadMenuBar(nullptr, wxString::Format("%d", id));
}

std::vector<wxAcceleratorEntry> LoadAcceleratorResource(int id) {
    std::vector<wxAcceleratorEntry> entries;
    const platform::NamedResource* resource = FindNamed(id, "ACCELERATORS");
    if (resource == nullptr)
        return entries;
    const wxString text = wxString::FromUTF8(static_cast<const char*>(resource->data), resource->size);
    for (const wxString& raw : wxSplit(text, '\n', '\0')) {
        wxString line = raw;
        line.Trim(true).Trim(false);
        // Searches from the end: "Ctrl+S 57" splits at position 6 into the key "Ctrl+S" and the
        // command 57.
        const int space = line.Find(' ', true);
        if (line.empty() || space == wxNOT_FOUND)
            continue;
        long command = 0;
        if (!line.Mid(space + 1).ToLong(&command))
            continue;
        wxAcceleratorEntry entry;
        // FromString expects a menu label, where the key follows a tab. The entry is then set
        // again with its own key and the mapped id.
        if (entry.FromString("\t" + line.Left(space))) {
            entry.Set(entry.GetFlags(), entry.GetKeyCode(), cmd::MenuId(int(command)));
            entries.push_back(entry);
        }
    }
    return entries;
}

bool FindPngResource(int id, const void*& data, size_t& size) {
    const platform::NamedResource* resource = FindNamed(id, "PNG");
    if (resource == nullptr)
        return false;
    // Hands out a pointer into the resource itself, so the caller must not free it.
    data = resource->data;
    size = resource->size;
    return true;
}

wxImage LoadPngImage(int id) {
    const void* data = nullptr;
    size_t size = 0;
    if (!FindPngResource(id, data, size))
        return wxImage();
    // wxImage decodes PNG only through a registered handler; wxImage owns the one added here.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(data, size);
    return wxImage(stream, wxBITMAP_TYPE_PNG);
}

wxString LoadStringText(unsigned id) {
    KTString text;
    text.LoadString(id);
    return wxString::FromUTF8(text.GetString());
}
