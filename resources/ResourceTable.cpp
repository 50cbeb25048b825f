// The table of the resource library.
//
// Format. Texts live in resources/strings/<subsystem>.inc, one file per subsystem, each line
// `KT_STRING(id, "text")` with the text written as a C++ string literal in UTF-8 (escapes \n, \t,
// \", \\; adjacent literals join, so a long text may span lines); `//` comments are allowed. Ids are
// the numeric string ids the code loads; the library keeps them in blocks of 16 (id / 16), and a
// lookup takes the first registered module that holds any id of the block. Named resources (dialog
// templates, menus, small text assets) live in resources/named/<subsystem>.inc as
// `KT_RESOURCE("TYPE", "NAME", "content")`; PNG images are resources/images/<NAME>.png, embedded
// by the build as type "PNG". Every file of both folders is compiled in; add your own
// file rather than editing another subsystem's. Ids must be unique across all files: a duplicate
// stops the build at the static_assert below, which names the first duplicated id.

#include "platform/ResourceModule.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace {

#define KT_STRING(id, text) platform::ResourceString{uint32_t(id), text},
constexpr platform::ResourceString kListed[] = {
#include "ResourceStrings.inc"
    platform::ResourceString{0, nullptr}, // end marker
};
#undef KT_STRING

#include "ResourceImages.inc"

#define KT_RESOURCE(type, name, content) platform::NamedResource{type, name, content, sizeof(content) - 1},
#define KT_BINARY_RESOURCE(type, name, bytes) platform::NamedResource{type, name, bytes, sizeof(bytes)},
constexpr platform::NamedResource kNamedListed[] = {
#include "ResourceNamed.inc"
#include "ResourceImageEntries.inc"
    platform::NamedResource{nullptr, nullptr, nullptr, 0}, // end marker
};
#undef KT_RESOURCE
#undef KT_BINARY_RESOURCE

constexpr size_t kStringCount = std::size(kListed) - 1;
constexpr size_t kNamedCount = std::size(kNamedListed) - 1;

constexpr std::array<platform::ResourceString, kStringCount> SortedStrings() {
    std::array<platform::ResourceString, kStringCount> sorted{};
    for (size_t i = 0; i < kStringCount; ++i)
        sorted[i] = kListed[i];
    std::sort(
        sorted.begin(), sorted.end(),
        [](const platform::ResourceString& a, const platform::ResourceString& b) { return a.id < b.id; });
    return sorted;
}

constexpr auto kStrings = SortedStrings();

constexpr int64_t FirstDuplicateId() {
    for (size_t i = 1; i < kStringCount; ++i) {
        if (kStrings[i].id == kStrings[i - 1].id)
            return kStrings[i].id;
    }
    return -1;
}
static_assert(FirstDuplicateId() == -1, "a string id is defined twice in resources/strings");

constexpr std::array<platform::NamedResource, kNamedCount> Named() {
    std::array<platform::NamedResource, kNamedCount> named{};
    for (size_t i = 0; i < kNamedCount; ++i)
        named[i] = kNamedListed[i];
    return named;
}
constexpr auto kNamed = Named();

constexpr platform::ResourceTable kTable = {
    platform::kResourceTableVersion, uint32_t(kStringCount), kStrings.data(),
    uint32_t(kNamedCount),           kNamed.data(),
};

} // namespace

extern "C" __attribute__((visibility("default"))) const platform::ResourceTable* KalvoResourceTable() {
    return &kTable;
}
