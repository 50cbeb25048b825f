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

    TFileType* fileType = nullptr;
};
