/*
 * Packs each mode change into an undo record and hands it back on undo or redo. SetMode writes the
 * outgoing mode and an object pointer as raw bytes, ReadChange unpacks them, and ReportChange
 * sends the pair to the listeners without touching m_mode. The record holds one reference on the
 * object from SetMode until FreeUndoRecord.
 */
#include "modeler/KTOperatingMode.h"

#include "foundation/KTArchive.h"

#include <cstring>

KT_IMPLEMENT_DYNCREATE(KTOperatingMode, KTUndoObject)

namespace {

// The payload's layout inside the record: the mode at 0, the object pointer at 8.
constexpr size_t kModeOffset = 0;
constexpr size_t kObjectOffset = 8;
constexpr size_t kPayloadBytes = kObjectOffset + sizeof(KTUndoObject*);
static_assert(kPayloadBytes <= KTUndoData::kPayloadSize);

} // namespace

KTOperatingMode::KTOperatingMode(const KTOperatingMode& other) : KTUndoObject(other), m_mode(other.m_mode) {}

KTOperatingMode& KTOperatingMode::operator=(const KTOperatingMode& other) {
    if (this != &other) {
        KTUndoObject::operator=(other);
        m_mode = other.m_mode;
    }
    return *this;
}

KTOperatingMode::~KTOperatingMode() = default;

void KTOperatingMode::Serialize(KTArchive&) {}

KTOperatingMode::ModeChange KTOperatingMode::ReadChange(const KTUndoData* record) {
    return {record->GetValue<int32_t>(kModeOffset), record->GetValue<KTUndoObject*>(kObjectOffset)};
}

void KTOperatingMode::SetMode(int mode, KTUndoObject* object) {
    // Zeroed first, because bytes 4 to 7 lie between the mode and the pointer and neither copy
    // fills them.
    unsigned char payload[kPayloadBytes] = {};
    const int32_t previous = m_mode;
    std::memcpy(payload + kModeOffset, &previous, sizeof previous);
    std::memcpy(payload + kObjectOffset, &object, sizeof object);
    // The record's reference is taken before recording and given back when RecordBytes returns
    // false, so the count balances on both paths.
    if (object)
        object->AddRef();
    if (!RecordBytes(payload, sizeof payload, changeMode, nullptr, true) && object)
        object->Release();
    m_mode = mode;
}

void KTOperatingMode::FreeUndoRecord(KTUndoData* record) {
    if (record->GetChangeCode() == changeMode) {
        if (KTUndoObject* object = ReadChange(record).object)
            object->Release();
        // With the pointer cleared, a second pass over this record finds null and releases
        // nothing.
        KTUndoObject* none = nullptr;
        record->SetValue(none, kObjectOffset);
    }
    KTUndoObject::FreeUndoRecord(record);
}

void KTOperatingMode::ReportChange(KTUndoData* record) {
    if (record->GetChangeCode() != changeMode)
        return;
    ModeChange change = ReadChange(record);
    NotifyChange(changeMode, &change);
}

void KTOperatingMode::ApplyUndo(KTUndoData* record) {
    ReportChange(record);
}

void KTOperatingMode::ApplyRedo(KTUndoData* record) {
    ReportChange(record);
}
