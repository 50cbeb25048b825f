#pragma once
// Resource modules: string tables and named resources looked up by identifier. A module is either
// a shared library that exports a resource table (the resource library libKalvo3DRes.so) or a
// table held in memory (the program's own built-in texts).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// One string of a table; tables are sorted by id, ids unique. Texts are UTF-8.
struct ResourceString {
    uint32_t id;
    const char* text;
};

// One named resource (a dialog template, an image, ...). Names are compared as they stand.
struct NamedResource {
    const char* type;
    const char* name;
    const void* data;
    size_t size;
};

// What a resource library exports under kResourceTableSymbol.
struct ResourceTable {
    uint32_t version; // kResourceTableVersion
    uint32_t stringCount;
    const ResourceString* strings;
    uint32_t namedCount;
    const NamedResource* named;
};

inline constexpr uint32_t kResourceTableVersion = 1;
inline constexpr char kResourceTableSymbol[] = "KalvoResourceTable";
inline constexpr char kResourceLibraryName[] = "libKalvo3DRes.so";

class ResourceModule {
public:
    // Over tables owned by the caller that outlive the module.
    ResourceModule(std::string name, std::span<const ResourceString> strings,
                   std::span<const NamedResource> named = {});
    ~ResourceModule();
    ResourceModule(const ResourceModule&) = delete;
    ResourceModule& operator=(const ResourceModule&) = delete;

    // Opens a resource library with dlopen and checks its table. Null with *error set on failure.
    static std::unique_ptr<ResourceModule> Load(const std::filesystem::path& file,
                                                std::string* error = nullptr);

    const std::string& Name() const { return m_name; }

    // String tables are kept in blocks of 16 ids: true when the table holds any id of id's block.
    bool HoldsStringBlock(uint32_t id) const;
    // The text of id, or null when the table has none.
    const char* FindString(uint32_t id) const;
    // The named resource of that name and type, or null.
    const NamedResource* FindResource(std::string_view name, std::string_view type) const;

    std::span<const ResourceString> Strings() const { return m_strings; }

private:
    std::string m_name;
    std::span<const ResourceString> m_strings;
    std::span<const NamedResource> m_named;
    void* m_library = nullptr;
};

// The resource library beside the program, opened on first call and kept for the life of the
// process. Null (with *error set) when it is missing or unusable.
ResourceModule* ResourceLibrary(std::string* error = nullptr);

} // namespace platform
