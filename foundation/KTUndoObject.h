#pragma once
// Undo objects and undo records. A KTUndoObject records the old value of each property it changes as a
// KTUndoData record on the undo manager's stacks, tagged with its own change code; on undo and redo the
// manager hands the record back to the object. Undo objects are reference-counted: every record and
// every undoable container that holds the object keeps a reference.

#include "foundation/KTChangeObject.h"
#include "foundation/KTString.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class KTArchive;
class KTUndoObject;
class KTUndoRecordList;

// Payload types of an undo record.
enum KTUndoPayloadType : int {
    KT_UNDO_NONE = 0,
    KT_UNDO_CHAR = 1,
    KT_UNDO_BYTE = 2,
    KT_UNDO_BOOL = 3,
    KT_UNDO_DOUBLE = 4,
    KT_UNDO_DOUBLES = 5,
    KT_UNDO_INT = 6,
    KT_UNDO_INTS = 7,
    KT_UNDO_FLOAT = 8,
    KT_UNDO_FLOATS = 9,
    KT_UNDO_SHORT = 10,
    KT_UNDO_UINT = 11,
    KT_UNDO_INTS2 = 12,
    KT_UNDO_INT_PAIR = 13,
    KT_UNDO_INT_QUAD = 14,
    KT_UNDO_INT_PAIR2 = 15,
    KT_UNDO_POINTER = 16,
    KT_UNDO_STRING = 17,
    KT_UNDO_BYTES_HEAP = 18,
    KT_UNDO_BYTES = 19,
    KT_UNDO_OBJECT = 20,
};

// One undo record.
class KTUndoData {
public:
    static constexpr size_t kPayloadSize = 32;

    KTUndoData();
    KTUndoData(const KTUndoData&) = delete;
    KTUndoData& operator=(const KTUndoData&) = delete;
    virtual ~KTUndoData();

    // Target null, change code, type and flags 0, description emptied; the payload is left as it is.
    void Clear();
    // Copies target, payload, change code, type, description and flags (no references are taken and
    // owned payloads are not duplicated).
    void CopyFrom(const KTUndoData& other);

    KTUndoObject* GetTarget() const { return m_target; }
    void SetTarget(KTUndoObject* target) { m_target = target; }
    int GetChangeCode() const { return m_changeCode; }
    void SetChangeCode(int code) { m_changeCode = code; }
    int GetPayloadType() const { return m_payloadType; }
    void SetPayloadType(int type) { m_payloadType = type; }
    const KTString& GetDescription() const { return m_description; }
    void SetDescription(const KTString& text) { m_description = text; }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }

    // Bit 0 of the flags: the first (oldest) record of a step, carrying the step's description.
    bool IsStepMarker() const { return (m_flags & 1u) != 0; }
    void SetStepMarker(bool marker) { m_flags = marker ? (m_flags | 1u) : (m_flags & ~1u); }

    void* GetPayload() { return m_payload; }
    const void* GetPayload() const { return m_payload; }

    // Raw access to the payload at a byte offset.
    template <class T> T GetValue(size_t offset = 0) const {
        static_assert(sizeof(T) <= kPayloadSize);
        T value;
        std::memcpy(&value, m_payload + offset, sizeof(T));
        return value;
    }
    template <class T> void SetValue(const T& value, size_t offset = 0) {
        static_assert(sizeof(T) <= kPayloadSize);
        std::memcpy(m_payload + offset, &value, sizeof(T));
    }

    // Typed reads of the payload by the types above.
    char GetChar() const { return GetValue<char>(); }
    uint8_t GetByte() const { return GetValue<uint8_t>(); }
    bool GetBool() const { return GetValue<uint8_t>() != 0; }
    double GetDouble(int i = 0) const { return GetValue<double>(size_t(i) * sizeof(double)); }
    int32_t GetInt(int i = 0) const { return GetValue<int32_t>(size_t(i) * sizeof(int32_t)); }
    uint32_t GetUInt() const { return GetValue<uint32_t>(); }
    float GetFloat(int i = 0) const { return GetValue<float>(size_t(i) * sizeof(float)); }
    int16_t GetShort() const { return GetValue<int16_t>(); }
    void* GetPointer() const { return GetValue<void*>(); }
    // Type 17: the record's own copy of the text (null when none was given).
    const char* GetString() const { return GetValue<const char*>(); }
    // Type 18: the record's heap copy; type 19: the payload itself.
    const void* GetBytes() const;
    // Type 18: the size of the heap copy.
    size_t GetBytesSize() const { return GetValue<size_t>(sizeof(void*)); }
    KTUndoObject* GetObject() const { return GetValue<KTUndoObject*>(); }

private:
    KTUndoObject* m_target = nullptr;
    alignas(8) unsigned char m_payload[kPayloadSize] = {};
    int32_t m_changeCode = 0;
    int32_t m_payloadType = 0;
    KTString m_description;
    uint32_t m_flags = 0;
};

class KTUndoObject : public KTChangeObject {
    KT_DECLARE_DYNAMIC(KTUndoObject)
public:
    KTUndoObject();
    // A copy is a new object: no references, not managed, never recorded.
    KTUndoObject(const KTUndoObject& other);
    // Assignment keeps the object's own undo state.
    KTUndoObject& operator=(const KTUndoObject& other);
    ~KTUndoObject() override;

    virtual void AddRef();
    // Frees what the record owns (types 17 and 18: the heap copy; type 20: releases the object) and
    // clears the record. Subclasses that keep objects in their records release those first.
    virtual void FreeUndoRecord(KTUndoData* record);
    // Count - 1 when above 0; when it is then 0 and the object is managed, it deletes itself.
    virtual void Release();
    virtual void ApplyUndo(KTUndoData* record) = 0;
    virtual void ApplyRedo(KTUndoData* record) = 0;

