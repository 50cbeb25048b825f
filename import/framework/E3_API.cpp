/*
 * Keeps the list of plug-ins and carries out the services offered to them. Starting creates the
 * service object, then registers the built-in reader; each entry is asked for its version and, if
 * that fits, handed the service object. Notices and file identification go round a copy of the
 * list, because an entry may change the list while it runs. Stopping tells the entries to go
 * before it deletes the services they were given. The service methods mostly check pointers and
 * pass the call to a free function, often of the same name, which is why the leading :: is needed
 * there.
 */
#include "import/framework/E3_API.h"

#include "import/framework/E3Services.h"
#include "import/framework/FrameworkUtil.h"
#include "import/framework/MatrixRoutines.h"
#include "import/framework/TFileType.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// The built-in reader plug-in, linked into the program.
intptr_t AutocadPluginEntry(int32_t command, intptr_t argument, intptr_t argument2);

namespace {

// Shared by the whole file. The service object must exist before an entry is registered and
// outlive the last remove command, since both pass its address.
E3_API* g_services = nullptr;
// Null until the first record is about to be inserted; it owns its PLUGIN3D records, which are
// freed through FreeRecord.
TCollection* g_records = nullptr;
char* g_frameworkPath = nullptr;

struct Message {
    int32_t number;
    const char* text;
};

// Table 0 of the framework's messages.
const Message kMessages[] = {
    {1, "AutoCAD drawings"},
    {31, "The drawing was saved by an AutoCAD release older than 12 and cannot be read."},
    {32, "The drawing was saved by an AutoCAD release newer than 14 and cannot be read."},
    {58, "An insert names a block that the drawing does not hold."},
};

// Asks the entry for its version, then registers it; sets the record's status.
void SetUpRecord(PLUGIN3D& record, E3_ENTRY entry) {
    record.entry = entry;
    if (!entry) {
        record.status = 1;
        return;
    }
    // The version is asked for before anything else, so an entry outside the supported range never
    // receives the service object.
    intptr_t version = entry(kE3Version, 0, 0);
    if (version < kOldestPluginVersion)
        record.status = 2;
    else if (version > kFrameworkVersion)
        record.status = 3;
    if (record.status != 0)
        return;
    // The pointer is cast to e3_API before it becomes an integer, because the entry reads it back
    // as that interface and a base class may lie at another address than the full object.
    intptr_t answer = entry(kE3Register, reinterpret_cast<intptr_t>(static_cast<e3_API*>(g_services)), 0);
    if (answer == kE3Refused663)
        record.status = 5;
    else if (answer == kE3Refused662)
        record.status = 4;
}

void FreeRecord(PLUGIN3D* record) {
    FreeText(record->name);
    FreeText(record->text2);
    delete record;
}

// Command 2 to the entry, then the record is freed.
void RemoveRecord(PLUGIN3D* record) {
    // Entries can be null in records made by AddCallback, hence the test. The record is freed only
    // after the entry has returned.
    if (record->entry)
        record->entry(kE3Remove, reinterpret_cast<intptr_t>(static_cast<e3_API*>(g_services)), 0);
    FreeRecord(record);
}

bool EnsureRecords() {
    // Creates the list on first use and does nothing later, so it can be called before every
    // insertion.
    if (!g_records)
        g_records = new (std::nothrow) TCollection(10, 10);
    return g_records != nullptr;
}

PLUGIN3D* FindRecord(E3_ENTRY entry) {
    if (!g_records)
        return nullptr;
    // Records are told apart by entry address alone; the first match is the answer if the same
    // entry was registered more than once.
    for (int32_t i = 0; i < g_records->count; ++i) {
        PLUGIN3D* record = static_cast<PLUGIN3D*>(g_records->items[i]);
        if (record->entry == entry)
            return record;
    }
    return nullptr;
}

// The records as they are now, so that an entry may add or remove records while it is called.
bool Snapshot(std::vector<PLUGIN3D*>& out) {
    // Needs a non-null g_records. Running out of memory while the vector grows ends here as false,
    // so no exception leaves the callers, which answer 0 instead.
    try {
        out.clear();
        out.reserve(size_t(g_records->count));
        for (int32_t i = 0; i < g_records->count; ++i)
            out.push_back(static_cast<PLUGIN3D*>(g_records->items[i]));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// 16 values fill the matrix row by row; 12 fill the first three columns of each row.
template <class T> void MatrixFromValues(MATRIX3D* m, const T* values, int32_t count) {
    if (!m || !values || (count != 16 && count != 12))
        return;
    // With 16 values there are 4 columns, and values[12] goes to m[3][0]. With 12 there are 3
    // columns, values[3] goes to m[1][0] and values[9] to m[3][0]; the fourth column keeps what it
    // held, so the caller has to set it beforehand.
    int columns = count / 4;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < columns; ++j)
            m->m[i][j] = double(values[i * columns + j]);
}

} // namespace

E3_API* FrameworkServices() {
    return g_services;
}
TCollection* PluginRecords() {
    return g_records;
}
const char* FrameworkPath() {
    // Never null, so callers can test the first character. The pointer holds only until the next
    // SetFrameworkPath, which frees the text.
    return g_frameworkPath ? g_frameworkPath : "";
}

void SetFrameworkPath(const char* path) {
    FreeText(g_frameworkPath);
    g_frameworkPath = CopyText(path);
}

// Answers the record, which the list owns, or null when the entry is missing or refused or memory
// runs out. No search is made for an earlier record of the same entry, so each accepted call adds
// one.
PLUGIN3D* RegisterPlugIn(E3_ENTRY entry, const char* name) {
    PLUGIN3D* record = new (std::nothrow) PLUGIN3D();
    if (!record)
        return nullptr;
    SetUpRecord(*record, entry);
    // The tests run from left to right: the list is created only for an entry that was accepted,
    // and Insert is reached only when the list exists.
    if (!entry || record->status != 0 || !EnsureRecords() || g_records->Insert(record) < 0) {
        FreeRecord(record);
        return nullptr;
    }
    record->name = CopyText(name);
    return record;
}

int32_t BroadcastNotice(int32_t command, intptr_t argument, intptr_t value) {
    if (!g_records)
        return 0;
    std::vector<PLUGIN3D*> records;
    if (!Snapshot(records))
        return 0;
    // The pointer is looked up in the list before it is used, because an earlier entry may have
    // removed and freed that record, or stopped the plug-ins altogether. With records A, B and C,
    // if A's entry removes B, B is passed over and C is still called. Records added meanwhile do
    // not hear this notice.
    for (PLUGIN3D* record : records)
        if (g_records && g_records->IndexOf(record) >= 0 && record->entry)
            record->entry(command, argument, value);
    return 1;
}

int32_t IdentifyByPlugins(TStream& stream, int32_t hint) {
    if (!g_records)
        return 0;
    std::vector<PLUGIN3D*> records;
    if (!Snapshot(records))
        return 0;
    // Remembered so that each entry starts reading at the same place and the caller gets the
    // stream back where it was.
    int64_t start = stream.Tell();
    int32_t result = 0;
    {
        // The wrapper lives on the stack and does not own the stream, so an entry that calls
        // Release on it deletes nothing.
        E3_STREAM wrapper(&stream, false);
        for (PLUGIN3D* record : records) {
            if (!g_records || g_records->IndexOf(record) < 0 || !record->entry)
                continue;
            intptr_t answer = record->entry(
                kE3Identify, reinterpret_cast<intptr_t>(static_cast<e3_STREAM*>(&wrapper)), hint);
            // The seek goes through the wrapper, not the stream, because an entry may have called
            // Buffer and left a window in front of it.
            wrapper.Seek(start, 0);
            // The first non-zero answer decides, so the order of registration sets the priority
            // between plug-ins that know the same format.
            if (answer != 0) {
                result = int32_t(answer);
                break;
            }
        }
    }
    // This has to follow the end of the wrapper's block: if a window was set up, the wrapper's
    // destructor moves the stream to where the window stopped, which would undo an earlier seek.
    stream.Seek(start, 0);
    return result;
}

int32_t StartPlugins() {
    // Comes before the registration, which hands this object to the entry.
    if (!g_services)
        g_services = new (std::nothrow) E3_API();
    RegisterPlugIn(AutocadPluginEntry, "Autocad");
    // Tells whether the list exists. RegisterPlugIn creates it only after the entry passed its
    // checks, so a first plug-in that is refused normally leaves the answer 0.
    return g_records != nullptr;
}

void StopPlugins() {
    if (g_records) {
        // Each record once, in collection order, taken out before its entry hears command 2.
        while (g_records->count > 0) {
            PLUGIN3D* record = static_cast<PLUGIN3D*>(g_records->items[0]);
            // With the record already out of the list, an entry that calls RemoveCallback for
            // itself during the remove command does not find it, and it is freed once. The loop
            // reads the count anew each time, so records that come or go meanwhile are handled
            // too.
            g_records->AtRemove(0);
            RemoveRecord(record);
        }
        delete g_records;
        g_records = nullptr;
    }
    // Last, because the remove commands above still pass this object to the entries.
    delete g_services;
    g_services = nullptr;
}

// --- E3_API -----------------------------------------------------------------------------------------

E3_API::E3_API() : heapItems(new (std::nothrow) TCollection(10, 10)) {}

E3_API::~E3_API() {
    if (heapItems) {
        // The blocks are released with free, so whatever is put into heapItems must come from
        // malloc or its relatives, not from new. The list itself may be null if its allocation
        // failed in the constructor.
        for (int32_t i = 0; i < heapItems->count; ++i)
            std::free(heapItems->items[i]);
        heapItems->count = 0;
        delete heapItems;
    }
    FreeText(path);
}

int32_t E3_API::RegisterFileType(const E3_REGISTRATION* record) noexcept {
    if (!record)
        return 0;
    // A typeId of 0 asks for the next free number; any other value is used as given.
    int32_t typeId = record->typeId ? record->typeId : TakeNextFreeTypeId();
    TFileType* type =
        ::RegisterFileType(record->extension, record->description, record->group, typeId, record->flags);
    if (!type || type->typeId == 0)
        return 0;
    // The reader is attached only to a type that was registered with a valid number. The answer is
    // read back from the type, and 0 means failure.
    type->reader = record->reader;
    type->readerData = record->readerData;
    return type->typeId;
}

e3_MEM* E3_API::CreateMemory(int32_t size) noexcept {
    // Only the low 16 bits of the size reach the pool, so it should stay within 0 to 65535; 70000
    // would arrive as 4464.
    return new (std::nothrow) E3_MEM(uint16_t(size));
}
e3_ARRAY2D* E3_API::CreateArray2D() noexcept {
    return new (std::nothrow) E3_ARRAY2D();
}
e3_ARRAY3D* E3_API::CreateArray3D() noexcept {
    return new (std::nothrow) E3_ARRAY3D();
}
e3_PARAM* E3_API::CreateParam() noexcept {
    return new (std::nothrow) E3_PARAM();
}

e3_COLLECTION* E3_API::CreateCollection() noexcept {
    TCollection* collection = new (std::nothrow) TCollection(10, 10);
    if (!collection)
        return nullptr;
    // From here the wrapper owns the list and deletes it on Release. If the wrapper cannot be
    // made, nobody else holds the list, so it is deleted below.
    E3_COLLECTION* wrapper = new (std::nothrow) E3_COLLECTION(collection, true);
    if (!wrapper)
        delete collection;
    return wrapper;
}

int32_t E3_API::ComputePlaneNormal(const VECTOR3D* a, const VECTOR3D* b, const VECTOR3D* c, float* outA,
                                   float* outB, float* outC) noexcept {
    if (!a || !b || !c)
        return 0;
    VECTOR3D normal;
    int32_t ok = PlaneNormalFromPoints(*a, *b, *c, normal);
    // Each output pointer is optional, so a caller can ask for single components.
    if (outA)
        *outA = normal.x;
    if (outB)
        *outB = normal.y;
    if (outC)
        *outC = normal.z;
    return ok;
}

void E3_API::ComputePlane(const VECTOR3D* a, const VECTOR3D* b, const VECTOR3D* c, float* outA, float* outB,
                          float* outC, float* outD) noexcept {
    double plane[4];
    // There is no return value: when no plane can be found the outputs keep their old contents, so
    // a caller who needs to notice this presets them.
    if (!a || !b || !c || !PlaneFromPoints(*a, *b, *c, plane))
        return;
    float* outs[4] = {outA, outB, outC, outD};
    for (int i = 0; i < 4; ++i)
        if (outs[i])
            *outs[i] = float(plane[i]);
}

int32_t E3_API::ClearText(char* buffer, int32_t length) noexcept {
    // Makes the buffer an empty string by ending it at the first character; the rest is left as it
    // was. The answer is 0 in every case.
    if (buffer && length > 0)
        buffer[0] = 0;
    return 0;
}

int32_t E3_API::GetTypeIdByExtension(const char* extension) noexcept {
    return FindTypeByExtension(extension);
}

void E3_API::MatrixLookAt(MATRIX3D* m, const VECTOR3D* position, const VECTOR3D* target,
                          const VECTOR3D* up) noexcept {
    if (!m || !position || !target || !up)
        return;
    // The rotation is built at the origin; the answer is its inverse placed at the eye.
    VECTOR3D origin, towards, upward;
    // Both target and up are points, not directions. With position (0,0,5), target (0,0,0) and up
    // (0,1,5), towards is (0,0,-5) and upward is (0,1,0); passing the direction (0,1,0) as up
    // would give (0,1,-5) instead.
    towards.Subtract(*target, *position);
    upward.Subtract(*up, *position);
    MATRIX3D rotation;
    LookAtRotation(origin, towards, upward, rotation);
    // Writes the whole of m, so the translation to the eye has to come after it.
    InvertAffine(rotation, *m);
    ::MatrixTranslate(*m, *position);
}

void E3_API::MatrixFromDirection(MATRIX3D* m, const VECTOR3D* direction, float roll) noexcept {
    if (m && direction)
        ::MatrixFromDirection(*m, *direction, roll);
}

void E3_API::MatrixIdentity(MATRIX3D* m) noexcept {
    if (m)
        ::MatrixIdentity(*m);
}

void E3_API::MatrixFromFloats(MATRIX3D* m, const float* values, int32_t count) noexcept {
    MatrixFromValues(m, values, count);
}

void E3_API::MatrixFromDoubles(MATRIX3D* m, const double* values, int32_t count) noexcept {
    MatrixFromValues(m, values, count);
}

void E3_API::MatrixMultiply(const MATRIX3D* a, const MATRIX3D* b, MATRIX3D* out) noexcept {
    if (a && b && out)
        ::MatrixMultiply(*a, *b, *out);
}

void E3_API::TransformPoints(const MATRIX3D* m, const VECTOR3D* in, VECTOR3D* out, int32_t count) noexcept {
    if (m && in && out)
        ::TransformPoints(*m, in, out, count);
}

void E3_API::TransformVectors(const MATRIX3D* m, const VECTOR3D* in, VECTOR3D* out, int32_t count) noexcept {
    if (m && in && out)
        ::TransformVectors(*m, in, out, count);
}

void E3_API::MatrixInvert(MATRIX3D* m) noexcept {
    // Source and result are the same matrix, so this relies on InvertAffine reading its input
    // before overwriting it. It suits affine matrices only, not projections.
    if (m)
        InvertAffine(*m, *m);
}

void E3_API::MatrixSetTranslation(MATRIX3D* m, const VECTOR3D* v) noexcept {
    if (m && v)
        ::MatrixSetTranslation(*m, *v);
}

void E3_API::MatrixTranslate(MATRIX3D* m, const VECTOR3D* v) noexcept {
    if (m && v)
        ::MatrixTranslate(*m, *v);
}

void E3_API::MatrixScale(MATRIX3D* m, const VECTOR3D* v) noexcept {
    if (m && v)
        ::MatrixScale(*m, *v);
}

void E3_API::MatrixRotateXYZ(MATRIX3D* m, const VECTOR3D* angles) noexcept {
    if (m && angles)
        ::MatrixRotateXYZ(*m, *angles);
}

void E3_API::MatrixRotateByKey(MATRIX3D* m, const AXISROTATION3D* rotation) noexcept {
    if (!m || !rotation)
        return;
    // The rotation is built apart and then multiplied onto m, so what m already held is kept; m
    // must therefore be initialised by the caller.
    MATRIX3D r;
    AxisRotationMatrix(*rotation, r);
    ::MatrixPostMultiply(*m, r);
}

void E3_API::MatrixRotateAxisAngle(MATRIX3D* m, const AXISANGLE3D* axisAngle) noexcept {
    if (!m || !axisAngle)
        return;
    MATRIX3D r;
    // This is the member function below, which takes pointers and itself goes through
    // AxisRotationMatrix, so both rotation methods share one construction.
    AxisAngleToMatrix(&r, axisAngle);
    ::MatrixPostMultiply(*m, r);
}

void E3_API::MatrixFromQuaternion(MATRIX3D* m, const QUAT3D* q) noexcept {
    if (m && q)
        ::MatrixFromQuaternion(*m, *q);
}

int32_t E3_API::DecomposeMatrix(const MATRIX3D* m, VECTOR3D* translation, VECTOR3D* angles, VECTOR3D* scale,
                                VECTOR3D* shear, float* perspective) noexcept {
    return m ? ::DecomposeMatrix(*m, translation, angles, scale, shear, perspective) : 0;
}

int32_t E3_API::DecomposeAffine(const MATRIX3D* m, AFFINEPARTSF* parts) noexcept {
    if (!m || !parts)
        return 0;
    // The free function works on the transposed layout, so rows and columns are swapped first: the
    // translation element m[3][0] moves to columnForm.m[0][3].
    MATRIX3D columnForm;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            columnForm.m[i][j] = m->m[j][i];
    AFFINEPARTS result;
    ::DecomposeAffine(columnForm, result);
    AffinePartsToFloat(result, *parts);
    // The quaternion handed out is the inverse of the one the decomposition found.
    // GetMatrixRotation takes its result from here and so carries the same sense of rotation;
    // leaving the inversion out would turn both the other way.
    QUAT3D q;
    q.x = parts->q[0];
    q.y = parts->q[1];
    q.z = parts->q[2];
    q.w = parts->q[3];
    ::QuaternionInvert(q);
    parts->q[0] = q.x;
    parts->q[1] = q.y;
    parts->q[2] = q.z;
    parts->q[3] = q.w;
    return 1;
}

int32_t E3_API::InvertAffineParts(const AFFINEPARTSF* parts, AFFINEPARTSF* out) noexcept {
    if (!parts || !out)
        return 0;
    // The work is done in double on local copies and out is written last, so parts and out may be
    // the same object.
    AFFINEPARTS in, inverse;
    AffinePartsFromFloat(*parts, in);
    ::InvertAffineParts(in, inverse);
    AffinePartsToFloat(inverse, *out);
    return 1;
}

void E3_API::MatrixPostMultiply(MATRIX3D* m, const MATRIX3D* other) noexcept {
    if (m && other)
        ::MatrixPostMultiply(*m, *other);
}

int32_t E3_API::MatrixIsIdentity(const MATRIX3D* m, double tolerance) noexcept {
    return m ? ::MatrixIsIdentity(*m, tolerance) : 0;
}

int32_t E3_API::MatrixEquals(const MATRIX3D* a, const MATRIX3D* b, double tolerance) noexcept {
    // A null on either side counts as unequal, even when both are null.
    return a && b ? ::MatrixEquals(*a, *b, tolerance) : 0;
}

void E3_API::MatrixRotationX(MATRIX3D* m, float angle) noexcept {
    if (m)
        ::MatrixRotationX(*m, angle);
}

void E3_API::MatrixRotationY(MATRIX3D* m, float angle) noexcept {
    if (m)
        ::MatrixRotationY(*m, angle);
}

void E3_API::MatrixRotationZ(MATRIX3D* m, float angle) noexcept {
    if (m)
        ::MatrixRotationZ(*m, angle);
}

void E3_API::AxisAngleToMatrix(MATRIX3D* out, const AXISANGLE3D* axisAngle) noexcept {
    if (!out || !axisAngle)
        return;
    // Copies axis and angle into the record type that AxisRotationMatrix takes; the angle is
    // passed on unconverted, in the same unit.
    AXISROTATION3D rotation;
    rotation.axis = axisAngle->axis;
    rotation.angle = axisAngle->angle;
    AxisRotationMatrix(rotation, *out);
}

void E3_API::MatrixMultiplyInverse(const MATRIX3D* a, MATRIX3D* out, const MATRIX3D* b) noexcept {
    if (!a || !out || !b)
        return;
    // Computes a times the inverse of b. The output is the second parameter here but the third in
    // MatrixInverseMultiply, and since all are MATRIX3D pointers the compiler catches a mix-up
    // only through const. The local inverse leaves b unchanged unless out is b.
    MATRIX3D inverse;
    InvertAffine(*b, inverse);
    ::MatrixMultiply(*a, inverse, *out);
}

void E3_API::MatrixInverseMultiply(const MATRIX3D* a, const MATRIX3D* b, MATRIX3D* out) noexcept {
    if (!a || !out || !b)
        return;
    // The inverse of b stands on the left although a is the first parameter. Matrix products
    // depend on order, so this is not interchangeable with MatrixMultiplyInverse.
    MATRIX3D inverse;
    InvertAffine(*b, inverse);
    ::MatrixMultiply(inverse, *a, *out);
}

void E3_API::GetMatrixRotationAngles(const MATRIX3D* m, VECTOR3D* angles) noexcept {
    // Null is passed for the parts that are not wanted, so DecomposeMatrix has to go on accepting
    // null for each output.
    if (m)
        ::DecomposeMatrix(*m, nullptr, angles, nullptr, nullptr, nullptr);
}

void E3_API::GetMatrixRotation(const MATRIX3D* m, QUAT3D* q) noexcept {
    AFFINEPARTSF parts;
    // A null m is caught inside the member DecomposeAffine, which answers 0; q is then left as it
    // was.
    if (!q || !DecomposeAffine(m, &parts))
        return;
    q->x = parts.q[0];
    q->y = parts.q[1];
    q->z = parts.q[2];
    q->w = parts.q[3];
}

void E3_API::QuaternionInvert(QUAT3D* q) noexcept {
    if (q)
        ::QuaternionInvert(*q);
}

void E3_API::QuaternionMultiply(QUAT3D* out, const QUAT3D* a, const QUAT3D* b) noexcept {
    if (out && a && b)
        ::QuaternionMultiply(*out, *a, *b);
}

void E3_API::QuaternionToAxisAngle(AXISANGLE3D* out, const QUAT3D* q) noexcept {
    if (out && q)
        ::QuaternionToAxisAngle(*out, *q);
}

void E3_API::MatrixToAxisAngle(AXISANGLE3D* out, const MATRIX3D* m) noexcept {
    if (out && m)
        ::MatrixToAxisAngle(*out, *m);
}

void E3_API::EulerToAxisAngle(AXISANGLE3D* out, const VECTOR3D* angles) noexcept {
    if (out && angles)
        ::EulerToAxisAngle(*out, *angles);
}

void E3_API::EulerToQuaternion(QUAT3D* out, const VECTOR3D* angles) noexcept {
    if (out && angles)
        ::EulerToQuaternion(*out, *angles);
}

void E3_API::AxisAngleToQuaternion(QUAT3D* out, const AXISANGLE3D* axisAngle) noexcept {
    if (out && axisAngle)
        ::AxisAngleToQuaternion(*out, *axisAngle);
}

void E3_API::MatrixToQuaternion(QUAT3D* out, const MATRIX3D* m) noexcept {
    // The interface puts the output first, the free function puts the matrix first.
    if (out && m)
        ::MatrixToQuaternion(*m, *out);
}

void E3_API::QuaternionSlerp(QUAT3D* out, const QUAT3D* a, const QUAT3D* b, float t, int32_t spins) noexcept {
    if (out && a && b)
        ::QuaternionSlerp(*out, *a, *b, t, spins);
}

void E3_API::ClampVector(VECTOR3D* v, float lo, float hi) noexcept {
    if (v)
        v->Clamp(lo, hi);
}

void E3_API::VectorNormalize(VECTOR3D* v) noexcept {
    if (v)
        v->Normalize();
}

double E3_API::VectorLength(const VECTOR3D* v) noexcept {
    // A null vector answers 0.0, the same as a vector of zero length.
    return v ? double(v->Length()) : 0.0;
}

void E3_API::GetMatrixScale(const MATRIX3D* m, VECTOR3D* scale) noexcept {
    if (m)
        ::DecomposeMatrix(*m, nullptr, nullptr, scale, nullptr, nullptr);
}

int32_t E3_API::GetPath(int32_t which, char* buffer, int32_t length) noexcept {
    if (!buffer || length <= 0)
        return 0;
    // Selector 0 is the path held by this object and always answers 1; selector 1 is the
    // framework's path and answers 1 only when that is not empty. Any other selector answers 0 and
    // leaves the buffer alone.
    if (which == 0) {
        CopyTextInto(buffer, size_t(length), path);
        return 1;
    }
    if (which == 1 && *FrameworkPath()) {
        CopyTextInto(buffer, size_t(length), FrameworkPath());
        return 1;
    }
    return 0;
}

int32_t E3_API::GetDirectoryPart(const char* pathText, char* buffer, int32_t size) noexcept {
    // The size is tested while still signed; -1 cast to size_t would pass for an enormous buffer.
    return size > 0 ? DirectoryPart(pathText, buffer, size_t(size)) : 0;
}

void E3_API::AppendBackslash(char* pathText, int32_t size) noexcept {
    if (size > 0)
        ::AppendBackslash(pathText, size_t(size));
}

const char* E3_API::GetMessageText(int32_t table, int32_t number) noexcept {
    // Only table 0 exists. The text is a constant of the program, so the caller must not free it;
    // an unlisted number such as 2 answers null.
    if (table != 0)
        return nullptr;
    for (const Message& message : kMessages)
        if (message.number == number)
            return message.text;
    return nullptr;
}

int32_t E3_API::AddCallback(E3_ENTRY entry) noexcept {
    // An entry already in the list is not added again, and 0 is the answer.
    if (FindRecord(entry) || !EnsureRecords())
        return 0;
    PLUGIN3D* record = new (std::nothrow) PLUGIN3D();
    if (!record)
        return 0;
    // Unlike in RegisterPlugIn, the status is not tested afterwards: the record is listed whatever
    // it says, even for a null entry. An answer of 1 therefore means listed, not accepted, and
    // code that walks the list has to check entry before calling it.
    SetUpRecord(*record, entry);
    if (g_records->Insert(record) < 0) {
        FreeRecord(record);
        return 0;
    }
    return 1;
}

int32_t E3_API::RemoveCallback(E3_ENTRY entry) noexcept {
    PLUGIN3D* record = FindRecord(entry);
    if (!record)
        return 0;
    // Taken out of the list before the entry is called, as in StopPlugins, so that a nested
    // RemoveCallback cannot free the record a second time.
    g_records->Remove(record);
    RemoveRecord(record);
    return 1;
}

void E3_API::QuaternionNormalize(QUAT3D* q) noexcept {
    if (q)
        ::QuaternionNormalize(*q);
}

void E3_API::OrthonormalizeMatrix(MATRIX3D* m) noexcept {
    if (m)
        ::OrthonormalizeMatrix(*m);
}
