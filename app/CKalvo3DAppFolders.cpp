// The application's folders, remembered folders, installed-font list and gallery libraries.
#include "app/CKalvo3DApp.h"

#include "app/AppResources.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "geometry/CFontData.h"
#include "materials/CEnvironment.h"
#include "materials/CEnvironmentList.h"
#include "materials/CFinish.h"
#include "materials/CMaterial.h"
#include "materials/CMaterialCategoryList.h"
#include "platform/MessageBox.h"
#include "scene/C3DObjectSurfaces.h"
#include "scene/CAnimationSet.h"
#include "scene/CAnimationSetList.h"
#include "scene/CMaterialList.h"

#include <wx/fileconf.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

// Works out where the program is installed, derives the gallery folders from that, and fills the
// material, environment, model, animation and lighting libraries from what lies in them. Each
// direct subfolder of a gallery folder becomes a category, and the matching files below it,
// subfolders included, become its items. Materials are read while loading; the other galleries
// only record file paths. CreateGalleryFolders has to run before the loaders, because they take
// their root from the folder globals it sets. The Free methods empty the libraries, after which
// the loaders can fill them anew.
KTString InstallFolder;
KTString g_MaterialsFolder;
KTString g_ModelsFolder;
KTString g_DocumentsFolder;
KTString g_AnimationsFolder;
KTString g_EnvironmentsFolder;
KTString g_HelpFolder;
KTString g_TutorialsFolder;
KTString g_LightingFolder;

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kIdsAppTitle = 0xE000;

KTString Text(uint32_t id) {
    KTString text;
    text.LoadString(id);
    return text;
}

// The cached libraries: set by the loaders, cleared by the application object.
CMaterialCategoryList* g_materialLibrary = nullptr;
CEnvironmentCategoryList* g_environmentLibrary = nullptr;

// The names of a folder's entries in ascending byte order, with whether each is a folder and whether it
// is reached through a symbolic link. Nothing when the folder cannot be read.
struct FolderEntry {
    std::string name;
    bool isFolder;
    bool isLink;
};

std::vector<FolderEntry> ReadFolder(const std::string& folder) {
    std::vector<FolderEntry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return entries;
    for (const fs::directory_entry& entry : it) {
        std::error_code entryError;
        // is_symlink looks at the entry itself while is_directory follows a link, so a link to a
        // folder has both flags set. An entry whose status cannot be read gets false for them
        // instead of ending the listing.
        const bool isLink = entry.is_symlink(entryError);
        const bool isFolder = entry.is_directory(entryError);
        entries.push_back({entry.path().filename().string(), isFolder, isLink});
    }
    // Directory iteration has no defined order; sorting makes the lists repeatable. By bytes,
    // capitals come before small letters, so "Zinc" precedes "brass".
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

// An empty sub leaves a trailing slash, which still names the root folder: "/a" and "" give "/a/".
std::string Joined(const KTString& root, const KTString& sub) {
    return std::string(root.GetString()) + "/" + sub.GetString();
}

// Bytes outside A to Z stay as they are, so UTF-8 names survive and the result does not depend on
// the locale.
std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// One category of a gallery: a new list of class L, named after its folder.
template <class L> L* NewCategory(const KTString& name) {
    auto* category = new L(10);
    category->EnableUndo();
    category->SetDescription(name);
    return category;
}

// The categories of a gallery folder put into its library (a second one of the same name is dropped).
template <class L> void AddCategories(CNamedObjectList& library, const KTString& folder) {
    std::vector<KTString> folders;
    CKalvo3DApp::ListSubfolders(folder, KTString(), folders, false);
    for (const KTString& name : folders) {
        L* category = NewCategory<L>(name);
        // A null result means the library did not take the category, so it is still owned here and
        // has to be freed.
        if (library.InsertSorted(category) == nullptr)
            delete category;
    }
}

// Every file of each category listed as an item of class T, not read.
template <class T>
void ListCategoryItems(CNamedObjectList& library, const KTString& folder, uint32_t extensionId) {
    const KTString extension = Text(extensionId);
    for (KTPosition pos = library.GetHeadPosition(); pos;) {
        // GetNext moves pos on before the cast is tested, so skipping an entry cannot stall the
        // loop.
        auto* category = dynamic_cast<CNamedNamedObjectList*>(library.GetNext(pos));
        if (category == nullptr)
            continue;
        // The description doubles as the folder name, as NewCategory set it; the path is right
        // only while the two agree.
        const KTString categoryFolder = KTString(Joined(folder, category->GetDescription()).c_str());
        std::vector<KTString> files;
        // Subfolders are searched too and relative paths kept: "b/x.ext" below category "a"
        // becomes an item of "a" whose path ends in "a/b/x.ext".
        CKalvo3DApp::ListFiles(categoryFolder, KTString(), extension, files, true, false);
        for (const KTString& file : files) {
            T* item = new T;
            item->EnableUndo();
            // An item that refuses its path is not offered to the list at all. After either
            // refusal it is still owned here.
            if (!item->SetFilePath(KTString(Joined(categoryFolder, file).c_str())) ||
                category->GetList().InsertSorted(item) == nullptr)
                delete item;
        }
    }
}

// Frees every category of a library with its items; false when it holds none.
bool FreeLibrary(CNamedObjectList& library) {
    if (library.IsEmpty())
        return false;
    // Stays in scope until the function returns, so it spans the whole removal.
    KTUndoSuppressor suppress;
    library.RemoveAllAndFree(false);
    return true;
}

} // namespace