    // Last step 0, flags 0, reference count 0.
    void Clear();
    // The object records undo data and deletes itself when its last reference is released.
    void EnableUndo() { m_undoFlags |= 1u; }
    bool IsUndoEnabled() const { return (m_undoFlags & 1u) != 0; }
    int GetRefCount() const { return m_refCount; }
    int GetLastStep() const { return m_lastStep; }

    // Each operation records the payload under the change code and returns true when a record was
    // made. A non-null description replaces the record's description (also an empty one); null keeps it,
    // so a step marker filled with null keeps the step's name. With merge set, nothing is recorded when
    // this object has already recorded in the current step, unless recording is forced or a redo runs.
    bool RecordChar(char value, int code, const char* description, bool merge);
    bool RecordByte(uint8_t value, int code, const char* description, bool merge);
    bool RecordBool(bool value, int code, const char* description, bool merge);
    bool RecordDouble(double value, int code, const char* description, bool merge);
    // At most 4 values are kept.
    bool RecordDoubles(const double* values, int count, int code, const char* description, bool merge);
    bool RecordInt(int32_t value, int code, const char* description, bool merge);
    // At most 8 values are kept.
    bool RecordInts(const int32_t* values, int count, int code, const char* description, bool merge);
    bool RecordFloat(float value, int code, const char* description, bool merge);
    // At most 8 values are kept.
    bool RecordFloats(const float* values, int count, int code, const char* description, bool merge);
    bool RecordShort(int16_t value, int code, const char* description, bool merge);
    bool RecordUInt(uint32_t value, int code, const char* description, bool merge);
    bool RecordInts2(const int32_t* values, int count, int code, const char* description, bool merge);
    bool RecordIntPair(int32_t a, int32_t b, int code, const char* description, bool merge);
    bool RecordIntQuad(const int32_t values[4], int code, const char* description, bool merge);
    bool RecordIntPair2(int32_t a, int32_t b, int code, const char* description, bool merge);
    // A pointer on which no reference is taken.
    bool RecordPointer(void* value, int code, const char* description, bool merge);
    // The record owns a heap copy of the text.
    bool RecordString(const char* text, int code, const char* description, bool merge);
    // Up to 32 bytes are kept in the record itself (type 19), a larger block as a heap copy (type 18).
    bool RecordBytes(const void* bytes, size_t size, int code, const char* description, bool merge);
    // A reference is taken on the object (which may be null).
    bool RecordObject(KTUndoObject* object, int code, const char* description, bool merge);
    // An index and an element on which the record takes a reference: the records of the undoable
    // containers, read back with RecordedIndex and RecordedElement.
    bool RecordIndexedElement(int index, KTUndoObject* element, int code, bool merge);
    static int RecordedIndex(const KTUndoData* record) { return record->GetInt(0); }
    static KTUndoObject* RecordedElement(const KTUndoData* record);
    // Releases and forgets the element a record of RecordIndexedElement holds; other records are left.
    static void ReleaseRecordedElement(KTUndoData* record);

    // The same with the description loaded from a string resource (0: an empty description).
    bool RecordCharById(char value, int code, unsigned descriptionId, bool merge);
    bool RecordByteById(uint8_t value, int code, unsigned descriptionId, bool merge);
    bool RecordBoolById(bool value, int code, unsigned descriptionId, bool merge);
    bool RecordDoubleById(double value, int code, unsigned descriptionId, bool merge);
    bool RecordDoublesById(const double* values, int count, int code, unsigned descriptionId, bool merge);
    bool RecordIntById(int32_t value, int code, unsigned descriptionId, bool merge);
    bool RecordIntsById(const int32_t* values, int count, int code, unsigned descriptionId, bool merge);
    bool RecordFloatById(float value, int code, unsigned descriptionId, bool merge);
    bool RecordFloatsById(const float* values, int count, int code, unsigned descriptionId, bool merge);
    bool RecordShortById(int16_t value, int code, unsigned descriptionId, bool merge);
    bool RecordUIntById(uint32_t value, int code, unsigned descriptionId, bool merge);
    bool RecordInts2ById(const int32_t* values, int count, int code, unsigned descriptionId, bool merge);
    bool RecordIntPairById(int32_t a, int32_t b, int code, unsigned descriptionId, bool merge);
    bool RecordIntQuadById(const int32_t values[4], int code, unsigned descriptionId, bool merge);
    bool RecordIntPair2ById(int32_t a, int32_t b, int code, unsigned descriptionId, bool merge);
    bool RecordPointerById(void* value, int code, unsigned descriptionId, bool merge);
    bool RecordStringById(const char* text, int code, unsigned descriptionId, bool merge);
    bool RecordBytesById(const void* bytes, size_t size, int code, unsigned descriptionId, bool merge);
    bool RecordObjectById(KTUndoObject* object, int code, unsigned descriptionId, bool merge);

private:
    // The stack a record goes to now, or null when nothing may be recorded.
    KTUndoRecordList* RecordingStack(bool merge) const;
    // The stack's newest record when it is an unfilled step marker, else a new cleared record.
    static KTUndoData* TakeRecord(KTUndoRecordList* stack);
    void FinishRecord(KTUndoData* record, int type, int code, const char* description);
    bool RecordRaw(const void* bytes, size_t size, int type, int code, const char* description, bool merge);

    int32_t m_lastStep = 0;
    uint32_t m_undoFlags = 0;
    int32_t m_refCount = 0;
};

// Reads an object reference that must be null or an undo object (archive cause 7 otherwise).
KTUndoObject* ReadUndoObject(KTArchive& ar);
