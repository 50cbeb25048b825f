#pragma once
// KTOperatingMode: the undoable record of a document's editor mode (0 the scene views, 1 the extrusion
// editor, 2 the lathe editor, 3 the modeler, 4 preview and export, 5 the web assistant). A mode change
// records the previous mode and the object that mode was working on; undo and redo hand that payload to
// the record's listeners, which switch back.
//
// Threads: the interface thread only.

#include <cstdint>

#include "foundation/KTUndoObject.h"

class KTOperatingMode : public KTUndoObject {
    KT_DECLARE_DYNCREATE(KTOperatingMode)
public:
    // Change code of a mode change record and of its notification.
    static constexpr int changeMode = 5000;

    // What a mode change record keeps: the previous mode and the object it worked on (referenced by the
    // record until the record is freed; may be null).
    struct ModeChange {
        int32_t mode;
        KTUndoObject* object;
    };

    KTOperatingMode() = default;
    KTOperatingMode(const KTOperatingMode& other);
    KTOperatingMode& operator=(const KTOperatingMode& other);
    ~KTOperatingMode() override;

    void Serialize(KTArchive& ar) override;
    // Mode change records release their object; others go to the base.
    void FreeUndoRecord(KTUndoData* record) override;
    // A mode change record is reported to the listeners as changeMode with its ModeChange.
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;

    // Records (current mode, object) as one mode change, then stores the new mode.
    void SetMode(int mode, KTUndoObject* object);
    int GetMode() const { return m_mode; }

    // The payload of a mode change record.
    static ModeChange ReadChange(const KTUndoData* record);

private:
    void ReportChange(KTUndoData* record);

    int32_t m_mode = 0;
};
