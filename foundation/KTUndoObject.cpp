/*
 * Records old values of undo objects for undo and redo, and counts the references that keep those
 * objects alive. A typed Record call asks RecordingStack where the record belongs, takes one from
 * TakeRecord, fills its payload and lets FinishRecord add type, change code and target. Stacks,
 * current step and undo or redo state come from UndoManager; when it offers no stack, the call
 * returns false and records nothing. FreeUndoRecord is the counterpart that gives up what a
 * payload owns. The last part reads undo objects from archives and makes those created by class
 * name manage their own lifetime.
 */
#include "foundation/KTUndoObject.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>

// ---------------------------------------------------------------------------------------------
// KTUndoData

KTUndoData::KTUndoData() {
    Clear();
}

KTUndoData::~KTUndoData() = default;

// Frees nothing. Whatever the payload owns must be given up first, as FreeUndoRecord does, because
// once the type is KT_UNDO_NONE nothing tells that the payload held a heap copy or a reference.
void KTUndoData::Clear() {
    m_target = nullptr;
    m_changeCode = 0;
    m_payloadType = KT_UNDO_NONE;
    m_flags = 0;
    m_description.Empty();
}

// For types 17, 18 and 20 both records then hold the same pointer, so only one of the two may go
// through FreeUndoRecord.
void KTUndoData::CopyFrom(const KTUndoData& other) {
    m_target = other.m_target;
    std::memcpy(m_payload, other.m_payload, kPayloadSize);
    m_changeCode = other.m_changeCode;
    m_payloadType = other.m_payloadType;
    m_description = other.m_description;
    m_flags = other.m_flags;
}

// Except for the heap type the result points into the record itself, so it is valid only as long
// as the record lives and is not refilled.
const void* KTUndoData::GetBytes() const {
    if (m_payloadType == KT_UNDO_BYTES_HEAP)
        return GetValue<const void*>();
    return m_payload;
}

// ---------------------------------------------------------------------------------------------
// KTUndoObject

KT_IMPLEMENT_DYNAMIC(KTUndoObject, KTChangeObject)

KTUndoObject::KTUndoObject() {
    Clear();
}

// The undo fields are reset instead of copied: a copied count would stand for references that
// nobody holds on the new object.
KTUndoObject::KTUndoObject(const KTUndoObject& other) : KTChangeObject(other) {
    Clear();
}

// Only the base part is assigned. The holders of this object still rely on its own count, which
// must not be overwritten.
KTUndoObject& KTUndoObject::operator=(const KTUndoObject& other) {
    KTChangeObject::operator=(other);
    return *this;
}

KTUndoObject::~KTUndoObject() = default;

void KTUndoObject::Clear() {
    m_lastStep = 0;
    m_undoFlags = 0;
    m_refCount = 0;
}

void KTUndoObject::AddRef() {
    ++m_refCount;
}

// Going from 2 to 1 only counts down; going from 1 to 0 deletes a managed object, while one
// without EnableUndo stays with its owner. A managed object that was never referenced is deleted
// too, as its count is already 0. The caller must not touch the object afterwards unless it holds
// another reference.
void KTUndoObject::Release() {
    if (m_refCount > 0)
        --m_refCount;
    if (m_refCount == 0 && IsUndoEnabled())
        delete this;
}

// The payload type decides how the payload is given up, so it must match what was stored. The
// reference that FinishRecord took on the target is not given back here, and Clear drops the
// target pointer, so a caller that still needs the target has to fetch it beforehand.
void KTUndoObject::FreeUndoRecord(KTUndoData* record) {
    if (!record)
        return;
    switch (record->GetPayloadType()) {
    case KT_UNDO_STRING:
        delete[] record->GetValue<char*>();
        record->SetValue<char*>(nullptr);
        break;
    case KT_UNDO_BYTES_HEAP:
        delete[] record->GetValue<unsigned char*>();
        record->SetValue<unsigned char*>(nullptr);
        break;
    case KT_UNDO_OBJECT:
        if (KTUndoObject* object = record->GetObject()) {
            // The slot is emptied before Release, which may delete the object, so the record never
            // holds a dangling pointer.
            record->SetValue<KTUndoObject*>(nullptr);
            object->Release();
        }
        break;
    // The remaining types keep plain values in the payload. KT_UNDO_BYTES lands here as well, so
    // an element stored by RecordIndexedElement must have been released before with
    // ReleaseRecordedElement.
    default:
        break;
    }
    record->Clear();
}

