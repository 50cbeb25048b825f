#pragma once
// Scene files for the tests: sample documents, files of every stored version laid out from the records'
// own writers, and compound files laid out byte by byte from the format's rules (a 512-byte header, the
// allocation table, a directory with the root entry and "Contents", the stream in the mini stream below
// 4096 bytes and in regular sectors above) or written by libgsf's own tool.

#include "app/CAppDoc.h"
#include "app/SceneFileRecords.h"
#include "export/CExportData.h"
#include "foundation/CVector.h"
#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"
#include "foundation/UndoManager.h"
#include "geometry/CCubeObject.h"
#include "geometry/CSphereObject.h"
#include "scene/CAnimationParameters.h"
#include "scene/CCameraObject.h"
#include "scene/CExtentObject.h"
#include "scene/CLightObject.h"
#include "scene/CSceneObject.h"
#include "scene/KTCloneObject.h"
#include "tests/support/ArchiveBytes.h"

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

namespace scenefiletest {

using kalvotest::Bytes;

inline std::filesystem::path MakeTemporaryFolder(const char* stem) {
    std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
    return ::mkdtemp(pattern.data());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline double Double(const Bytes& bytes, size_t at) {
    double value = 0;
    std::memcpy(&value, bytes.data() + at, 8);
    return value;
}

// The document's scene file, written into memory.
inline Bytes SaveScene(CAppDoc& doc) {
    return kalvotest::Store([&](KTArchive& ar) { doc.SerializeScene(ar); });
}

// The bytes loaded into the document: the archive cause of the failure, -1 for another, 0 for none.
inline int LoadScene(CAppDoc& doc, const Bytes& bytes) {
    return kalvotest::Load(bytes, [&](KTArchive& ar) { doc.SerializeScene(ar); });
}

// The object is managed, as the program's objects are: the scene frees it.
inline C3DObject* AddNamed(CSceneObject* scene, C3DObject* object, const char* name) {
    object->EnableUndo();
    object->SetName(name);
    object->SetDescription(name);
    scene->AddObject(object, false, false, false);
    return object;
}

// A key at time t: the object placed there in animate mode.
inline void AddKey(CSceneObject* scene, C3DObject* object, double t, const CVector& place) {
    scene->SetAnimateMode();
    scene->SetTime(t);
    object->SetPosition(place);
    scene->ClearAnimateMode();
    scene->SetTime(0);
}

inline constexpr int kSampleDocumentCount = 3;
inline const char* SampleDocumentName(int kind) {
    static const char* const kNames[] = {"a new document", "boxes, a light and a camera with keys",
                                         "a sphere and an array of its clones"};
    return kind >= 0 && kind < kSampleDocumentCount ? kNames[kind] : "?";
}

// The offset of the first byte that differs, or -1 when the two are equal.
inline long FirstDifference(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return long(i);
    return a.size() == b.size() ? -1 : long(n);
}
inline long FirstDifference(const Bytes& a, const Bytes& b) {
    return FirstDifference(std::string(a.begin(), a.end()), std::string(b.begin(), b.end()));
}

// A new document as the program makes one, then the content of the kind.
inline void FillDocument(CAppDoc& doc, int kind) {
    doc.OnNewDocument();
    KTUndoSuppressor suppress;
    CSceneObject* scene = doc.GetScene();
    if (kind == 1) {
        auto* box = new CCubeObject;
        box->Regenerate();
        AddNamed(scene, box, "Box A");
        auto* other = new CCubeObject;
        other->Regenerate();
        AddNamed(scene, other, "Box B");
        AddKey(scene, box, 5.0, CVector(1, 2, 3));
        CLightObject* light = scene->AddNewLight(false, false, false);
        if (light != nullptr)
            light->SetColor(CColor(0.5f, 0.25f, 1.0f));
        if (CCameraObject* camera = scene->AddNewCamera(false, false))
            AddKey(scene, camera, 8.0, CVector(0, 0, 12));
        doc.SetNudgeStep(250);
    } else if (kind == 2) {
        auto* sphere = new CSphereObject;
        sphere->BuildGeometry();
        AddNamed(scene, sphere, "Ball");
        auto* clone = static_cast<KTCloneObject*>(KTCloneObject::MakeClone(sphere, scene));
        scene->AddObject(clone, false, false, false);
        clone->SetArrayCountX(3);
        clone->SetArrayCountY(1);
        clone->SetArraySpacingX(2.5);
        clone->SetArraySpacingY(2.5);
        AddKey(scene, sphere, 90.0, CVector(0, 3, 0));
        doc.GetAnimationParameters().framesPerSecond = 30;
    }
    // The length as the time line keeps it: the end of the animation.
    doc.GetAnimationParameters().length = doc.GetAnimationEndTime();
}

// A file of a stored version laid out from the records' own writers in that version's order.
struct OldLayout {
    uint32_t version = 8;
    bool magic = true;
    uint32_t formatWord = 0x00051234;
    uint32_t framesPerSecond = 24;
    double length = 48.0;
    bool inSeconds = false;
    float extentWidth = 4.5f;
    uint32_t documentFlags = 0x20;
    double nudgeStep = 250.0;
    double openingTime = 2.0;
    uint32_t viewOptions = 0x5;
    uint32_t viewLayout = 6;
    int32_t maximizedView = 2;
    bool repeatName = false;
    // More objects after the first box, when set.
    std::function<void(CSceneObject*)> populate;
    double keyTime = 0.0;
    // Versions 1 to 4: the fit flag and zoom of the view-state records of views 0 and 1, and whether the
    // scene holds the old view cameras the camera names of the views name ("Front", "Top").
    int32_t viewFit[2] = {1, 1};
    double viewZoom[2] = {1.0, 1.0};
    bool oldViewCameras = false;

    Bytes Build() const {
        CAnimationParameters animation;
        animation.framesPerSecond = framesPerSecond;
        animation.length = length;
        if (inSeconds)
            animation.flags |= CAnimationParameters::kTimeInSeconds;
        else
            animation.flags &= ~CAnimationParameters::kTimeInSeconds;
        CExportData exportData;
        CExtentObject extent;
        extent.SetSize(CSVector2D(extentWidth, 2.0f));
        CSceneObject* scene = nullptr;
        {
            KTUndoSuppressor suppress;
            scene = new CSceneObject;
            scene->EnableUndo();
            scene->AddRef();
            auto* box = new CCubeObject;
            box->Regenerate();
            AddNamed(scene, box, "Box A");
            if (keyTime > 0)
                AddKey(scene, box, keyTime, CVector(4, 0, 0));
            if (repeatName) {
                auto* twin = new CCubeObject;
                twin->Regenerate();
                AddNamed(scene, twin, "Box A");
            }
            if (populate)
                populate(scene);
            if (oldViewCameras)
                for (const char* name : {"Front", "Top"})
                    scene->CreateViewCamera(KTString(name));
        }
        auto viewState = [&](KTArchive& ar, int view) {
            ar.WriteDWord(1);
            ar.WriteDWord(uint32_t(viewFit[view]));
            ar.WriteDWord(0);
            ar.WriteDouble(viewZoom[view]);
            ar.WriteDouble(viewZoom[view]);
        };
        auto settings = [&](KTArchive& ar) {
            animation.Serialize(ar);
            exportData.Serialize(ar);
            extent.Serialize(ar);
            ar.WriteDWord(documentFlags);
            ar.WriteDouble(nudgeStep);
            ar.WriteDouble(openingTime);
        };
        auto viewWords = [&](KTArchive& ar) {
            ar.WriteDWord(viewOptions);
            ar.WriteDWord(viewLayout);
            ar.WriteDWord(uint32_t(maximizedView));
        };
        const kalvotest::Bytes bytes = kalvotest::Store([&](KTArchive& ar) {
            if (magic) {
                ar.WriteDWord(scenefile::kMagic);
                ar.WriteDWord(version);
            } else {
                ar.WriteDWord(version);
            }
            ar.WriteDWord(formatWord);
            if (version >= 1 && version <= 4) {
                settings(ar);
                if (version <= 2)
                    for (int i = 0; i < 4; ++i)
                        ar.WriteDWord(0xDEAD0000u + uint32_t(i));
                ar.WriteDWord(viewOptions);
                ar.WriteString(KTString("Front"));
                ar.WriteString(KTString("Top"));
                viewState(ar, 0);
                viewState(ar, 1);
                scene->Serialize(ar);
            } else if (version == 5 || version == 6) {
                scene->Serialize(ar);
                settings(ar);
                viewWords(ar);
            } else {
                settings(ar);
                viewWords(ar);
                scene->Serialize(ar);
            }
        });
        {
            KTUndoSuppressor suppress;
            scene->Release();
        }
        return bytes;
    }
};

// A small valid scene file at the path, for tests that open one.
inline void WriteSceneFile(const std::string& path) {
    WriteBytes(path, OldLayout{}.Build());
}

// --- Compound files

struct CompoundOptions {
    bool withContents = true;
    // Regular sectors even for a small stream.
    bool regular = false;
    // Overrides of the Contents entry (0: the true values).
    uint32_t statedSize = 0;
    uint32_t startSector = 0;
    // The stream's first sector points back at itself.
    bool fatLoop = false;
    // The file ends after this many bytes (0: whole).
    size_t cutAt = 0;
};

inline constexpr uint32_t kFreeSector = 0xFFFFFFFF;
inline constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr uint32_t kFatSector = 0xFFFFFFFD;
inline constexpr uint32_t kNoStream = 0xFFFFFFFF;

inline void Put16(Bytes& b, size_t at, uint16_t v) {
    std::memcpy(b.data() + at, &v, 2);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

// One directory entry of 128 bytes.
inline void DirectoryEntry(Bytes& sector, size_t at, const char* name, uint8_t type, uint32_t child,
                           uint32_t start, uint32_t size) {
    const size_t length = std::strlen(name);
    for (size_t i = 0; i < length; ++i)
        Put16(sector, at + 2 * i, uint16_t(uint8_t(name[i])));
    Put16(sector, at + 64, uint16_t(2 * (length + 1)));
    sector[at + 66] = type;
    sector[at + 67] = 1; // black
    Put32(sector, at + 68, kNoStream);
    Put32(sector, at + 72, kNoStream);
    Put32(sector, at + 76, child);
    Put32(sector, at + 116, start);
    Put32(sector, at + 120, size);
}

inline Bytes CompoundFileBytes(const Bytes& contents, const CompoundOptions& o) {
    constexpr size_t kSector = 512, kMini = 64, kCutoff = 4096;
    const bool mini = !o.regular && contents.size() < kCutoff && !contents.empty();
    // Sectors: 0 the allocation table, 1 the directory, then the mini table and the mini stream, or
    // the stream's own sectors.
    std::vector<Bytes> sectors(2);
    Bytes fat(kSector, 0xFF), directory(kSector, 0);
    auto setFat = [&fat](uint32_t index, uint32_t value) { Put32(fat, 4 * index, value); };
    setFat(0, kFatSector);
    setFat(1, kEndOfChain);
    uint32_t miniFatStart = kEndOfChain, miniFatCount = 0, rootStart = kEndOfChain, rootSize = 0;
    uint32_t contentsStart = kEndOfChain;
    auto addChain = [&](const Bytes& data) -> uint32_t {
        const uint32_t first = uint32_t(sectors.size());
        for (size_t at = 0; at < data.size(); at += kSector) {
            Bytes sector(kSector, 0);
            std::memcpy(sector.data(), data.data() + at, std::min(kSector, data.size() - at));
            sectors.push_back(sector);
            const uint32_t index = uint32_t(sectors.size() - 1);
            setFat(index, at + kSector < data.size() ? index + 1 : kEndOfChain);
        }
        return data.empty() ? kEndOfChain : first;
    };
    if (mini) {
        const size_t miniSectors = (contents.size() + kMini - 1) / kMini;
        Bytes miniFat(kSector, 0xFF);
        for (size_t i = 0; i < miniSectors; ++i)
            Put32(miniFat, 4 * i, i + 1 < miniSectors ? uint32_t(i + 1) : kEndOfChain);
        miniFatStart = addChain(miniFat);
        miniFatCount = 1;
        Bytes stream(miniSectors * kMini, 0);
        std::memcpy(stream.data(), contents.data(), contents.size());
        rootStart = addChain(stream);
        rootSize = uint32_t(stream.size());
        contentsStart = 0;
    } else {
        contentsStart = addChain(contents);
    }
    if (o.fatLoop && contentsStart != kEndOfChain && !mini)
        setFat(contentsStart, contentsStart);
    if (o.startSector != 0)
        contentsStart = o.startSector;
    const uint32_t size = o.statedSize != 0 ? o.statedSize : uint32_t(contents.size());
    for (size_t entry = 0; entry < 4; ++entry)
        for (size_t field : {68u, 72u, 76u})
            Put32(directory, entry * 128 + field, kNoStream);
    DirectoryEntry(directory, 0, "Root Entry", 5, o.withContents ? 1 : 2, rootStart, rootSize);
    if (o.withContents)
        DirectoryEntry(directory, 128, "Contents", 2, kNoStream, contentsStart, size);
    else
        DirectoryEntry(directory, 256, "Other", 2, kNoStream, contentsStart, size);
    Bytes header(kSector, 0);
    const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(header.data(), signature, 8);
    Put16(header, 24, 0x003E);
    Put16(header, 26, 3);
    Put16(header, 28, 0xFFFE);
    Put16(header, 30, 9);
    Put16(header, 32, 6);
    Put32(header, 44, 1);
    Put32(header, 48, 1);
    Put32(header, 56, uint32_t(kCutoff));
    Put32(header, 60, miniFatStart);
    Put32(header, 64, miniFatCount);
    Put32(header, 68, kEndOfChain);
    Put32(header, 72, 0);
    for (size_t i = 0; i < 109; ++i)
        Put32(header, 76 + 4 * i, i == 0 ? 0 : kFreeSector);
    sectors[0] = fat;
    sectors[1] = directory;
    Bytes file = header;
    for (const Bytes& sector : sectors)
        file.insert(file.end(), sector.begin(), sector.end());
    if (o.cutAt != 0 && o.cutAt < file.size())
        file.resize(o.cutAt);
    return file;
}

// The stream as python3-olefile reads it from the file; "<error>" when it cannot.
inline std::string OlefileStream(const std::string& path, const std::string& name) {
    const std::string command =
        "/usr/bin/python3 -c \"import olefile,sys; "
        "sys.stdout.buffer.write(olefile.OleFileIO(sys.argv[1]).openstream(sys.argv[2]).read())\" '" +
        path + "' '" + name + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "<error>";
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    return ::pclose(pipe) == 0 ? out : "<error>";
}

// A compound file whose "Contents" stream holds the bytes, written by libgsf's command-line tool.
inline bool WriteCompoundWithGsf(const std::filesystem::path& folder, const std::string& path,
                                 const Bytes& bytes) {
    const std::filesystem::path work = folder / "gsf-work";
    std::filesystem::create_directories(work);
    WriteBytes((work / "Contents").string(), bytes);
    const std::string command =
        "cd '" + work.string() + "' && gsf createole '" + path + "' Contents >/dev/null 2>&1";
    const bool ok = std::system(command.c_str()) == 0;
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    return ok;
}

} // namespace scenefiletest
