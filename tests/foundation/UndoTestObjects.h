#pragma once
// Test helpers for the undo machinery: an undoable object with two integer properties that counts its
// live instances, a listener that logs what it hears, and a fixture that installs a fresh pair of
// stacks and checks at the end that every undo object has gone.

#include "foundation/KTChangeObject.h"
#include "foundation/KTUndoObject.h"
#include "foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace undotest {

using Bytes = std::vector<uint8_t>;

// The stream of one object reference written into a fresh archive.
Bytes StoreObject(const KTObject* object);
// Reads one object reference back. On an archive failure returns null with the cause in *cause and
// frees what the load created; otherwise *cause is 0.
KTObject* LoadObject(const Bytes& bytes, int* cause);

enum : int { kCodeA = 9001, kCodeB = 9002, kCodeSilent = 9003 };

// Property setters in the system's shape: record the old value (merged), store, notify.
class Thing : public KTUndoObject {
public:
    static inline int s_live = 0;

    Thing() { ++s_live; }
    Thing(const Thing& other) : KTUndoObject(other), a(other.a), b(other.b) { ++s_live; }
    ~Thing() override { --s_live; }

    static Thing* NewManaged() {
        auto* thing = new Thing;
        thing->EnableUndo();
        return thing;
    }

    void SetA(int value, bool merge = true) {
        RecordInt(a, kCodeA, nullptr, merge);
        a = value;
        NotifyChange(kCodeA, this);
    }
    void SetB(int value, bool merge = true) {
        RecordInt(b, kCodeB, nullptr, merge);
        b = value;
        NotifyChange(kCodeB, this);
    }
    // Records a change whose undo records no inverse.
    void SetSilent(int value) {
        RecordInt(a, kCodeSilent, nullptr, false);
        a = value;
    }

    void ApplyUndo(KTUndoData* record) override { Apply(record); }
    void ApplyRedo(KTUndoData* record) override { Apply(record); }

    int a = 0;
    int b = 0;

private:
    void Apply(KTUndoData* record) {
        switch (record->GetChangeCode()) {
        case kCodeA:
            SetA(record->GetInt(), false);
            break;
        case kCodeB:
            SetB(record->GetInt(), false);
            break;
        case kCodeSilent:
            a = record->GetInt();
            break;
        default:
            break;
        }
    }
};

// An undo object that can be written to an archive: version 1, then its value as 32 bits.
class UndoItem : public KTUndoObject {
    KT_DECLARE_SERIAL(UndoItem)
public:
    static inline int s_live = 0;

    UndoItem() { ++s_live; }
    explicit UndoItem(int v) : value(v) { ++s_live; }
    ~UndoItem() override { --s_live; }

    static UndoItem* NewManaged(int v) {
        auto* item = new UndoItem(v);
        item->EnableUndo();
        return item;
    }

    void Serialize(KTArchive& ar) override;
    void ApplyUndo(KTUndoData*) override {}
    void ApplyRedo(KTUndoData*) override {}

    int32_t value = 0;
};

struct Heard {
    KTChangeObject* sender;
    int code;
    void* data;
    bool operator==(const Heard&) const = default;
};

class LogListener : public KTChangeListener {
public:
    void OnChange(KTChangeObject* sender, int code, void* data) override {
        heard.push_back({sender, code, data});
    }
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const Heard& h : heard)
            codes.push_back(h.code);
        return codes;
    }
    std::vector<Heard> heard;
};

// Installs fresh stacks for each test; at the end empties them and checks that no Thing is left.
class UndoFixture : public testing::Test {
protected:
    void SetUp() override {
        m_liveAtStart = Thing::s_live;
        m_itemsAtStart = UndoItem::s_live;
        UndoManager::Install(&undo, &redo, &step);
    }
    void TearDown() override {
        undo.RemoveAll();
        redo.RemoveAll();
        UndoManager::Reset();
        EXPECT_EQ(Thing::s_live, m_liveAtStart) << "undo objects leaked or released too often";
        EXPECT_EQ(UndoItem::s_live, m_itemsAtStart) << "items leaked or released too often";
    }

    // Runs f as one undo step.
    template <class F> void Step(const char* name, F f) {
        ASSERT_TRUE(UndoManager::BeginStep(name));
        f();
        UndoManager::EndStep();
    }

    // An edit made as its own undo step, and the contents it leaves.
    template <class State> struct Edit {
        std::function<void()> run;
        State after;
    };

    // Makes the edits one step each, checking the contents after each; then undoes them all and redoes
    // them all, checking the contents after every undo and redo as compared through normal.
    template <class State, class Contents, class Normal>
    void WalkUndoAndRedo(const std::vector<Edit<State>>& edits, Contents contents, Normal normal) {
        std::vector<State> states{State{}};
        for (const Edit<State>& e : edits) {
            Step("edit", e.run);
            ASSERT_EQ(contents(), e.after);
            states.push_back(e.after);
        }
        for (size_t i = states.size() - 1; i > 0; --i) {
            UndoManager::Undo();
            ASSERT_EQ(normal(contents()), normal(states[i - 1])) << "after undoing edit " << i;
        }
        for (size_t i = 1; i < states.size(); ++i) {
            UndoManager::Redo();
            ASSERT_EQ(normal(contents()), normal(states[i])) << "after redoing edit " << i;
        }
    }
    template <class State, class Contents>
    void WalkUndoAndRedo(const std::vector<Edit<State>>& edits, Contents contents) {
        WalkUndoAndRedo(edits, contents, [](const State& state) { return state; });
    }

    KTUndoRecordList undo{1024};
    KTUndoRecordList redo{1024};
    int32_t step = 0;

private:
    int m_liveAtStart = 0;
    int m_itemsAtStart = 0;
};

} // namespace undotest
