#include "import/framework/TReader.h"

#include "import/framework/TFileType.h"

#include <cstring>

TReader::TReader(TStream* from) : stream(from) {
    if (stream)
        fileSize = stream->Size();
}

int32_t TReader::Read() {
    return 0;
}

float TReader::ReadFloat() {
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
