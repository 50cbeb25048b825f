#pragma once
// The scene tests' fixture: a document's undo stacks and objects held for the length of a test.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "foundation/KTString.h"
#include "platform/ResourceModule.h"
#include "foundation/UndoManager.h"
#include "scene/CAnimationParameters.h"

namespace scenetest {

// Installs a document's undo and redo stacks for each test; the program's time unit and frame rate
// are put back afterwards.
class UndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_rate = GetAnimationFrameRate();
        m_seconds = IsAnimationTimeInSeconds();
        UndoManager::Install(&m_undo, &m_redo, &m_step);
    }
    void TearDown() override {
        m_undo.RemoveAll();
        m_redo.RemoveAll();
        UndoManager::Reset();
        SetAnimationFrameRate(m_rate);
        SetAnimationTimeInSeconds(m_seconds);
    }
    // One undo step around the changes.
    template <class F> void Step(F changes) {
        UndoManager::BeginStep("edit");
        changes();
        UndoManager::EndStep();
    }

    KTUndoRecordList m_undo{1024};
    KTUndoRecordList m_redo{1024};
    int32_t m_step = 0;
    uint32_t m_rate = 10;
    bool m_seconds = false;
};

// A managed object held by the test: undo-enabled and referenced until the holder goes.
template <class T> class Held {
public:
    template <class... A> explicit Held(A&&... args) : m_object(new T(std::forward<A>(args)...)) {
        m_object->EnableUndo();
        m_object->AddRef();
    }
    explicit Held(T* adopted) : m_object(adopted) {
        m_object->EnableUndo();
        m_object->AddRef();
    }
    ~Held() { m_object->Release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    T* get() const { return m_object; }

private:
    T* m_object;
};

// The program's resource library installed for the length of a test, so that default names load.
class WithResources {
public:
    WithResources() : m_previous(GetAppInstance()) {
        std::string error;
        platform::ResourceModule* library = platform::ResourceLibrary(&error);
        EXPECT_NE(library, nullptr) << error;
        SetAppInstance(library);
    }
    ~WithResources() { SetAppInstance(m_previous); }
    WithResources(const WithResources&) = delete;
    WithResources& operator=(const WithResources&) = delete;

private:
    KTModuleHandle m_previous;
};

} // namespace scenetest