// The order matters: the gallery paths are built on the install folder, and the web-links file on
// the documents folder. Without a profile the three remembered folders become empty.
void CKalvo3DApp::CreateGalleryFolders() {
    // 1. The remembered folders.
    const wxString group = "/" + LoadStringText(5030) + "/";
    auto remembered = [&](uint32_t entry) {
        wxString value;
        if (m_profile != nullptr)
            m_profile->Read(group + LoadStringText(entry), &value, wxString());
        return KTString(value.utf8_str().data());
    };
    g_ExportFolder = remembered(5032);
    g_DocumentFolder = remembered(5033);
    g_ImportFolder = remembered(5036);
    // 2. The install folder: the program folder's parent.
    std::string program = GetProgramFolder().GetString();
    // Trailing slashes must go first, or the search below would stop at the last one and yield the
    // program folder itself. "/opt/app/bin/" becomes "/opt/app/bin", and cutting at its last slash
    // gives "/opt/app". The size test keeps a lone "/".
    while (program.size() > 1 && program.back() == '/')
        program.pop_back();
    const size_t slash = program.rfind('/');
    InstallFolder = slash == std::string::npos ? KTString() : KTString(program.substr(0, slash).c_str());
    auto folder = [](const char* name) { return InstallFolder + "/" + name; };
    g_MaterialsFolder = folder("Materials");
    g_ModelsFolder = folder("Models");
    g_DocumentsFolder = folder("Documents");
    g_AnimationsFolder = folder("Animations");
    g_EnvironmentsFolder = folder("Environments");
    g_HelpFolder = folder("Help");
    g_TutorialsFolder = folder("TUTORIALS");
    g_LightingFolder = folder("Lighting");
    // 4. A folder that cannot be made leaves its gallery empty.
    for (const KTString* path : {&g_MaterialsFolder, &g_ModelsFolder, &g_DocumentsFolder, &g_AnimationsFolder,
                                 &g_EnvironmentsFolder, &g_LightingFolder}) {
        // With an error code a failure does not throw, and a folder that already exists is no
        // error. Only the last level of the path is created, so the install folder itself must
        // exist. The help and tutorials folders are not in this list and are not created.
        std::error_code ec;
        if (!path->IsEmpty())
            fs::create_directory(path->GetString(), ec);
    }
    m_strWebLinksFile = g_DocumentsFolder + "/" + Text(5025);
}

