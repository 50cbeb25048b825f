/*
 * Looks up strings by binary search and named resources by a linear scan, in tables the module
 * views without copying. Load opens a shared library, checks its exported table and hands the
 * library handle to the module, whose destructor closes it. Pointers found in a loaded module must
 * therefore not be used after it is gone. ResourceLibrary runs Load once and keeps the module or
 * the error text.
 */
#include "platform/ResourceModule.h"

#include "platform/ProgramFolder.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace platform {

ResourceModule::ResourceModule(std::string name, std::span<const ResourceString> strings,
                               std::span<const NamedResource> named)
    : m_name(std::move(name)), m_strings(strings), m_named(named) {}

ResourceModule::~ResourceModule() {
    if (m_library)
        dlclose(m_library);
}

std::unique_ptr<ResourceModule> ResourceModule::Load(const std::filesystem::path& file, std::string* error) {
    auto fail = [&](std::string why) {
        if (error)
            *error = file.string() + ": " + why;
        return nullptr;
    };
    // RTLD_NOW makes an unresolved symbol fail here rather than at a later call.
    void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        return fail(why ? why : "cannot be opened");
    }
    using TableFn = const ResourceTable* (*)();
    auto fn = reinterpret_cast<TableFn>(dlsym(lib, kResourceTableSymbol));
    const ResourceTable* table = fn ? fn() : nullptr;
    // A count of zero may come with a null pointer; any other count needs a table.
    if (!table || table->version != kResourceTableVersion || (table->stringCount && !table->strings) ||
        (table->namedCount && !table->named)) {
        dlclose(lib);
        return fail("not a resource library of this version");
    }
    std::span<const ResourceString> strings(table->strings, table->stringCount);
    for (size_t i = 0; i < strings.size(); ++i) {
        // Both string lookups rely on strictly rising ids, and the constructor does not check
        // them. Ids 3, 5, 5 fail at the third entry.
        if (!strings[i].text || (i > 0 && strings[i - 1].id >= strings[i].id)) {
            dlclose(lib);
            return fail("string table not sorted by unique id");
        }
    }
    auto module = std::make_unique<ResourceModule>(
        file.filename().string(), strings, std::span<const NamedResource>(table->named, table->namedCount));
    // From here the destructor closes the library; the failure paths above close it themselves.
    module->m_library = lib;
    return module;
}

bool ResourceModule::HoldsStringBlock(uint32_t id) const {
    // For id 37 the block starts at 32. If the first id found from there is 40, both shift to 2
    // and the block is held; 48 shifts to 3 and it is not.
    const uint32_t first = id & ~uint32_t(15);
    auto it = std::lower_bound(m_strings.begin(), m_strings.end(), first,
                               [](const ResourceString& s, uint32_t v) { return s.id < v; });
    return it != m_strings.end() && (it->id >> 4) == (id >> 4);
}

const char* ResourceModule::FindString(uint32_t id) const {
    auto it = std::lower_bound(m_strings.begin(), m_strings.end(), id,
                               [](const ResourceString& s, uint32_t v) { return s.id < v; });
    return it != m_strings.end() && it->id == id ? it->text : nullptr;
}

const NamedResource* ResourceModule::FindResource(std::string_view name, std::string_view type) const {
    // This table needs no order: the first match wins, and entries with a null name or type are
    // skipped.
    for (const NamedResource& r : m_named) {
        if (r.name && r.type && name == r.name && type == r.type)
            return &r;
    }
    return nullptr;
}

ResourceModule* ResourceLibrary(std::string* error) {
    static std::once_flag once;
    static std::unique_ptr<ResourceModule> library;
    static std::string loadError;
    // A failed load is not tried again, and a folder set after the first call has no effect on it.
    std::call_once(
        once, [] { library = ResourceModule::Load(ProgramFolder() / kResourceLibraryName, &loadError); });
    if (!library && error)
        *error = loadError;
    return library.get();
}

} // namespace platform
