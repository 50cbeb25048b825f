/*
 * Keeps the class registry and answers class tests by walking the base links of the static class
 * records. Registrations add records during static initialisation, FindRuntimeClass looks them up
 * by name, and CreateObject then builds an object and hands it to the single hook shared by all
 * classes.
 */
#include "foundation/KTObject.h"

#include "foundation/KTPtrList.h"

#include <cstring>

KTRuntimeClass KTObject::s_runtimeClass = {"KTObject", uint32_t(sizeof(KTObject)), KT_SCHEMA_NOT_SERIAL,
                                           nullptr, nullptr};

namespace {
KTCreateObjectHook g_createHook = nullptr;
KTPtrList* g_registry = nullptr;
} // namespace

void SetCreateObjectHook(KTCreateObjectHook hook) {
    g_createHook = hook;
}
KTCreateObjectHook GetCreateObjectHook() {
    return g_createHook;
}

KTObject* KTRuntimeClass::CreateObject() const {
    if (!m_createObject)
        return nullptr;
    KTObject* object = m_createObject();
    // The hook runs after construction has finished and never receives null.
    if (object && g_createHook)
        g_createHook(object);
    return object;
}

bool KTRuntimeClass::IsDerivedFrom(const KTRuntimeClass* base) const {
    for (const KTRuntimeClass* cls = this; cls; cls = cls->m_baseClass) {
        if (cls == base)
            return true;
    }
    return false;
}

KTRuntimeClass* KTObject::GetRuntimeClass() const {
    return m_runtimeClassWord ? m_runtimeClassWord : &KTObject::s_runtimeClass;
}

void KTObject::Serialize(KTArchive&) {}

bool KTObject::IsKindOf(const KTRuntimeClass* cls) const {
    return GetRuntimeClass()->IsDerivedFrom(cls);
}

KTPtrList* GetClassRegistry() {
    // Created on first use, because registrations in other source files may run before this file's
    // own initialisers.
    if (!g_registry)
        g_registry = new KTPtrList(32);
    return g_registry;
}

void FreeClassRegistry() {
    delete g_registry;
    // Null makes lookups fail cleanly and lets a later registration start a new list; the records
    // themselves are not freed.
    g_registry = nullptr;
}

void RegisterRuntimeClass(KTRuntimeClass* cls) {
    GetClassRegistry()->AddHead(cls);
}

KTRuntimeClass* FindRuntimeClass(const char* name) {
    if (!g_registry || !name)
        return nullptr;
    for (KTPosition pos = g_registry->GetHeadPosition(); pos;) {
        auto* cls = static_cast<KTRuntimeClass*>(g_registry->GetNext(pos));
        if (std::strcmp(cls->m_className, name) == 0)
            return cls;
    }
    return nullptr;
}