// Decides for all Record calls whether and where to record. The test for a step counter also
// covers the places below and in FinishRecord that dereference it.
KTUndoRecordList* KTUndoObject::RecordingStack(bool merge) const {
    if (!IsUndoEnabled() || UndoManager::IsRecordingSuppressed() || !UndoManager::GetStepCounter())
        return nullptr;
    // While an undo runs, the changes it makes are recorded for redo. Neither the nesting depth
    // nor merge matters in that case.
    if (UndoManager::IsUndoing())
        return UndoManager::GetRedoStack();
    KTUndoRecordList* stack = UndoManager::GetUndoStack();
    // Outside an undo, and so also during a redo, a record needs an open nesting level.
    if (!stack || UndoManager::GetNestingDepth() == 0)
        return nullptr;
    // With the counter at 12, an object whose m_lastStep is 12 gets no stack for a merging call;
    // once the counter is 13 it records again. The comparison is by object and step, not by change
    // code.
    if (merge && m_lastStep == *UndoManager::GetStepCounter() && UndoManager::IsNotForcingRecord() &&
        !UndoManager::IsRedoing())
        return nullptr;
    return stack;
}

// A record without a target counts as unfilled. Reusing it keeps the description and flags it
// already has, so a step marker stays a marker after it is filled.
KTUndoData* KTUndoObject::TakeRecord(KTUndoRecordList* stack) {
    KTUndoData* head = stack->GetHeadRecord();
    if (head && !head->GetTarget())
        return head;
    return stack->AddHeadRecord();
}

// Call this after the payload is in place. The description is copied into the record, so the
// caller's text may go away afterwards.
void KTUndoObject::FinishRecord(KTUndoData* record, int type, int code, const char* description) {
    record->SetPayloadType(type);
    record->SetChangeCode(code);
    if (description)
        record->SetDescription(KTString(description));
    // Setting the target marks the record as filled, so TakeRecord will not hand it out again. The
    // reference keeps this object alive for as long as the record can be applied to it.
    record->SetTarget(this);
    AddRef();
    // Records made during an undo go to the redo stack and do not count as this object's recording
    // in the current step, so they do not hold back a later merging call.
    if (!UndoManager::IsUndoing())
        m_lastStep = *UndoManager::GetStepCounter();
}

// Shared path for payloads that fit into the record. The size is not stored, and bytes beyond
// kPayloadSize are cut off.
bool KTUndoObject::RecordRaw(const void* bytes, size_t size, int type, int code, const char* description,
                             bool merge) {
    KTUndoRecordList* stack = RecordingStack(merge);
    if (!stack)
        return false;
    KTUndoData* record = TakeRecord(stack);
    // A reused record may still hold old payload bytes, as Clear leaves them. Zeroing also gives
    // unused slots a defined value: after recording 3 ints, GetInt(3) to GetInt(7) read 0.
    std::memset(record->GetPayload(), 0, KTUndoData::kPayloadSize);
    std::memcpy(record->GetPayload(), bytes, std::min(size, KTUndoData::kPayloadSize));
    FinishRecord(record, type, code, description);
    return true;
}

bool KTUndoObject::RecordChar(char value, int code, const char* description, bool merge) {
    return RecordRaw(&value, sizeof value, KT_UNDO_CHAR, code, description, merge);
}

bool KTUndoObject::RecordByte(uint8_t value, int code, const char* description, bool merge) {
    return RecordRaw(&value, sizeof value, KT_UNDO_BYTE, code, description, merge);
}

bool KTUndoObject::RecordBool(bool value, int code, const char* description, bool merge) {
    // GetBool reads a uint8_t, so the value is stored as one byte of 0 or 1, whatever the size of
    // bool.
    uint8_t byte = value ? 1 : 0;
    return RecordRaw(&byte, sizeof byte, KT_UNDO_BOOL, code, description, merge);
}

bool KTUndoObject::RecordDouble(double value, int code, const char* description, bool merge) {
    return RecordRaw(&value, sizeof value, KT_UNDO_DOUBLE, code, description, merge);
}

