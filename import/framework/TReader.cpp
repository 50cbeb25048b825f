/*
 * Drives one load of a scene from a stream. ReadSceneFile settles the file type, makes a scene if
 * the caller passed none, and lets a TPlugRead hand the stream to the registered plug-in reader.
 * It then drops a new scene that stayed empty, or runs post-processing and the notices. The phase,
 * current stream, file name and path text are kept in file-wide variables, so they describe one
 * read at a time and each exit puts the phase back to 0.
 */
#include "import/framework/TReader.h"

#include "import/framework/E3Services.h"
#include "import/framework/FrameworkUtil.h"
#include "import/framework/TFileType.h"
#include "import/framework/TSCENE3D.h"

#include <new>

#include <cstring>

TReader::TReader(TStream* from) : stream(from) {
    if (stream)
        fileSize = stream->Size();
}

int32_t TReader::Read() {
    return 0;
}

float TReader::ReadFloat() {
    // The four bytes are taken as the bit pattern of a float, so 0x3F800000 gives 1.0. A null
    // stream gives 0.0.
    uint32_t bits = stream ? stream->ReadDword() : 0;
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

uint8_t TReader::ReadByte() {
    uint8_t value = 0;
    if (stream)
        stream->ReadByte(value);
    return value;
}

VECTOR3D TReader::ReadVector() {
    VECTOR3D v;
    v.x = ReadFloat();
    v.y = ReadFloat();
    v.z = ReadFloat();
    return v;
}

TPlugRead::TPlugRead(TStream* from, TFileType* entry) : TReader(from), fileType(entry) {
    ok = entry && entry->reader ? 1 : 0;
}

namespace {

int32_t g_phase = 0;
TStream* g_currentStream = nullptr;
char g_fileName[4096] = "";
char g_pathText[256] = "";

void CopyLimited(char* to, size_t size, const char* from) {
    size_t n = from ? std::strlen(from) : 0;
    // Longer text is cut to leave room for the terminator: 300 characters into the 256-byte path
    // buffer keep 255, and to[255] becomes 0. A null text gives an empty string.
    if (n >= size)
        n = size - 1;
    if (n)
        std::memcpy(to, from, n);
    to[n] = 0;
}

} // namespace

const char* CurrentReadFileName() {
    return g_fileName;
}

const char* ReaderPathText() {
    return g_pathText;
}

void SetReaderPathText(const char* text) {
    CopyLimited(g_pathText, sizeof g_pathText, text);
}

int32_t LoadingPhase() {
    return g_phase;
}

TStream* CurrentReadStream() {
    return g_currentStream;
}

int32_t TPlugRead::Read() {
    if (!ok || !stream || !scene)
        return 1;
    E3_STREAM wrapper(stream, false);
    scene->fileType = fileType;
    int32_t answer = fileType->reader(&wrapper, scene, fileType->readerData, 1);
    if (!scene->description && fileType->description) {
        scene->description = CopyText(fileType->description);
        scene->options |= 0x200000u;
    }
    return answer;
}

int32_t ReadSceneFile(TStream* stream, int32_t typeId, TSCENE3D** sceneInOut, int32_t mode) {
    if (!stream || !sceneInOut)
        return 1;
    int64_t start = stream->Tell();
    if (mode & kReadProbe) {
        int32_t probed = ProbeContent(*stream, 0);
        if (probed)
            typeId = probed;
    }
    // Probing may have moved the position, and the reader must begin where the caller left the
    // stream, which need not be offset 0.
    stream->Seek(start, 0);
    g_phase = 1;
    g_pathText[0] = 0;
    TSCENE3D* scene = *sceneInOut;
    bool given = scene != nullptr;
    TFileType* entry = FindTypeById(typeId);
    if (entry && !(entry->flags & kFileTypeBuiltIn)) {
        TPlugRead reader(stream, entry);
        if (!reader.ok) {
            g_phase = 0;
            return 1;
        }
        if (!scene) {
            scene = new (std::nothrow) TSCENE3D;
            if (!scene) {
                g_phase = 0;
                return 1;
            }
            *sceneInOut = scene;
            scene->sourceName = CopyText(stream->GetName());
        }
        scene->options &= ~0x100000u;
        reader.typeId = typeId;
        reader.scene = scene;
        stream->readMode = 1;
        g_currentStream = stream;
        g_phase = 2;
        CopyLimited(g_fileName, sizeof g_fileName, stream->GetName());
        reader.Read();
        g_phase = 0;
        g_currentStream = nullptr;
        g_fileName[0] = 0;
        scene = reader.scene;
        *sceneInOut = scene;
    }
    // Reached with no scene when the type is unknown or built in, as the branch above creates one
    // just for plug-in types.
    if (!scene) {
        g_phase = 0;
        return 1;
    }
    // Only a scene created here is judged by its content. One the caller passed in is kept even
    // when it holds nothing, and goes on to post-processing.
    if (scene->objects->count > 0 || scene->lights->count > 0) {
        if (!given) {
            scene->typeId = typeId;
            if (!scene->fileType)
                scene->fileType = entry;
        }
    } else if (!given) {
        delete scene;
        *sceneInOut = nullptr;
        g_phase = 0;
        return 1;
    }
    if (!(mode & kReadNoProcessing)) {
        g_phase = 3;
        NotifyPlugins(kE3NoticePostProcess, reinterpret_cast<intptr_t>(scene), given ? 1 : 0);
        scene->FinishLoad();
        if (!given)
            scene->ApplyLightingScheme(scene->settings->lightingScheme);
    }
    g_phase = 0;
    if ((mode & kReadNoProcessing) || given)
        return 0;
    NotifyPlugins(kE3NoticeLoadFinished, reinterpret_cast<intptr_t>(scene), 0);
    // Code 2 is sent only if the callback answered code 3 with a nonzero value.
    if (scene->notify && scene->notify(scene, 3, 0, 0, nullptr))
        scene->notify(scene, 2, 0, 0, nullptr);
    return 0;
}
