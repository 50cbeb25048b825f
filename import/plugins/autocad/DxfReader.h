#pragma once
// Readers of ASCII DXF (TDXF) and binary DXF (TDXB) drawings into the AutoCAD drawing model: both walk
// the file group by group through its sections, tables, blocks, entities and objects; they differ only
// in how one group is read.

#include "import/plugins/autocad/AutocadModel.h"

#include <cstdint>

// Set to stop a read between groups; nothing in the program sets it.
extern volatile bool g_autocadCancel;

class TDXF : public TAUTOCAD {
public:
    static constexpr int32_t kBufferSize = 32768;
    static constexpr int32_t kMaxValue = 512;

    TDXF(e3_STREAM* stream, e3_SCENE* scene) : TAUTOCAD(stream, scene) {}

    int32_t GetKind() override { return 2; }
    // Reads the next group into groupCode and its value; 0 at the end of data or on an error.
    virtual int32_t ReadGroup();
    virtual float GetReal();
    virtual int32_t GetInt();
    virtual uint32_t GetHex();
    // A copy of the value in the model memory; null for an empty value.
    virtual char* GetString();
    virtual int32_t CheckHeader() { return 1; }
    int32_t Report(const char* text) override;

    // Reads and converts the whole file; the walk's result (1 read to its end, 0 otherwise).
    int32_t ReadDxf();

    int32_t GetByte(uint8_t& byte);
    int32_t ReadLine();

    uint8_t readBuffer[kBufferSize];
    int32_t filled = 0;
    int32_t readIndex = 0;
    int64_t blockStart = 0;
    uint8_t dataAvailable = 1;
    char value[kMaxValue + 1] = {};
    char lastTerminator = 0;
    int32_t lineNumber = 0;
    int32_t groupCode = 0;

protected:
    // The value matches the keyword: leading blanks and tabs skipped, case ignored.
    bool Is(const char* keyword) const;
    bool Fill();

    int32_t WalkFile();
    int32_t WalkSection();
    int32_t ReadHeader();
    int32_t ReadTables();
    int32_t ReadClasses();
    int32_t ReadBlocks();
    int32_t ReadObjects();
    int32_t WalkEntities(ACADBLOCK* block, bool blockHeader);
    // Reads groups up to the next code-0 group.
    int32_t SkipToNextEntity();
    // The groups every entity honours for codes it does not claim.
    void CommonGroup(ACADHEADER& record);
    // Reads an entity's groups up to the next code-0 group: each through the handler, and those it
    // does not claim (answers false for) as common groups. 0 when a group could not be read.
    template <class Handler> int32_t EntityGroups(ACADHEADER& record, Handler handler) {
        for (;;) {
            if (!ReadGroup())
                return 0;
            if (groupCode == 0)
                return 1;
            if (!handler())
                CommonGroup(record);
        }
    }

    int32_t ReadLineEntity(ACADBLOCK* block);
    int32_t ReadArc(ACADBLOCK* block);
    int32_t ReadCircle(ACADBLOCK* block);
    int32_t ReadFace(ACADBLOCK* block);
    int32_t ReadSolid(ACADBLOCK* block);
    int32_t ReadEllipse(ACADBLOCK* block);
    int32_t ReadInsert(ACADBLOCK* block);
    int32_t ReadLwPolyline(ACADBLOCK* block);
    int32_t ReadText(ACADBLOCK* block);
    int32_t ReadMtext(ACADBLOCK* block);
    int32_t ReadMline(ACADBLOCK* block);
    int32_t ReadImage(ACADBLOCK* block);
    int32_t ReadImageDef();
    int32_t ReadPolyline(ACADBLOCK* block);
    void ResolveLinks();
    void SetPoint(ACADPT3& p, int32_t base);
};

class TDXB : public TDXF {
public:
    TDXB(e3_STREAM* stream, e3_SCENE* scene) : TDXF(stream, scene) {}

    int32_t GetKind() override { return 3; }
    int32_t ReadGroup() override;
    float GetReal() override { return realValue; }
    int32_t GetInt() override { return intValue; }
    // Handles are string groups in binary files: their hexadecimal value, else the integer value.
    uint32_t GetHex() override;
    int32_t CheckHeader() override;
    int32_t Report(const char* text) override;

    float realValue = 0.0f;
    int32_t intValue = 0;
    int32_t previousCode = 0;
    bool stringValue = false;

private:
    int32_t ReadBytes(uint8_t* out, int32_t count);
};