bool KTUndoObject::RecordDoubles(const double* values, int count, int code, const char* description,
                                 bool merge) {
    // Four doubles of 8 bytes fill the 32-byte payload. A count of 6 is cut to 4, a negative count
    // or a null array gives 0, and a record of zeros is still made.
    size_t n = values ? size_t(std::clamp(count, 0, 4)) : 0;
    return RecordRaw(values, n * sizeof(double), KT_UNDO_DOUBLES, code, description, merge);
}

bool KTUndoObject::RecordInt(int32_t value, int code, const char* description, bool merge) {
    return RecordRaw(&value, sizeof value, KT_UNDO_INT, code, description, merge);
}

bool KTUndoObject::RecordInts(const int32_t* values, int count, int code, const char* description,
                              bool merge) {
    // Eight values of 4 bytes fill the payload; a count of 10 is cut to 8 and a null array records
    // zeros.
    size_t n = values ? size_t(std::clamp(count, 0, 8)) : 0;
    return RecordRaw(values, n * sizeof(int32_t), KT_UNDO_INTS, code, description, merge);
}

bool KTUndoObject::RecordFloat(float value, int code, const char* description, bool merge) {
    return RecordRaw(&value, sizeof value, KT_UNDO_FLOAT, code, description, merge);
}

bool KTUndoObject::RecordFloats(const float* values, int count, int code, const char* description,
                                bool merge) {
    size_t n = values ? size_t(std::clamp(count, 0, 8)) : 0;
    return RecordRaw(values, n * sizeof(float), KT_UNDO_FLOATS, code, description, merge);
}

bool KTUndoObject::RecordShort(int16_t value, int code, const char* description, bool merge) {
    return RecordRaw(&value, sizeof value, KT_UNDO_SHORT, code, description, merge);
}

bool KTUndoObject::RecordUInt(uint32_t value, int code, const char* description, bool merge) {
    return RecordRaw(&value, sizeof value, KT_UNDO_UINT, code, description, merge);
}

// Same payload layout as RecordInts; only the type tag differs, as with RecordIntPair and
// RecordIntPair2.
bool KTUndoObject::RecordInts2(const int32_t* values, int count, int code, const char* description,
                               bool merge) {
    size_t n = values ? size_t(std::clamp(count, 0, 8)) : 0;
    return RecordRaw(values, n * sizeof(int32_t), KT_UNDO_INTS2, code, description, merge);
}

bool KTUndoObject::RecordIntPair(int32_t a, int32_t b, int code, const char* description, bool merge) {
    int32_t values[2] = {a, b};
    return RecordRaw(values, sizeof values, KT_UNDO_INT_PAIR, code, description, merge);
}

// The parameter is a plain pointer despite the [4]: the caller must supply four readable values,
// and null is not handled as it is in RecordInts.
bool KTUndoObject::RecordIntQuad(const int32_t values[4], int code, const char* description, bool merge) {
    return RecordRaw(values, 4 * sizeof(int32_t), KT_UNDO_INT_QUAD, code, description, merge);
}

bool KTUndoObject::RecordIntPair2(int32_t a, int32_t b, int code, const char* description, bool merge) {
    int32_t values[2] = {a, b};
    return RecordRaw(values, sizeof values, KT_UNDO_INT_PAIR2, code, description, merge);
}

// Stores the pointer value, not what it points to. FreeUndoRecord leaves it alone, so the caller
// must keep the pointee valid while the record may be used.
bool KTUndoObject::RecordPointer(void* value, int code, const char* description, bool merge) {
    return RecordRaw(&value, sizeof value, KT_UNDO_POINTER, code, description, merge);
}

bool KTUndoObject::RecordString(const char* text, int code, const char* description, bool merge) {
    KTUndoRecordList* stack = RecordingStack(merge);
    if (!stack)
        return false;
    // The copy is made before a record is taken: if the allocation throws, no half-filled record
    // is left on the stack. Null text is recorded as a null pointer, distinct from an empty
    // string.
    std::unique_ptr<char[]> copy;
    if (text) {
        size_t n = std::strlen(text);
        copy.reset(new char[n + 1]);
        std::memcpy(copy.get(), text, n + 1);
    }
    KTUndoData* record = TakeRecord(stack);
    std::memset(record->GetPayload(), 0, KTUndoData::kPayloadSize);
    record->SetValue<char*>(copy.release());
    FinishRecord(record, KT_UNDO_STRING, code, description);
    return true;
}

