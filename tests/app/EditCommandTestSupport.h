#pragma once
// The edit commands' tests: a scene document opened with its four views, objects of each kind put into
// its scene without undo, the scene's stored bytes, and the commands sent as the menus send them.

#include "app/AppMessages.h"
#include "app/CommandIds.h"
#include "foundation/KTArchive.h"
#include "foundation/KTFile.h"
#include "geometry/CCubeObject.h"
#include "scene/CLightObject.h"
#include "scene/CMaterialList.h"
#include "scene/KTCloneObject.h"
#include "tests/app/AppViewTestSupport.h"
#include "tests/support/gui/StopActivityCounter.h"

#include <wx/panel.h>

#include <cstdint>
#include <vector>

namespace edittest {

using Bytes = std::vector<uint8_t>;

// The scene's own Serialize into a memory archive.
inline Bytes SceneBytes(CSceneObject* scene) {
    KTMemoryFile file(4096);
    Bytes bytes;
    KTArchive ar(&file, KTArchive::store | KTArchive::bNoFlushOnDelete);
    scene->Serialize(ar);
    ar.Flush();
    bytes.assign(file.GetData(), file.GetData() + file.GetLength());
    ar.Close();
    return bytes;
}

inline CCubeObject* NewCube(const char* name) {
    auto* cube = new CCubeObject;
    cube->EnableUndo();
    cube->SetName(name);
    cube->SetDescription(name);
    cube->Regenerate();
    return cube;
}

using StopActivityCounter = guitest::StopActivityCounter;

class EditTest : public viewtest::ViewTest {
public:
    void SetUp() override {
        ViewTest::SetUp();
        if (HasFatalFailure())
            return;
        doc = OpenScene(4);
        ASSERT_NE(doc, nullptr);
        scene = doc->GetScene();
    }
    // Objects put in without undo, not flagged selected, so that the stored bytes show only the edit.
    template <class T> T* Put(T* object, C3DObject* parent = nullptr) {
        KTUndoSuppressor suppress;
        (parent != nullptr ? parent : scene)->AddChild(object);
        // As an insertion does, the object takes the scene's animate mode.
        if (scene->IsAnimateMode())
            object->SetAnimateMode();
        else
            object->ClearAnimateMode();
        scene->UpdateBounds();
        return object;
    }
    CCubeObject* PutCube(const char* name = "cube", C3DObject* parent = nullptr) {
        return Put(NewCube(name), parent);
    }
    C3DObject* PutGroupOfTwo(bool groupFlag) {
        auto* group = new C3DObject;
        group->EnableUndo();
        group->SetName("group");
        Put(group);
        PutCube("a", group);
        CCubeObject* b = PutCube("b", group);
        KTUndoSuppressor suppress;
        b->SetPathPosition(CVector(1, 0, 0));
        if (groupFlag)
            group->SetIsGroup(true);
        scene->UpdateBounds();
        return group;
    }
    // A directional light is one of the scene's system lights; a point light one of its lights.
    CLightObject* PutLight(bool directional) {
        KTUndoSuppressor suppress;
        CLightObject* light =
            directional ? scene->CreateSystemLight(false) : scene->AddNewLight(false, false, false);
        scene->UpdateBounds();
        return light;
    }
    CCameraObject* PutCamera() {
        KTUndoSuppressor suppress;
        CCameraObject* camera = scene->AddNewCamera(false, false);
        scene->UpdateBounds();
        return camera;
    }
    KTCloneObject* PutClone(C3DObject* source) {
        KTUndoSuppressor suppress;
        auto* clone = new KTCloneObject;
        clone->EnableUndo();
        clone->SetName("clone");
        clone->SetSourceKey(scene->RegisterCloneSource(source));
        clone->SetSource(source, scene);
        scene->AddChild(clone);
        clone->ClearAnimateMode();
        clone->SetPathPosition(CVector(2, 1, 0));
        scene->UpdateBounds();
        return clone;
    }
    void Select(C3DObject* object) { doc->SetSelectedObject(object); }
    bool Send(int id) { return guitest::SendCommand(frame, id); }
    guitest::CommandState Query(int id) { return guitest::QueryCommand(frame, id); }
    static KTString Loaded(unsigned id) {
        KTString text;
        text.LoadString(id);
        return text;
    }
    static wxString Formatted(unsigned id, const char* argument) {
        KTString text;
        text.Format(Loaded(id).GetString(), argument);
        return wxString::FromUTF8(text.GetString());
    }

    CAppDoc* doc = nullptr;
    CSceneObject* scene = nullptr;
};

} // namespace edittest