// Uses the same group and entry text ids as the reading in CreateGalleryFolders, so the two must
// be changed together or a folder is no longer found at the next start.
void CKalvo3DApp::SaveRememberedFolders() {
    if (m_profile == nullptr)
        return;
    const wxString group = "/" + LoadStringText(5030) + "/";
    m_profile->Write(group + LoadStringText(5032), wxString::FromUTF8(g_ExportFolder.GetString()));
    m_profile->Write(group + LoadStringText(5033), wxString::FromUTF8(g_DocumentFolder.GetString()));
    m_profile->Write(group + LoadStringText(5036), wxString::FromUTF8(g_ImportFolder.GetString()));
}

// Loads the fonts when no list is held yet and hands out the kept pointer afterwards, so later
// calls do not repeat the message about an empty list.
CFontDataList* CKalvo3DApp::GetFontList() {
    if (m_pFontList == nullptr) {
        LoadInstalledFonts();
        m_pFontList = GetGlobalFontList();
        if (m_pFontList->IsEmpty())
            platform::ShowMessageBox(Text(3071).GetString(), Text(kIdsAppTitle).GetString(),
                                     platform::kMessageIconInformation);
    }
    return m_pFontList;
}

// Appends to the list without clearing it, each folder directly before its own subfolders: "a",
// "a/b", "c". The sub argument must be empty or end in a slash, since names are attached to it as
// they are. The result is true even when a folder cannot be read.
bool CKalvo3DApp::ListSubfolders(const KTString& root, const KTString& sub, std::vector<KTString>& list,
                                 bool recursive) {
    for (const FolderEntry& entry : ReadFolder(Joined(root, sub))) {
        if (!entry.isFolder)
            continue;
        const KTString relative = sub + entry.name.c_str();
        list.push_back(relative);
        // A linked folder is listed but never walked into, so that a loop of links ends.
        if (recursive && !entry.isLink)
            ListSubfolders(root, relative + "/", list, true);
    }
    return true;
}

// The extension is given without its dot and compared, ignoring ASCII case, with what follows the
// last dot: "Wood.old.TXT" matches "txt". "*" takes any name that has a dot; a name without one is
// not listed. Like ListSubfolders it appends, and returns true for an unreadable folder.
bool CKalvo3DApp::ListFiles(const KTString& root, const KTString& sub, const KTString& extension,
                            std::vector<KTString>& list, bool recursive, bool namesOnly) {
    const std::string wanted = LowerAscii(extension.GetString());
    for (const FolderEntry& entry : ReadFolder(Joined(root, sub))) {
        if (entry.isFolder && recursive) {
            // Linked folders are passed over, or a link pointing back up the tree would make the
            // recursion endless.
            if (!entry.isLink)
                ListFiles(root, sub + entry.name.c_str() + "/", extension, list, true, false);
            continue;
        }
        const size_t dot = entry.name.rfind('.');
        if (dot == std::string::npos)
            continue;
        if (wanted == "*" || wanted == LowerAscii(entry.name.substr(dot + 1)))
            list.push_back(namesOnly ? KTString(entry.name.c_str()) : sub + entry.name.c_str());
    }
    return true;
}