// A block of 32 bytes goes into the payload, one of 33 goes to the heap. Null bytes record zeros
// in both cases. The size is kept only for the heap form, so readers of the inline form must know
// it themselves.
bool KTUndoObject::RecordBytes(const void* bytes, size_t size, int code, const char* description,
                               bool merge) {
    if (size <= KTUndoData::kPayloadSize)
        return RecordRaw(bytes, bytes ? size : 0, KT_UNDO_BYTES, code, description, merge);
    KTUndoRecordList* stack = RecordingStack(merge);
    if (!stack)
        return false;
    std::unique_ptr<unsigned char[]> copy(new unsigned char[size]);
    if (bytes)
        std::memcpy(copy.get(), bytes, size);
    else
        std::memset(copy.get(), 0, size);
    KTUndoData* record = TakeRecord(stack);
    std::memset(record->GetPayload(), 0, KTUndoData::kPayloadSize);
    record->SetValue<unsigned char*>(copy.release());
    // The size follows the pointer, at the offset where GetBytesSize reads it: offset 8 with
    // 8-byte pointers.
    record->SetValue<size_t>(size, sizeof(void*));
    FinishRecord(record, KT_UNDO_BYTES_HEAP, code, description);
    return true;
}

// The reference is taken only once the record exists; otherwise a refused recording would leave a
// count that no record gives back.
bool KTUndoObject::RecordObject(KTUndoObject* object, int code, const char* description, bool merge) {
    if (!RecordRaw(&object, sizeof object, KT_UNDO_OBJECT, code, description, merge))
        return false;
    if (object)
        object->AddRef();
    return true;
}

namespace {

// Payload of RecordIndexedElement.
struct IndexedElement {
    int32_t index;
    KTUndoObject* element;
};

// Taken from the struct so that padding is included: with 8-byte pointers the element lies at
// offset 8, not at 4 right after the index.
constexpr size_t kIndexedElementOffset = offsetof(IndexedElement, element);

} // namespace

// The struct fits into the payload, so RecordBytes stores it inline as KT_UNDO_BYTES. The null
// description leaves that of a reused step marker untouched.
bool KTUndoObject::RecordIndexedElement(int index, KTUndoObject* element, int code, bool merge) {
    IndexedElement payload{index, element};
    if (!RecordBytes(&payload, sizeof payload, code, nullptr, merge))
        return false;
    if (element)
        element->AddRef();
    return true;
}

// Meaningful only for records made by RecordIndexedElement; the type is not checked here, so
// callers first test the change code or the type.
KTUndoObject* KTUndoObject::RecordedElement(const KTUndoData* record) {
    return record->GetValue<KTUndoObject*>(kIndexedElementOffset);
}

// The type alone cannot tell an indexed element from other inline bytes, so the caller must know
// from the change code that the record holds one. Emptying the slot makes a second call harmless.
void KTUndoObject::ReleaseRecordedElement(KTUndoData* record) {
    if (!record || record->GetPayloadType() != KT_UNDO_BYTES)
        return;
    KTUndoObject* element = RecordedElement(record);
    record->SetValue<KTUndoObject*>(nullptr, kIndexedElementOffset);
    if (element)
        element->Release();
}

// Forms with the description as a string resource.
namespace {
// Id 0 skips the resource lookup and yields an empty text, which still replaces the record's
// description, unlike a null description.
KTString LoadDescription(unsigned id) {
    KTString text;
    if (id != 0)
        text.LoadString(id);
    return text;
}
} // namespace

// Defines the ById form of a Record method, which forwards to the plain form. The local text lives
// until that call returns, long enough for FinishRecord to copy it.
#define KT_RECORD_BY_ID(name, params, args)                                                                  \
    bool KTUndoObject::name##ById params {                                                                   \
        KTString text = LoadDescription(descriptionId);                                                      \
        return name args;                                                                                    \
    }

KT_RECORD_BY_ID(RecordChar, (char value, int code, unsigned descriptionId, bool merge),
                (value, code, text, merge))
