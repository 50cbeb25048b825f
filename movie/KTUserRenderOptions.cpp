/*
 * Stores and loads one record of export settings as a version number followed by the values in a
 * fixed order. The templates list that order once, and Writer or Reader is passed in to give the
 * direction, so both sides stay in step. Loading branches on the version and fills in what an
 * older layout lacks.
 */
#include "movie/KTUserRenderOptions.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"

KT_IMPLEMENT_SERIAL(KTUserRenderOptions, KTObject, KT_VERSIONABLE_SCHEMA | 4)

namespace {

// Values 1-24, the layout every version starts with.
template <class Archive> void Values1To24(Archive& ar, KTUserRenderOptions& o) {
    // The order of these calls is the file layout; moving, adding or retyping one makes existing
    // files load wrongly.
    ar(o.m_setting1);
    ar(o.m_setting2);
    ar(o.m_fillMode);
    ar(o.m_option21);
    ar(o.m_option20);
    ar(o.m_lineColor);
    ar(o.m_option22);
    ar(o.m_edgeMode);
    ar(o.m_lineWidth);
    ar(o.m_factor);
    ar(o.m_amount);
    ar(o.m_choice);
    ar(o.m_qualityPreset);
    for (int32_t& v : o.m_settings14to19)
        ar(v);
    ar(o.m_setting20);
    for (int32_t& v : o.m_settings21to23)
        ar(v);
    ar(o.m_version1Flag);
}

template <class Archive> void Values25To28(Archive& ar, KTUserRenderOptions& o) {
    ar(o.m_setting25);
    ar(o.m_setting26);
    ar(o.m_setting27);
    ar(o.m_setting28);
}

struct Writer {
    KTArchive& archive;
    template <class T> void operator()(T& v) { archive << v; }
};
struct Reader {
    KTArchive& archive;
    template <class T> void operator()(T& v) { archive >> v; }
};

} // namespace

void KTUserRenderOptions::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        Writer w{ar};
        ar << kVersion;
        Values1To24(w, *this);
        Values25To28(w, *this);
        ar << m_setting29;
        return;
    }
    Reader r{ar};
    uint32_t version;
    ar >> version;
    switch (version) {
    case 1:
        Values1To24(r, *this);
        // Version 1 ends after value 24, so the next four are derived: preset 2 with a nonzero
        // flag gives 1, 10, 0 and 256.
        m_setting25 = 1;
        switch (m_qualityPreset) {
        case 1:
            m_setting26 = 4, m_setting27 = 0;
            break;
        case 2:
            m_setting26 = 10, m_setting27 = 0;
            break;
        case 3:
            m_setting26 = 20, m_setting27 = 0;
            break;
        default:
            m_setting26 = 10, m_setting27 = 1;
            break;
        }
        m_setting28 = m_version1Flag != 0 ? 256 : 0;
        break;
    case 2:
    case 3:
        Values1To24(r, *this);
        Values25To28(r, *this);
        // The stored preset has to be read to keep the position in the archive, but its value is
        // dropped for these versions.
        m_qualityPreset = 0;
        break;
    case 4:
        Values1To24(r, *this);
        Values25To28(r, *this);
        ar >> m_setting29;
        break;
    default:
        ThrowArchiveException(KTArchiveException::badSchema);
    }
    m_version = version;
}
