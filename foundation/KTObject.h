#pragma once
// KTObject, the root of the class hierarchy, and KTRuntimeClass, the static record of each class
// that lets objects be tested for their class and re-created by class name.
//
// Threads: the class records are registered during start-up and only read afterwards, from any thread.

#include <cstdint>

class KTArchive;
class KTObject;
class KTPtrList;

inline constexpr uint32_t KT_SCHEMA_NOT_SERIAL = 0xFFFF; // cannot be written to an archive
inline constexpr uint32_t KT_VERSIONABLE_SCHEMA = 0x80000000u;

struct KTRuntimeClass {
    const char* m_className; // written into archives; at most 63 characters
    uint32_t m_objectSize;
    uint32_t m_schema; // KT_SCHEMA_NOT_SERIAL, KT_VERSIONABLE_SCHEMA | n, or the fixed schema n
    KTObject* (*m_createObject)();
    KTRuntimeClass* m_baseClass; // null for KTObject

    // Null without a create function; otherwise a new object, passed through the create hook.
    KTObject* CreateObject() const;
    // True when this record is base or base occurs on this record's base chain.
    bool IsDerivedFrom(const KTRuntimeClass* base) const;
    // Writes the class record into an archive (defined with the archive).
    void Store(KTArchive& ar) const;
};

// Called by CreateObject with every object it creates. The undo objects set it at start-up so that
// undo objects created by name start managed (KTUndoObject::EnableUndo). Null: nothing is called.
using KTCreateObjectHook = void (*)(KTObject*);
void SetCreateObjectHook(KTCreateObjectHook hook);
KTCreateObjectHook GetCreateObjectHook();

class KTObject {
public:
    static KTRuntimeClass s_runtimeClass;

    KTObject() = default;
    KTObject(const KTObject&) = default;
    KTObject& operator=(const KTObject&) = default;
    virtual ~KTObject() = default;

    // The runtime-class word when set, else the class's own record.
    virtual KTRuntimeClass* GetRuntimeClass() const;
    virtual void Serialize(KTArchive& ar);

    bool IsKindOf(const KTRuntimeClass* cls) const;

    // Makes the object report (and be archived as) another class from now on.
    void SetRuntimeClassWord(KTRuntimeClass* cls) { m_runtimeClassWord = cls; }
    KTRuntimeClass* GetRuntimeClassWord() const { return m_runtimeClassWord; }

private:
    KTRuntimeClass* m_runtimeClassWord = nullptr;
};

// The class registry: newest registration at the head.
void RegisterRuntimeClass(KTRuntimeClass* cls);
// First record (newest first) whose name equals name byte for byte; null when none.
KTRuntimeClass* FindRuntimeClass(const char* name);
KTPtrList* GetClassRegistry();
void FreeClassRegistry();

// Registers a record during static initialisation.
struct KTClassRegistration {
    explicit KTClassRegistration(KTRuntimeClass* cls) { RegisterRuntimeClass(cls); }
};

#define KT_RUNTIME_CLASS(cls) (&cls::s_runtimeClass)

// Declarations inside a class body (they leave the access at public).
#define KT_DECLARE_DYNAMIC(cls)                                                                              \
public:                                                                                                      \
    static KTRuntimeClass s_runtimeClass;                                                                    \
    KTRuntimeClass* GetRuntimeClass() const override;

#define KT_DECLARE_DYNCREATE(cls)                                                                            \
    KT_DECLARE_DYNAMIC(cls)                                                                                  \
    static KTObject* CreateObjectOf();

#define KT_DECLARE_SERIAL(cls) KT_DECLARE_DYNCREATE(cls)

// Definitions in one .cpp file.
#define KT_IMPLEMENT_RUNTIMECLASS(cls, base, schema, create)                                                 \
    KTRuntimeClass cls::s_runtimeClass = {#cls, uint32_t(sizeof(cls)), uint32_t(schema), create,             \
                                          KT_RUNTIME_CLASS(base)};                                           \
    KTRuntimeClass* cls::GetRuntimeClass() const {                                                           \
        KTRuntimeClass* word = GetRuntimeClassWord();                                                        \
        return word ? word : &cls::s_runtimeClass;                                                           \
    }

// A class tested at run time but never created by name.
#define KT_IMPLEMENT_DYNAMIC(cls, base) KT_IMPLEMENT_RUNTIMECLASS(cls, base, KT_SCHEMA_NOT_SERIAL, nullptr)

// A class created by name but not archived.
#define KT_IMPLEMENT_DYNCREATE(cls, base)                                                                    \
    KTObject* cls::CreateObjectOf() {                                                                        \
        return new cls;                                                                                      \
    }                                                                                                        \
    KT_IMPLEMENT_RUNTIMECLASS(cls, base, KT_SCHEMA_NOT_SERIAL, &cls::CreateObjectOf)

// An archivable class, registered at start-up.
#define KT_IMPLEMENT_SERIAL(cls, base, schema)                                                               \
    KTObject* cls::CreateObjectOf() {                                                                        \
        return new cls;                                                                                      \
    }                                                                                                        \
    KT_IMPLEMENT_RUNTIMECLASS(cls, base, schema, &cls::CreateObjectOf)                                       \
    static const KTClassRegistration s_ktRegistration_##cls(&cls::s_runtimeClass);