KT_RECORD_BY_ID(RecordByte, (uint8_t value, int code, unsigned descriptionId, bool merge),
                (value, code, text, merge))
KT_RECORD_BY_ID(RecordBool, (bool value, int code, unsigned descriptionId, bool merge),
                (value, code, text, merge))
KT_RECORD_BY_ID(RecordDouble, (double value, int code, unsigned descriptionId, bool merge),
                (value, code, text, merge))
KT_RECORD_BY_ID(RecordDoubles,
                (const double* values, int count, int code, unsigned descriptionId, bool merge),
                (values, count, code, text, merge))
KT_RECORD_BY_ID(RecordInt, (int32_t value, int code, unsigned descriptionId, bool merge),
                (value, code, text, merge))
KT_RECORD_BY_ID(RecordInts, (const int32_t* values, int count, int code, unsigned descriptionId, bool merge),
                (values, count, code, text, merge))
KT_RECORD_BY_ID(RecordFloat, (float value, int code, unsigned descriptionId, bool merge),
                (value, code, text, merge))
KT_RECORD_BY_ID(RecordFloats, (const float* values, int count, int code, unsigned descriptionId, bool merge),
                (values, count, code, text, merge))
KT_RECORD_BY_ID(RecordShort, (int16_t value, int code, unsigned descriptionId, bool merge),
                (value, code, text, merge))
KT_RECORD_BY_ID(RecordUInt, (uint32_t value, int code, unsigned descriptionId, bool merge),
                (value, code, text, merge))
KT_RECORD_BY_ID(RecordInts2, (const int32_t* values, int count, int code, unsigned descriptionId, bool merge),
                (values, count, code, text, merge))
KT_RECORD_BY_ID(RecordIntPair, (int32_t a, int32_t b, int code, unsigned descriptionId, bool merge),
                (a, b, code, text, merge))
KT_RECORD_BY_ID(RecordIntQuad, (const int32_t values[4], int code, unsigned descriptionId, bool merge),
                (values, code, text, merge))
KT_RECORD_BY_ID(RecordIntPair2, (int32_t a, int32_t b, int code, unsigned descriptionId, bool merge),
                (a, b, code, text, merge))
KT_RECORD_BY_ID(RecordPointer, (void* value, int code, unsigned descriptionId, bool merge),
                (value, code, text, merge))
KT_RECORD_BY_ID(RecordString, (const char* value, int code, unsigned descriptionId, bool merge),
                (value, code, text, merge))
KT_RECORD_BY_ID(RecordBytes, (const void* bytes, size_t size, int code, unsigned descriptionId, bool merge),
                (bytes, size, code, text, merge))
KT_RECORD_BY_ID(RecordObject, (KTUndoObject * object, int code, unsigned descriptionId, bool merge),
                (object, code, text, merge))

#undef KT_RECORD_BY_ID

KTUndoObject* ReadUndoObject(KTArchive& ar) {
    // Entries from this index on were added by the read below, which is how a new object is told
    // from a reference to an earlier one.
    const uint32_t first = ar.GetEntryCount();
    KTObject* object = ar.ReadObject(nullptr);
    if (!object)
        return nullptr;
    // A null reference has already returned as valid, so a null cast result can only mean an
    // object of another class.
    auto* undoObject = dynamic_cast<KTUndoObject*>(object);
    if (!undoObject) {
        // A new object of the wrong kind goes with the archive; a reference stays its owner's.
        for (uint32_t i = first; i < ar.GetEntryCount(); ++i)
            if (ar.GetLoadedObject(i) == object)
                ar.DiscardLoadedObject(object);
        ThrowArchiveException(KTArchiveException::badClass, ar.m_strFileName);
    }
    return undoObject;
}

// Undo objects created by class name (archive loading) start managed.
namespace {
// Objects of other classes pass through unchanged. A managed object starts with count 0, so
// whoever keeps it must take a reference, as the array's Serialize does.
void EnableUndoOnCreate(KTObject* object) {
    if (auto* undoObject = dynamic_cast<KTUndoObject*>(object))
        undoObject->EnableUndo();
}
// The constant exists only for its initializer, which installs the hook during static
// initialization; the comma operator drops the call's result and yields true.
const bool s_createHookInstalled = (SetCreateObjectHook(&EnableUndoOnCreate), true);
} // namespace