// Fills the material library if it is empty and provides a default material; true means that a
// default was set. The preview renderer is created even when the library is already filled and the
// result is false.
bool CKalvo3DApp::LoadMaterials() {
    CreateMaterialPreviewRenderer();
    if (g_materialLibrary != nullptr && !g_materialLibrary->IsEmpty())
        return false;
    // 3. and 4.
    g_materialLibrary = &GetMaterialLibrary();
    std::vector<KTString> folders;
    ListSubfolders(g_MaterialsFolder, KTString(), folders, false);
    for (const KTString& name : folders) {
        CMaterialList* category = NewCategory<CMaterialList>(name);
        // The category must be in the library before its files are read, because
        // LoadMaterialCategory looks it up there by name.
        if (g_materialLibrary->InsertSorted(category) == nullptr)
            delete category;
        else
            LoadMaterialCategory(name);
    }
    // 5. The default material, when a gallery has it.
    const KTString defaultName = Text(2340);
    if (CMaterial* found = g_materialLibrary->FindMaterial(defaultName.GetString())) {
        // A failed read is not fatal: the exception is released and the material still becomes the
        // default.
        try {
            found->EnsureLoaded();
        } catch (KTException* e) {
            e->Delete();
        }
        SetDefaultMaterial(found);
        return true;
    }
    // 6. Otherwise it is made, not written to disk.
    const KTString categoryName = Text(2341);
    CMaterialList* category = nullptr;
    // A gallery folder may already have supplied a category of this name, so it is looked up
    // before a new one is made.
    if (KTPosition pos = g_materialLibrary->FindByName(categoryName.GetString(), false))
        category = dynamic_cast<CMaterialList*>(g_materialLibrary->GetObjectAt(pos));
    if (category == nullptr) {
        category = NewCategory<CMaterialList>(categoryName);
        if (g_materialLibrary->InsertSorted(category) == nullptr) {
            delete category;
            platform::ShowMessageBox(Text(3027).GetString(), Text(kIdsAppTitle).GetString(),
                                     platform::kMessageIconError);
            return false;
        }
    }
    auto* material = new CMaterial;
    material->EnableUndo();
    material->SetDescription(defaultName);
    material->SetName(defaultName);
    // The changes go into a copy of the new material's finish, so whatever is not set below keeps
    // its initial value until SetFinish hands the whole back.
    CFinish finish = material->finish;
    finish.ambient = CRGBColor(0.5f, 0.5f, 0.5f);
    finish.diffuse = 1.0f;
    finish.phong = 0.86f;
    finish.phongSize = 15.0f;
    finish.reflection = CRGBColor(0.0f, 0.0f, 0.0f);
    CColorMap colorMap;
    colorMap.baseColor = CColor(0.5f, 0.5f, 0.57f, 0.0f, 0.0f);
    finish.SetColorMap(colorMap);
    material->SetFinish(finish, nullptr);
    material->RenderMissingKeyPreviews();
    if (category->GetList().InsertSorted(material) == nullptr) {
        delete material;
        platform::ShowMessageBox(Text(3027).GetString(), Text(kIdsAppTitle).GetString(),
                                 platform::kMessageIconError);
        return false;
    }
    // Set only once the list has accepted the material, so that a refused and deleted one cannot
    // become the default.
    SetDefaultMaterial(material);
    return true;
}

// Reads the files at once, where ListCategoryItems merely records paths. Null is returned when no
// library is cached, the name is unknown or the category already holds items, so a second call
// cannot list the files twice.
CMaterialList* CKalvo3DApp::LoadMaterialCategory(const KTString& name) {
    if (g_materialLibrary == nullptr)
        return nullptr;
    KTPosition pos = g_materialLibrary->FindByName(name.GetString(), false);
    auto* category = pos ? dynamic_cast<CMaterialList*>(g_materialLibrary->GetObjectAt(pos)) : nullptr;
    if (category == nullptr || !category->GetList().IsEmpty())
        return nullptr;
    const KTString folder = KTString(Joined(g_MaterialsFolder, category->GetDescription()).c_str());
    std::vector<KTString> files;
    ListFiles(folder, KTString(), Text(4102), files, true, false);
    // 3. An item that cannot be read stays listed, unread.
    for (const KTString& file : files) {
        auto* material = new CMaterial;
        material->EnableUndo();
        if (!material->SetFilePath(KTString(Joined(folder, file).c_str()))) {
            delete material;
            continue;
        }
        try {
            material->EnsureLoaded();
        } catch (KTException* e) {
            e->Delete();
        }
        // Tested after the read attempt: a material whose path is not flagged valid by then is
        // dropped, as is one the list refuses.
        if (!(material->GetFileFlags() & CNamedObject::kFilePathValid) ||
            category->GetList().InsertSorted(material) == nullptr)
            delete material;
    }
    return category;
}

