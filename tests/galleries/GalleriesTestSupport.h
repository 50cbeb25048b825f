#pragma once
// What the gallery tests share: the program's resource library, materials and environments built in
// the test, driving a dialog's controls through their events, and files of the gallery formats.

#include "app/AppClipboard.h"
#include "foundation/KTArchive.h"
#include "foundation/KTFile.h"
#include "materials/CEnvironment.h"
#include "materials/CMaterial.h"
#include "materials/CNamedNamedObjectList.h"
#include "pages/KTControlDrawing.h"
#include "platform/ResourceModule.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace galleriestest {

// The resource library's strings and layouts, once per process.
inline void AddProgramResources() {
    static const bool added = [] {
        std::string error;
        platform::ResourceModule* library = platform::ResourceLibrary(&error);
        EXPECT_NE(library, nullptr) << error;
        if (library != nullptr)
            AddResourceModule(library);
        return true;
    }();
    (void)added;
}

// A referenced, managed material named name, its one key at time 0.
inline CMaterial* NewMaterial(const char* name) {
    auto* material = new CMaterial;
    material->EnableUndo();
    material->AddRef();
    material->SetDescription(name);
    material->SetName(name);
    material->SetTime(0.0);
    return material;
}

inline CEnvironment* NewEnvironment(const char* name) {
    auto* environment = new CEnvironment;
    environment->EnableUndo();
    environment->AddRef();
    environment->SetDescription(name);
    environment->SetName(name);
    environment->SetTime(0.0);
    return environment;
}

// A managed object with one reference of the caller's.
template <class T> T* Held(T* object) {
    object->EnableUndo();
    object->AddRef();
    return object;
}

// The first key's finish, for building a material.
inline CFinish& FirstFinish(CMaterial* material) {
    return material->GetKeys()->GetFinishKey(0)->finish;
}

// The record a gallery file and a drag block hold.
inline std::vector<uint8_t> RecordOf(const KTObject* object) {
    KTMemoryFile file(4096);
    std::vector<uint8_t> bytes;
    KTArchive ar(&file, KTArchive::store, 4096);
    ar.WriteObject(object);
    ar.Flush();
    const uint8_t* data = file.GetData();
    bytes.assign(data, data + size_t(file.GetLength()));
    ar.Close();
    return bytes;
}

template <class T> T* Item(wxWindow& dialog, int id) {
    T* item = dynamic_cast<T*>(dialog.FindWindow(id));
    EXPECT_NE(item, nullptr) << "item " << id;
    return item;
}

inline bool IsShown(wxWindow& dialog, int id) {
    wxWindow* item = dialog.FindWindow(id);
    return item != nullptr && item->IsShown();
}

inline bool IsEnabled(wxWindow& dialog, int id) {
    wxWindow* item = dialog.FindWindow(id);
    return item != nullptr && item->IsEnabled();
}

inline int Position(wxWindow& dialog, int id) {
    auto* slider = Item<wxSlider>(dialog, id);
    return slider != nullptr ? slider->GetValue() : -9999;
}

inline std::string Label(wxWindow& dialog, int id) {
    auto* label = Item<wxStaticText>(dialog, id);
    return label != nullptr ? label->GetLabel().utf8_string() : "<none>";
}

// A slider moved by the user: its new position, then its event.
inline void Slide(wxWindow& dialog, int id, int position) {
    auto* slider = Item<wxSlider>(dialog, id);
    if (slider == nullptr)
        return;
    slider->SetValue(position);
    wxCommandEvent event(wxEVT_SLIDER, id);
    event.SetInt(slider->GetValue());
    event.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(event);
}

inline void Check(wxWindow& dialog, int id, bool on) {
    auto* check = Item<wxCheckBox>(dialog, id);
    if (check == nullptr)
        return;
    check->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, id);
    event.SetInt(on ? 1 : 0);
    event.SetEventObject(check);
    check->GetEventHandler()->ProcessEvent(event);
}

inline void Choose(wxWindow& dialog, int id, int index) {
    auto* list = Item<wxChoice>(dialog, id);
    if (list == nullptr)
        return;
    list->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, id);
    event.SetInt(index);
    event.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(event);
}

inline int Selection(wxWindow& dialog, int id) {
    auto* list = Item<wxChoice>(dialog, id);
    return list != nullptr ? list->GetSelection() : -1;
}

inline void Press(wxWindow& dialog, int id) {
    auto* button = Item<wxButton>(dialog, id);
    if (button == nullptr)
        return;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// The text of string id.
inline std::string TextOf(uint32_t id) {
    KTString text;
    text.LoadString(id);
    return text.GetString();
}

// The descriptions of a list's entries, in order.
inline std::vector<std::string> Names(const CNamedObjectList& list) {
    std::vector<std::string> names;
    for (KTPosition pos = list.GetHeadPosition(); pos;)
        names.push_back(static_cast<CNamedObject*>(list.GetNext(pos))->GetDescription().GetString());
    return names;
}
inline std::vector<std::string> Names(const CNamedNamedObjectList* category) {
    return Names(category->GetList());
}

// The lines of a list box.
inline std::vector<std::string> Lines(wxWindow& page, int id) {
    std::vector<std::string> lines;
    if (auto* list = Item<wxListBox>(page, id))
        for (unsigned i = 0; i < list->GetCount(); ++i)
            lines.push_back(list->GetString(i).utf8_string());
    return lines;
}

// A line chosen by the user.
inline void SelectLine(wxWindow& page, int id, int line) {
    auto* list = Item<wxListBox>(page, id);
    if (list == nullptr)
        return;
    list->SetSelection(line);
    wxCommandEvent event(wxEVT_LISTBOX, id);
    event.SetInt(line);
    event.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(event);
}

// What a user types into a dialog's name edit (101) before its end.
inline guitest::ModalDialogScript::Steps TypeName(const char* text) {
    return [text](wxDialog& dialog) {
        if (auto* name = Item<wxTextCtrl>(dialog, 101)) {
            guitest::FocusWindow(name);
            guitest::TypeText(text);
            guitest::PumpUntilIdle();
        }
    };
}

// A file of the bytes under the test's own folder.
inline std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path folder = guitest::HomeFolder() / "gallery-files";
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file under the folder with its bytes (folders with none), by path relative to it.
inline std::map<std::string, std::vector<uint8_t>> Tree(const std::filesystem::path& root) {
    std::map<std::string, std::vector<uint8_t>> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        tree[std::filesystem::relative(entry.path(), root).string()] =
            entry.is_regular_file() ? ReadFile(entry.path().string()) : std::vector<uint8_t>();
    return tree;
}

inline wxImage ImageOf(const KTMemoryDIB& dib) {
    wxImage image(dib.GetWidth(), dib.GetHeight());
    KTCopyImage(image, 0, 0, dib);
    return image;
}

// A PNG of a w × h image in one colour.
inline std::vector<uint8_t> PngFile(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
    KTMemoryDIB image;
    image.Create(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image.GetScanLine(y) + 3 * x;
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    const std::string path = (guitest::HomeFolder() / "made.png").string();
    EXPECT_TRUE(KTMemoryDIB::WriteImageFile(image, path.c_str(), "PNG", true, 90));
    return ReadFile(path);
}

} // namespace galleriestest
