// Loads cut short at every byte: the archive frees what the failed load created and no caller
// received, the callers free what they received, and nothing is freed twice or left behind (run under
// AddressSanitizer, whose leak checker sees what stays).

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"
#include "foundation/KTUndoMapStringToUndoObject.h"
#include "foundation/KTUndoObjectUndoList.h"
#include "foundation/UndoManager.h"
#include "movie/CBlendObject.h"
#include "movie/CColor.h"
#include "scene/CNamedObject.h"
#include "scene/CVectorKeyFrame.h"
#include "scene/CVectorKeyFrameList.h"
#include "tests/support/ArchiveBytes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kalvotest;

namespace {

// Frees what a caller received: plain objects by deleting them, undo objects by the last release.
void FreeReceived(std::vector<KTObject*>& received) {
    for (KTObject* object : received) {
        if (auto* undoObject = dynamic_cast<KTUndoObject*>(object)) {
            undoObject->AddRef();
            undoObject->Release();
        } else {
            delete object;
        }
    }
    received.clear();
}

} // namespace

TEST(ArchiveFailedLoad, EveryObjectIsFreedOnceWhereverTheStreamEnds) {
    // A blend list whose stops include another blend list with stops of its own.
    CBlendListObject blend;
    auto* inner = new CBlendListObject;
    inner->AddStop(new CColor);
    inner->AddStop(new CColor);
    blend.AddStop(new CColor);
    blend.AddStop(inner);
    blend.AddStop(new CRGBColor);
    // A key list (an undoable container owning its keys).
    CVectorKeyFrame k0(CVector(1, 2, 3)), k1(CVector(4, 5, 6)), k2(CVector(7, 8, 9));
    CVectorKeyFrameList keys;
    // An undoable list of named objects holding one of them twice, and an undoable map.
    CNamedObject a, b;
    KTUndoObjectUndoList list;
    KTUndoMapStringToUndoObject map;
    {
        KTUndoSuppressor suppress;
        keys.AddTail(&k0);
        keys.AddTail(&k1);
        keys.AddTail(&k2);
        list.AddTail(&a);
        list.AddTail(&b);
        list.AddTail(&a);
        map.SetAt("first", &b);
        map.SetAt("second", &k0);
    }
    const KTObject* top[] = {&blend, &keys, &list, &map};
    const Bytes bytes = Store([&](KTArchive& ar) {
        for (const KTObject* o : top)
            ar.WriteObject(o);
    });

    int failed = 0;
    for (size_t n = 0; n <= bytes.size(); ++n) {
        const Bytes cut(bytes.begin(), bytes.begin() + long(n));
        std::vector<KTObject*> received;
        {
            KTMemoryFile file(const_cast<uint8_t*>(cut.data()), cut.size(), 0);
            KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete);
            try {
                for (size_t i = 0; i < std::size(top); ++i)
                    received.push_back(ar.ReadObject(nullptr));
            } catch (KTException* e) {
                e->Delete();
                ++failed;
            }
            if (n == bytes.size()) {
                ASSERT_EQ(received.size(), std::size(top));
                auto* back = dynamic_cast<CBlendListObject*>(received[0]);
                ASSERT_NE(back, nullptr);
                EXPECT_EQ(back->GetStops().GetCount(), 3);
                auto* backKeys = dynamic_cast<CKeyFrameList*>(received[1]);
                ASSERT_NE(backKeys, nullptr);
                EXPECT_EQ(backKeys->GetKeyCount(), 3);
            }
        } // the archive goes: what nobody received goes with it
        FreeReceived(received);
    }
    EXPECT_EQ(failed, int(bytes.size())); // every shorter stream fails
    {
        KTUndoSuppressor suppress;
        keys.RemoveAllAndFree(false);
        list.RemoveAllAndFree(false);
        map.RemoveAll();
    }
}