bool CKalvo3DApp::LoadEnvironments() {
    CreateEnvironmentPreviewRenderer();
    // The library fetched here may already hold entries, which is why emptiness is tested again
    // afterwards.
    if (g_environmentLibrary == nullptr || g_environmentLibrary->IsEmpty())
        g_environmentLibrary = &GetEnvironmentLibrary();
    if (!g_environmentLibrary->IsEmpty())
        return false;
    AddCategories<CEnvironmentList>(*g_environmentLibrary, g_EnvironmentsFolder);
    ListCategoryItems<CEnvironment>(*g_environmentLibrary, g_EnvironmentsFolder, 4103);
    return true;
}

// Categories have to come first, since ListCategoryItems walks those already in the library. A
// library that holds anything is left alone, and false reports that nothing was loaded.
bool CKalvo3DApp::LoadModelSets() {
    KTModelSet::CreatePreviewRenderer();
    CAnimationSetCategoryList& library = ModelSetGallery();
    if (!library.IsEmpty())
        return false;
    AddCategories<CAnimationSetList>(library, g_ModelsFolder);
    ListCategoryItems<KTModelSet>(library, g_ModelsFolder, 4107);
    return true;
}

bool CKalvo3DApp::LoadAnimations() {
    CTransformAnimationSet::CreatePreviewRenderers();
    CAnimationSetCategoryList& library = AnimationGallery();
    if (!library.IsEmpty())
        return false;
    AddCategories<CAnimationSetList>(library, g_AnimationsFolder);
    // The model, animation and lighting galleries share one category class; the item class and the
    // extension's text id are what differ.
    ListCategoryItems<CTransformAnimationSet>(library, g_AnimationsFolder, 4104);
    return true;
}

bool CKalvo3DApp::LoadLightingSets() {
    CLightingSet::CreatePreviewRenderer();
    CAnimationSetCategoryList& library = LightingSetGallery();
    if (!library.IsEmpty())
        return false;
    AddCategories<CAnimationSetList>(library, g_LightingFolder);
    ListCategoryItems<CLightingSet>(library, g_LightingFolder, 4106);
    return true;
}

bool CKalvo3DApp::FreeMaterials() {
    FreeMaterialPreviewRenderer();
    if (g_materialLibrary == nullptr)
        return false;
    // The default may be one of the library's own materials, so it is let go before the items are
    // freed.
    SetDefaultMaterial(nullptr);
    // The result is ignored on purpose of the return value: an empty library also counts as freed
    // here, unlike in the other Free methods.
    FreeLibrary(*g_materialLibrary);
    g_materialLibrary = nullptr;
    return true;
}

bool CKalvo3DApp::FreeEnvironments() {
    FreeEnvironmentPreviewRenderer();
    // The null test must come first, because the pointer is unset until LoadEnvironments has run.
    const bool freed = g_environmentLibrary != nullptr && FreeLibrary(*g_environmentLibrary);
    g_environmentLibrary = nullptr;
    return freed;
}

// Only the contents go; the library object remains, so LoadModelSets finds it empty and can fill
// it again.
bool CKalvo3DApp::FreeModelSets() {
    KTModelSet::FreePreviewRenderer();
    return FreeLibrary(ModelSetGallery());
}

bool CKalvo3DApp::FreeAnimations() {
    CTransformAnimationSet::FreePreviewRenderers();
    return FreeLibrary(AnimationGallery());
}

bool CKalvo3DApp::FreeLightingSets() {
    CLightingSet::FreePreviewRenderer();
    return FreeLibrary(LightingSetGallery());
}

// Forgets the two pointers without freeing anything. FreeMaterials and FreeEnvironments go by
// these pointers, so they must run earlier if the contents are to be freed.
void CKalvo3DApp::ClearLibraryCache() {
    g_materialLibrary = nullptr;
    g_environmentLibrary = nullptr;
}
