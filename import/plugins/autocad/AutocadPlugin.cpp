/*
 * Connects the AutoCAD readers to the framework, which calls one entry function with a command
 * code. Registration stores the services pointer and offers three file types with their reader
 * functions; identification looks at the first bytes of a stream and answers with one of the ids
 * received at registration. Reading makes a reader object on the heap, runs it and deletes it, and
 * does not start while no services are set.
 */
#include "import/plugins/autocad/AutocadPlugin.h"

#include "import/plugins/autocad/AutocadModel.h"
#include "import/plugins/autocad/DwgReader.h"
#include "import/plugins/autocad/DxfReader.h"

#include <cstring>
#include <new>

namespace {

// Indexed like kTypes: 0 DWG, 1 DXF, 2 binary DXF. The two orders must stay the same, because
// Identify picks its ids by number.
int32_t g_typeIds[3] = {0, 0, 0};

struct TypeEntry {
    const char* extension;
    const char* description;
    int32_t flags;
    E3_READER reader;
};

const TypeEntry kTypes[3] = {
    {"dwg", "AutoCAD drawing", 0x1019, ReadDwgFile},
    {"dxf", "AutoCAD DXF", 0x3029, ReadDxfFile},
    {"dxb", "AutoCAD Binary DXF", 0x1009, ReadDxbFile},
};

// Compares exactly n characters and does not stop at a terminator, so both buffers must hold n
// readable bytes.
bool EqualNoCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = char(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

intptr_t Identify(e3_STREAM* stream) {
    if (!stream)
        return 0;
    char head[19] = {};
    int32_t n = stream->Read(head, 18);
    // A short read ends the text where its data ends; a count below 0 or above 18 empties it.
    head[n > 0 && n <= 18 ? n : 0] = 0;
    if (EqualNoCase(head, "AutoCAD Binary DXF", 18))
        return g_typeIds[2];
    if (std::memcmp(head, "AC10", 4) == 0)
        return g_typeIds[0];
    // A text DXF matches neither signature, so it gets 0 like an unknown stream.
    return 0;
}

} // namespace

int32_t AutocadTypeId(int32_t which) {
    return which >= 0 && which < 3 ? g_typeIds[which] : 0;
}

intptr_t AutocadPluginEntry(int32_t command, intptr_t argument, intptr_t) {
    switch (command) {
    case kE3Register: {
        auto* services = reinterpret_cast<e3_API*>(argument);
        SetAutocadServices(services);
        for (int i = 0; i < 3; ++i) {
            E3_REGISTRATION record;
            record.size = int32_t(sizeof(E3_REGISTRATION));
            record.flags = kTypes[i].flags;
            record.extension = kTypes[i].extension;
            record.description = kTypes[i].description;
            record.group = 0;
            record.typeId = 0;
            record.reader = kTypes[i].reader;
            record.readerData = 0;
            g_typeIds[i] = services ? services->RegisterFileType(&record) : 0;
        }
        return 1;
    }
    case kE3Version:
        return 112;
    case kE3VersionText:
        // Copies seven characters and the terminator, so the caller's buffer needs at least 8
        // bytes.
        if (argument)
            std::memcpy(reinterpret_cast<char*>(argument), "1.40.10", 8);
        return 1;
    case kE3NameText:
        if (argument) {
            e3_API* services = AutocadServices();
            const char* name = services ? services->GetMessageText(0, 1) : nullptr;
            char* out = reinterpret_cast<char*>(argument);
            if (name)
                std::strcpy(out, name);
            else
                out[0] = 0;
        }
        return 1;
    case kE3Identify:
        return Identify(reinterpret_cast<e3_STREAM*>(argument));
    // The reader entries test the services pointer, so a read after this returns 0.
    case kE3Remove:
        // The framework stops: its service object goes away.
        SetAutocadServices(nullptr);
        return 0;
    default:
        return 0;
    }
}

int32_t ReadDwgFile(e3_STREAM* stream, e3_SCENE* scene, intptr_t, int32_t command) {
    if (command != 1 || !stream || !scene || !AutocadServices())
        return 0;
    auto* reader = new (std::nothrow) TDWG(stream, scene);
    if (!reader)
        return 0;
    // Entities are placed only after the drawing was read, and converted only after they were
    // placed. A conversion that went past its budget turns the success into 0.
    int32_t result = reader->ReadDrawing() && reader->PlaceEntities() ? 1 : 0;
    if (result) {
        reader->ConvertByLayer();
        if (reader->Refused())
            result = 0;
    }
    delete reader;
    return result;
}

namespace {

template <class Reader> int32_t ReadDrawing(e3_STREAM* stream, e3_SCENE* scene, bool binary) {
    if (!stream || !scene || !AutocadServices())
        return 0;
    // Reading starts at the beginning, wherever an earlier read left the stream.
    stream->Seek(0, 0);
    auto* reader = new (std::nothrow) Reader(stream, scene);
    if (!reader)
        return 0;
    if (binary)
        scene->SetProperty(3, 2);
    int32_t result = reader->ReadDxf();
    delete reader;
    return result;
}

} // namespace

int32_t ReadDxfFile(e3_STREAM* stream, e3_SCENE* scene, intptr_t, int32_t command) {
    return command == 1 ? ReadDrawing<TDXF>(stream, scene, false) : 0;
}

int32_t ReadDxbFile(e3_STREAM* stream, e3_SCENE* scene, intptr_t, int32_t command) {
    return command == 1 ? ReadDrawing<TDXB>(stream, scene, true) : 0;
}
