#pragma once
// TReader runs one reader over one stream into a scene; TPlugRead runs a plug-in's registered reader.

#include "import/framework/TStream.h"
#include "import/framework/e3_types.h"

#include <cstdint>

class TSCENE3D;
struct TFileType;

class TReader {
public:
    // Keeps the stream and reads its size.
    explicit TReader(TStream* stream);
    virtual ~TReader() = default;
    TReader(const TReader&) = delete;
    TReader& operator=(const TReader&) = delete;

    // 0 in the base.
    virtual int32_t Read();

    float ReadFloat();
    uint8_t ReadByte();
    VECTOR3D ReadVector();

    int64_t fileSize = 0;
    int32_t typeId = 0;
    int32_t ok = 0;
    TStream* stream = nullptr;
    TSCENE3D* scene = nullptr;
};

class TPlugRead : public TReader {
public:
    // ok when the entry has a reader.
    TPlugRead(TStream* stream, TFileType* entry);

    // Calls the entry's reader with command 1 over a non-owning wrapper of the stream; a scene
    // without a description takes the entry's. Answers the reader's answer (1 when it cannot run).
    int32_t Read() override;

    TFileType* fileType = nullptr;
};

// Mode bits of ReadSceneFile.
constexpr int32_t kReadProbe = 0x1;
constexpr int32_t kReadNoProcessing = 0x4;

// Reads the stream into *scene, creating the scene when *scene is null. 0 on success; 1 when nothing
// could be read or the read left neither objects nor lights (a scene created here is then deleted).
int32_t ReadSceneFile(TStream* stream, int32_t typeId, TSCENE3D** scene, int32_t mode);
// 0 idle, 1 preparing, 2 reading, 3 post-processing.
int32_t LoadingPhase();
// The stream being read, null outside a read.
TStream* CurrentReadStream();
// The name of the file being read, empty outside a read.
const char* CurrentReadFileName();
// The framework-wide path text (scene code 8): at most 255 characters, emptied before each read.
const char* ReaderPathText();
void SetReaderPathText(const char* text);
