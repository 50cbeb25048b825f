// The user preferences in the profile: defaults, the copy rules, every field through Save and Load,
// profiles written by hand, and stored values that must not reach the record.
#include "app/CUserPreferences.h"

#include <wx/buffer.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/app.h>
#include <wx/init.h>

#include <gtest/gtest.h>

#include "foundation/KTArchive.h"
#include "foundation/KTFile.h"
#include "tests/support/ResourceEnvironment.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives the modeler state values that tell it apart from a fresh one. Each viewport gets its own
// numbers (viewport 1 holds kind 1 and distance 11.0), so viewports stored in the wrong order
// would change the serialized bytes.
KTModelerState ChangedState() {
    KTModelerState state;
    state.activeViewport = 2;
    state.fullRecompute = 1;
    state.constraintAxes = CVector(1, 0, 1);
    state.nudgeStep = 25;
    state.weldTolerance = 3;
    state.falloffStrength = 0.5f;
    state.inflateStep = 0.25f;
    state.viewportLayout = 1;
    state.valid = 1;
    for (int v = 0; v < KTModelerState::kViewports; ++v) {
        state.viewports[v].viewKind = v;
        state.viewports[v].viewingDistances[3] = 10.0 + v;
        state.viewports[v].valid = 1;
    }
    return state;
}

// Turns a state into its archive bytes, so two states can be compared by what they serialize.
// Works on a copy because the argument is const. The archive buffers its output, so it is closed
// before the file's bytes are read. The 1024 given to the memory file is not a limit: the
// damaged-block test below requires more than 4096 bytes.
std::vector<uint8_t> StateBytes(const KTModelerState& state) {
    KTModelerState copy(state);
    KTMemoryFile file(1024);
    KTArchive ar(&file, KTArchive::store, KTArchive::kDefaultBufferSize);
    copy.Serialize(ar);
    ar.Close();
    return std::vector<uint8_t>(file.GetData(), file.GetData() + file.GetLength());
}

// Every field differs from its default but the undo limit and the nudge step, whose defaults are the
// values worth a round trip (-1 stored unsigned, 0.1 as a float).
CUserPreferences Changed() {
    CUserPreferences p;
    p.hardwareAcceleration = 1;
    p.vectorExportType = 16;
    p.alternateExportType = 5;
    p.outputExtent.SetUnits(CExtentObject::unitCentimeters);
    p.outputExtent.SetSize(CSVector2D(12.7f, 9.53f));
    p.textFontName = "DejaVu Serif";
    p.extrusionDepth = 0.35f;
    p.bevelStyle = 3;
    p.bevelDepth = 0.0125f;
    p.lengthIsFrameCount = 0;
    p.frameRate = 30;
    p.showModelerNotice = 0;
    p.undoLimit = -1;
    p.cameraBankLock = 1;
    p.nudgeStep = 0.1f;
    p.viewportLayout = 6;
    // 0x00FF8040 is 16744512 in decimal, the text the round-trip test looks for on disk.
    p.backgroundColor = 0x00FF8040;
    p.confirmMeshConversion = 0;
    // The top bit is set on purpose: the value is 2147483653, above the signed 32-bit maximum, so
    // a detour through a signed integer would not bring it back.
    p.navigationButtons = 0x80000005u;
    p.modelerState = ChangedState();
    return p;
}

// Compares the fields without the modeler state, for tests where the two are expected to differ.
// Floats are compared exactly, not within a tolerance, because the stored text has to give back
// the same float.
void ExpectSameFields(const CUserPreferences& a, const CUserPreferences& b) {
    EXPECT_EQ(a.hardwareAcceleration, b.hardwareAcceleration);
    EXPECT_EQ(a.vectorExportType, b.vectorExportType);
    EXPECT_EQ(a.alternateExportType, b.alternateExportType);
    EXPECT_EQ(a.outputExtent.GetUnits(), b.outputExtent.GetUnits());
    EXPECT_EQ(a.outputExtent.GetWidth(), b.outputExtent.GetWidth());
    EXPECT_EQ(a.outputExtent.GetHeight(), b.outputExtent.GetHeight());
    EXPECT_EQ(a.outputExtent.GetPixelWidth(), b.outputExtent.GetPixelWidth());
    EXPECT_STREQ(a.textFontName.GetString(), b.textFontName.GetString());
    EXPECT_EQ(a.extrusionDepth, b.extrusionDepth);
    EXPECT_EQ(a.bevelStyle, b.bevelStyle);
    EXPECT_EQ(a.bevelDepth, b.bevelDepth);
    EXPECT_EQ(a.lengthIsFrameCount, b.lengthIsFrameCount);
    EXPECT_EQ(a.frameRate, b.frameRate);
    EXPECT_EQ(a.showModelerNotice, b.showModelerNotice);
    EXPECT_EQ(a.undoLimit, b.undoLimit);
    EXPECT_EQ(a.cameraBankLock, b.cameraBankLock);
    EXPECT_EQ(a.nudgeStep, b.nudgeStep);
    EXPECT_EQ(a.viewportLayout, b.viewportLayout);
    EXPECT_EQ(a.backgroundColor, b.backgroundColor);
    EXPECT_EQ(a.confirmMeshConversion, b.confirmMeshConversion);
    EXPECT_EQ(a.navigationButtons, b.navigationButtons);
}

// Adds the modeler state, compared as archive bytes. A member that Serialize does not write is
// therefore not compared.
void ExpectSame(const CUserPreferences& a, const CUserPreferences& b) {
    ExpectSameFields(a, b);
    EXPECT_EQ(StateBytes(a.modelerState), StateBytes(b.modelerState));
}

// Reads a string resource. The profile's group and key names come from here, so the resource
// environment must be set up before any test builds a path or a profile text.
std::string Text(uint32_t id) {
    KTString text;
    text.LoadString(id);
    return text.GetString();
}

// A profile file of its own, set as the program's profile.
class UserPreferences : public ::testing::Test {
protected:
    // Sets up only what is not there yet, so the suite runs alone or inside a program that already
    // has its resources and a wx application. s_initialized records that this suite started wx
    // itself; only then does the teardown shut it down.
    static void SetUpTestSuite() {
        if (!GetAppInstance())
            testsupport::ResourceEnvironment().SetUp();
        // The profile's file needs wx's standard paths, which need an application object.
        if (!wxTheApp)
            s_initialized = wxInitialize();
    }
    static void TearDownTestSuite() {
        if (s_initialized)
            wxUninitialize();
        s_initialized = false;
    }

    void SetUp() override {
        // The process id and the test's name keep test processes that run side by side out of each
        // other's folder. Whatever an earlier run left under the same name is removed before the
        // folder is made.
        m_folder =
            fs::temp_directory_path() / ("kalvo-prefs-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_path = m_folder / "profile.conf";
        // Set hands back the profile it replaces without deleting it. It is kept for TearDown, and
        // the test starts with no profile at all until it calls Open.
        m_previous = wxConfigBase::Set(nullptr);
    }

    void TearDown() override {
        // The profile is closed before its folder goes, because deleting a wxFileConfig writes its
        // pending changes to the file.
        Close();
        wxConfigBase::Set(m_previous);
        fs::remove_all(m_folder);
    }

    // Opens the profile file (written to disk first when one is open).
    wxFileConfig* Open() {
        // Closing first makes the new object parse what the old one wrote, so a Load after Open
        // sees values that went through the file's text. A pointer returned by an earlier Open is
        // dangling from here on.
        Close();
        m_config = new wxFileConfig(wxEmptyString, wxEmptyString, m_path.string(), wxEmptyString,
                                    wxCONFIG_USE_LOCAL_FILE);
        wxConfigBase::Set(m_config);
        return m_config;
    }

    void Close() {
        if (!m_config)
            return;
        // The global pointer is cleared before the delete, so nothing can reach the deleted object
        // through wxConfigBase. The delete then writes pending changes. With no profile open the
        // method does nothing, so calling it twice does no harm.
        wxConfigBase::Set(nullptr);
        delete m_config;
        m_config = nullptr;
    }

    // Replaces the file with text and opens it.
    void OpenText(const std::string& text) {
        // The old profile must be closed before the text is written; closed later, its pending
        // changes would overwrite the new text. The temporary stream is destroyed at the end of
        // its statement, so the text is in the file before Open parses it.
        Close();
        std::ofstream(m_path) << text;
        Open();
    }

    // The leading slash makes the path absolute, so it does not depend on the group the profile
    // currently stands in.
    static wxString Path(uint32_t id) { return wxString::FromUTF8("/" + Text(kPrefsGroup) + "/" + Text(id)); }

    // Changes the entry in the open profile object only; the file gets it at the next Open or
    // Close. A failed ASSERT leaves this helper, not the test that called it.
    void Write(uint32_t id, const std::string& text) {
        ASSERT_TRUE(m_config->Write(Path(id), wxString::FromUTF8(text)));
    }

    static inline bool s_initialized = false;
    fs::path m_folder;
    fs::path m_path;
    // Owned by the fixture. While it is set, it is also the program's current profile.
    wxFileConfig* m_config = nullptr;
    wxConfigBase* m_previous = nullptr; // the program's profile, if any, while a test runs
};

TEST_F(UserPreferences, AFirstStartGivesEveryDefault) {
    Open();
    CUserPreferences p;
    // The file does not exist yet, and Load still reports success: missing entries are no failure
    // and leave the defaults in place.
    EXPECT_TRUE(p.Load());
    EXPECT_EQ(p.outputExtent.GetUnits(), CExtentObject::unitPixels);
    EXPECT_EQ(p.outputExtent.GetWidth(), 400.0f);
    EXPECT_EQ(p.outputExtent.GetHeight(), 300.0f);
    EXPECT_EQ(p.outputExtent.GetPixelWidth(), 400);
    EXPECT_EQ(p.outputExtent.GetPixelHeight(), 300);
    EXPECT_STREQ(p.textFontName.GetString(), "Arial");
    EXPECT_EQ(p.frameRate, 12);
    EXPECT_EQ(p.undoLimit, -1);
    EXPECT_EQ(p.backgroundColor, 0x00808080u);
    EXPECT_EQ(p.confirmMeshConversion, 1);
    EXPECT_EQ(p.navigationButtons, 0u);
    EXPECT_EQ(p.hardwareAcceleration, 0);
    EXPECT_EQ(p.vectorExportType, 13);
    EXPECT_EQ(p.alternateExportType, 12);
    EXPECT_EQ(p.extrusionDepth, 0.2f);
    EXPECT_EQ(p.bevelStyle, 0);
    EXPECT_EQ(p.bevelDepth, 0.05f);
    EXPECT_EQ(p.lengthIsFrameCount, 1);
    EXPECT_EQ(p.showModelerNotice, 1);
    EXPECT_EQ(p.cameraBankLock, 0);
    EXPECT_EQ(p.nudgeStep, 0.1f);
    EXPECT_EQ(p.viewportLayout, 0);
    EXPECT_EQ(StateBytes(p.modelerState), StateBytes(KTModelerState()));
}

TEST_F(UserPreferences, SetDefaultsKeepsTheModelerState) {
    // Starts from a changed record, so a field that SetDefaults forgot would differ from the fresh
    // record below.
    CUserPreferences p = Changed();
    p.SetDefaults();
    ExpectSameFields(p, CUserPreferences());
    EXPECT_EQ(StateBytes(p.modelerState), StateBytes(ChangedState()));
}

TEST_F(UserPreferences, TheCopyConstructorCopiesTheModelerStateAndTheAssignmentKeepsIt) {
    const CUserPreferences changed = Changed();
    const CUserPreferences copy(changed);
    ExpectSame(copy, changed);

    // The target starts with a default modeler state, so finding the default bytes afterwards
    // shows that the assignment left the state out. Code that needs the state as well has to use
    // the copy constructor.
    CUserPreferences assigned;
    assigned = changed;
    ExpectSameFields(assigned, changed);
    EXPECT_EQ(StateBytes(assigned.modelerState), StateBytes(KTModelerState()));
}

TEST_F(UserPreferences, EveryFieldSurvivesSaveAndLoadExactly) {
    Open();
    CUserPreferences saved = Changed();
    EXPECT_TRUE(saved.Save());
    EXPECT_TRUE(saved.SaveModelerState());
    // On disk without closing the profile, as text.
    wxFileConfig onDisk(wxEmptyString, wxEmptyString, m_path.string(), wxEmptyString,
                        wxCONFIG_USE_LOCAL_FILE);
    // The undo limit -1 is stored as unsigned 32-bit, 4294967295. The nudge step is written as the
    // double nearest to the float 0.1f, with enough digits to give the same float again. A second
    // profile object reads the file while the first is still open, so Save itself must have
    // written it.
    for (auto [id, text] : {std::pair<uint32_t, const char*>{kPrefsUndoLimit, "4294967295"},
                            {kPrefsNavigationButtons, "2147483653"},
                            {kPrefsFrameRate, "30"},
                            {kPrefsNudgeStep, "0.10000000149011612"},
                            {kPrefsBackgroundColor, "16744512"}}) {
        wxString stored;
        EXPECT_TRUE(onDisk.Read(Path(id), &stored)) << Text(id);
        EXPECT_EQ(stored, text) << Text(id);
    }

    Open();
    CUserPreferences loaded;
    // Changed() uses the default values for these two fields, so without other starting values a
    // Load that skipped them would still pass.
    loaded.undoLimit = 7; // the stored -1 must replace these
    loaded.nudgeStep = 2.5f;
    EXPECT_TRUE(loaded.Load());
    ExpectSame(loaded, saved);
}

TEST_F(UserPreferences, SaveLeavesTheModelerStateAloneAndSaveModelerStateTheFields) {
    Open();
    CUserPreferences first = Changed();
    // Stores the block alone; the Save below then stores the fields alone. Each has to leave the
    // other's entries untouched for the checks after Open to hold.
    first.SaveModelerState();
    CUserPreferences second;
    second.Save(); // the defaults, without touching the stored block

    Open();
    // The record starts as the opposite of the file: changed fields and a default state, where the
    // file has default fields and a changed state. Whatever matches afterwards was loaded.
    CUserPreferences loaded = Changed();
    loaded.modelerState = KTModelerState();
    loaded.Load();
    ExpectSameFields(loaded, CUserPreferences());
    EXPECT_EQ(StateBytes(loaded.modelerState), StateBytes(ChangedState()));

    CUserPreferences blockOnly = Changed();
    // The frame rate 50 exists only in this record. SaveModelerState must not store it, so the
    // last Load still finds the 12 that second.Save() wrote.
    blockOnly.frameRate = 50;
    blockOnly.modelerState = KTModelerState();
    blockOnly.SaveModelerState();
    Open();
    loaded.Load();
    EXPECT_EQ(loaded.frameRate, 12);
    EXPECT_EQ(StateBytes(loaded.modelerState), StateBytes(KTModelerState()));
}

TEST_F(UserPreferences, WithoutAProfileNothingIsReadOrWritten) {
    // No Open here, so no profile is set. The three calls report success, the record keeps its
    // values and no file appears.
    CUserPreferences p = Changed();
    EXPECT_TRUE(p.Load());
    ExpectSame(p, Changed());
    EXPECT_TRUE(p.Save());
    EXPECT_TRUE(p.SaveModelerState());
    EXPECT_FALSE(fs::exists(m_path));
}

TEST_F(UserPreferences, AProfileWrittenAsTextLoads) {
    // Several values sit at the edge of what is accepted: frame rate 99, viewport layout 6 and
    // bevel style 4 load here, while 100, 7 and 5 are refused in the test of hostile values. The
    // undo limit is written as a plain -1, which loads just like the unsigned form that Save
    // writes.
    const std::string text = "[" + Text(kPrefsGroup) + "]\n" +                 //
                             Text(kPrefsHardwareAcceleration) + "=1\n" +       //
                             Text(kPrefsVectorExportType) + "=9\n" +           //
                             Text(kPrefsAlternateExportType) + "=4.9\n" +      // truncated
                             Text(kPrefsOutputWidth) + "=6.5\n" +              //
                             Text(kPrefsOutputHeight) + "=4.25\n" +            //
                             Text(kPrefsOutputUnits) + "=0\n" +                //
                             Text(kPrefsTextFontName) + "=Liberation Sans\n" + //
                             Text(kPrefsExtrusionDepth) + "=1e-3\n" +          //
                             Text(kPrefsBevelStyle) + "=4\n" +                 //
                             Text(kPrefsFrameRate) + "=99\n" +                 //
                             Text(kPrefsUndoLimit) + "=-1\n" +                 //
                             Text(kPrefsNudgeStep) + "=0.01\n" +               //
                             Text(kPrefsViewportLayout) + "=6\n" +             //
                             Text(kPrefsBackgroundColor) + "=16777215\n" +     //
                             Text(kPrefsConfirmMeshConversion) + "=0\n" +      //
                             Text(kPrefsNavigationButtons) + "=4294967295\n";
    OpenText(text);
    CUserPreferences p;
    // Moved off its default of -1, so the -1 in the text has to be read to pass.
    p.undoLimit = 3;
    p.Load();
    EXPECT_EQ(p.hardwareAcceleration, 1);
    EXPECT_EQ(p.vectorExportType, 9);
    EXPECT_EQ(p.alternateExportType, 4);
    EXPECT_EQ(p.outputExtent.GetWidth(), 6.5f);
    EXPECT_EQ(p.outputExtent.GetHeight(), 4.25f);
    EXPECT_EQ(p.outputExtent.GetUnits(), CExtentObject::unitInches);
    EXPECT_STREQ(p.textFontName.GetString(), "Liberation Sans");
    EXPECT_EQ(p.extrusionDepth, 0.001f);
    EXPECT_EQ(p.bevelStyle, 4);
    EXPECT_EQ(p.frameRate, 99);
    EXPECT_EQ(p.undoLimit, -1);
    EXPECT_EQ(p.nudgeStep, 0.01f);
    EXPECT_EQ(p.viewportLayout, 6);
    EXPECT_EQ(p.backgroundColor, 0x00FFFFFFu);
    EXPECT_EQ(p.confirmMeshConversion, 0);
    EXPECT_EQ(p.navigationButtons, 0xFFFFFFFFu);
    // Values the text leaves out keep their defaults.
    EXPECT_EQ(p.bevelDepth, 0.05f);
    EXPECT_EQ(p.frameRate, 99);
    EXPECT_EQ(p.showModelerNotice, 1);
}

TEST_F(UserPreferences, TheSizeLoadsOnlyAsAPairAndTheUnitsWithoutConvertingIt) {
    // A width or height alone is ignored and both stay 400 by 300. Units alone are taken over and
    // the numbers stay: "1" gives 400 by 300 centimeters, not a converted size. In the last case
    // "nan" spoils the pair, yet the units still change to inches.
    struct Case {
        const char *width, *height, *units; // null: not stored
        int32_t expectedUnits;
        float expectedWidth, expectedHeight;
    } const cases[] = {
        {"800", nullptr, nullptr, CExtentObject::unitPixels, 400, 300},
        {nullptr, "800", nullptr, CExtentObject::unitPixels, 400, 300},
        {nullptr, nullptr, "1", CExtentObject::unitCentimeters, 400, 300},
        {"800", "600", nullptr, CExtentObject::unitPixels, 800, 600},
        {"800", "nan", "0", CExtentObject::unitInches, 400, 300},
    };
    for (const Case& c : cases) {
        // A null member leaves its line out of the text altogether, which is not the same as an
        // entry with an empty value.
        std::string lines = "[" + Text(kPrefsGroup) + "]\n";
        if (c.width)
            lines += Text(kPrefsOutputWidth) + "=" + c.width + "\n";
        if (c.height)
            lines += Text(kPrefsOutputHeight) + "=" + c.height + "\n";
        if (c.units)
            lines += Text(kPrefsOutputUnits) + "=" + c.units + "\n";
        SCOPED_TRACE(lines);
        OpenText(lines);
        CUserPreferences p;
        p.Load();
        EXPECT_EQ(p.outputExtent.GetUnits(), c.expectedUnits);
        EXPECT_EQ(p.outputExtent.GetWidth(), c.expectedWidth);
        EXPECT_EQ(p.outputExtent.GetHeight(), c.expectedHeight);
    }
}

TEST_F(UserPreferences, HostileValuesLeaveEveryFieldAsItWas) {
    // Refused for every numeric entry. Some are not finite or too large, others are numbers only
    // to a lenient parser: trailing letters, a leading space, hexadecimal, a plus sign, a decimal
    // comma.
    const std::vector<std::string> anyNumber = {"nan", "inf",   "-inf", "1e300", "-1e300", "1e999", "text",
                                                "",    "12abc", " 12",  "0x10",  "+1",     "1,5"};
    struct Case {
        uint32_t id;
        // Many of these would look valid after a careless cast. 4294967296 wraps to 0 in 32 bits,
        // and 4294967294 would become an undo limit of -2. 4294967295 is missing from the undo
        // limit's list because it is the stored form of -1. 3.5e38 fits a double but not a float.
        std::vector<std::string> outOfRange;
    } const cases[] = {
        {kPrefsHardwareAcceleration, {"2147483648", "-2147483649"}},
        {kPrefsVectorExportType, {"8", "18", "-5", "100"}},
        {kPrefsAlternateExportType, {"3", "13"}},
        {kPrefsOutputWidth, {"0", "-5", "1e39"}},
        {kPrefsOutputHeight, {"0", "-0.5"}},
        {kPrefsOutputUnits, {"3", "-1", "4294967295", "4294967296"}},
        {kPrefsExtrusionDepth, {"3.5e38"}},
        {kPrefsBevelStyle, {"5", "-1"}},
        {kPrefsBevelDepth, {"-3.5e38"}},
        {kPrefsLengthIsFrameCount, {"4294967296"}},
        {kPrefsFrameRate, {"0", "0.5", "100", "-5"}},
        {kPrefsShowModelerNotice, {"1e10"}},
        {kPrefsUndoLimit, {"1000", "-2", "4294967294", "4294967296", "-2147483649"}},
        {kPrefsCameraBankLock, {"-1e10"}},
        {kPrefsNudgeStep, {"0.001", "10.5", "-5", "0"}},
        {kPrefsViewportLayout, {"7", "-1", "100"}},
        {kPrefsBackgroundColor, {"-5", "4294967296"}},
        {kPrefsConfirmMeshConversion, {"2147483648"}},
        {kPrefsNavigationButtons, {"-1", "4294967296"}},
        {kPrefsModelerStateLength, {"0", "-5"}},
    };
    Open();
    const CUserPreferences stored = Changed();
    stored.Save();
    // The copy constructor takes the modeler state along, so the temporary stores the block of
    // ChangedState(). Every case starts from this complete, valid profile.
    CUserPreferences(stored).SaveModelerState();
    for (const Case& c : cases) {
        std::vector<std::string> values = anyNumber;
        values.insert(values.end(), c.outOfRange.begin(), c.outOfRange.end());
        // The valid text is kept and written back after the case's values, so only one entry is
        // bad at a time.
        wxString original;
        ASSERT_TRUE(m_config->Read(Path(c.id), &original)) << Text(c.id);
        for (const std::string& value : values) {
            SCOPED_TRACE(Text(c.id) + "=" + value);
            Write(c.id, value);
            Open();
            // The record already holds the stored values, so a refused entry and the valid ones
            // around it must all leave the fields equal to the copy.
            CUserPreferences p(stored);
            p.modelerState = KTModelerState();
            p.modelerState.activeViewport = 3; // a loaded block would replace it
            CUserPreferences expected(p);
            // A bad field does not stop the block from loading, so the state becomes
            // ChangedState(), whose active viewport is 2. Only a bad block length keeps the 3 set
            // above.
            if (c.id != kPrefsModelerStateLength)
                expected.modelerState = ChangedState();
            EXPECT_TRUE(p.Load());
            ExpectSame(p, expected);
        }
        Write(c.id, std::string(original.utf8_str()));
    }
}

TEST_F(UserPreferences, TheFontNameMustBeThereAndFitItsBuffer) {
    // The name expected whenever the stored one is missing or too long. It must not be empty, or
    // those cases could not be told from a name that was lost.
    const std::string defaultFace = Text(kPrefsDefaultFontName);
    ASSERT_FALSE(defaultFace.empty());
    struct Case {
        bool present;
        std::string stored;
        std::string expected;
    } const cases[] = {
        {false, "", defaultFace},
        {true, std::string(2000, 'F'), defaultFace},
        {true, std::string(1024, 'F'), defaultFace},
        {true, std::string(1023, 'F'), std::string(1023, 'F')},
        {true, std::string(1022, 'F') + "\xC3\xA9", defaultFace}, // 1023 characters in 1024 bytes
        {true, "Caf\xC3\xA9 Sans", "Caf\xC3\xA9 Sans"},
        {true, "$HOME Sans", "$HOME Sans"},
        {true, " Spaced ", " Spaced "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.substr(0, 20) + " (" + std::to_string(c.stored.size()) + " bytes)");
        fs::remove(m_path);
        Open();
        CUserPreferences stored;
        stored.Save();
        if (c.present) {
            // Written straight into the profile, past the record's own Save, so names of any
            // length reach the file.
            m_config->Write(Path(kPrefsTextFontName), wxString::FromUTF8(c.stored));
        } else {
            m_config->DeleteEntry(Path(kPrefsTextFontName));
        }
        Open();
        CUserPreferences p;
        p.Load();
        EXPECT_EQ(std::string(p.textFontName.GetString()), c.expected);
    }
}

TEST_F(UserPreferences, AFontNameSavedByTheRecordReadsBackAsItWas) {
    // The names go through Save this time, so what it writes and what Load reads must agree on
    // characters the file format or wxConfig treats specially: backslashes, quotes, outer spaces,
    // the dollar sign and non-ASCII letters.
    for (const char* name : {"Caf\xC3\xA9 Sans", "$HOME Sans", " Spaced ", "Back\\slash \"quoted\""}) {
        SCOPED_TRACE(name);
        fs::remove(m_path);
        Open();
        CUserPreferences saved;
        saved.textFontName = name;
        saved.Save();
        Open();
        CUserPreferences loaded;
        loaded.Load();
        EXPECT_STREQ(loaded.textFontName.GetString(), name);
    }
}

TEST_F(UserPreferences, ADamagedModelerStateBlockLeavesTheStateAsItWas) {
    const std::vector<uint8_t> good = StateBytes(ChangedState());
    // Stores the block and its length as two separate entries, so a test can make them disagree.
    auto storeBlock = [&](const std::vector<uint8_t>& bytes, double length) {
        wxMemoryBuffer block;
        block.AppendData(bytes.data(), bytes.size());
        ASSERT_TRUE(m_config->Write(Path(kPrefsModelerState), block));
        std::ostringstream text;
        // A stream prints six significant digits by default, so whole lengths come out exactly
        // only below one million.
        text << length;
        Write(kPrefsModelerStateLength, text.str());
    };
    // One record for every damaged block: none may change it.
    CUserPreferences p;
    p.modelerState.activeViewport = 3;
    const std::vector<uint8_t> before = StateBytes(p.modelerState);
    // Load reports success for a damaged block too, so only the state's bytes show that it was
    // refused. It reads from the open profile object, with no trip through the file between cases.
    auto expectKept = [&]() {
        EXPECT_TRUE(p.Load());
        EXPECT_EQ(StateBytes(p.modelerState), before);
    };
    Open();
    CUserPreferences().Save();

    // Every byte of the first camera placement (it holds the first of each class record) and of the
    // state's own tail, every 101st byte in between: each cut through the profile costs a block's
    // base64 both ways.
    ASSERT_GT(good.size(), 4096u);
    std::vector<size_t> cuts;
    // The step depends on the current cut: 1, 2, 3 and so on up to 1536, then 1637. The size check
    // above keeps the head and the tail apart. The full size is not a cut, since that block is
    // valid.
    for (size_t cut = 1; cut < good.size(); cut += (cut < 1536 || cut > good.size() - 512) ? 1 : 101)
        cuts.push_back(cut);
    for (size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        // The stored length matches the shortened block, so comparing the two cannot reveal the
        // damage; reading the state itself has to fail without changing the record.
        storeBlock(std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(cut)), double(cut));
        expectKept();
    }
    // The other way round: the block is whole and only its length is wrong, by one byte either
    // way, zero or negative.
    for (double length :
         {double(good.size()) + 1, double(good.size()) - 1, 0.0, -1.0 * double(good.size())}) {
        SCOPED_TRACE("length " + std::to_string(length));
        storeBlock(good, length);
        expectKept();
    }
    for (uint32_t version : {0u, 5u, 0xFFFFFFFFu}) {
        SCOPED_TRACE("version " + std::to_string(version));
        // Each version starts from an undamaged copy. The loop overwrites the first four bytes,
        // lowest byte first, so version 5 becomes 05 00 00 00; length and remaining bytes stay
        // valid.
        std::vector<uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[size_t(i)] = uint8_t(version >> (8 * i));
        storeBlock(bytes, double(bytes.size()));
        expectKept();
    }
    // Written as text, since the damage is in the encoding: characters outside the base64
    // alphabet, misplaced padding, a lone character, and data that goes on after the padding. The
    // length entry is the one of the good block.
    for (const char* base64 : {"@@@@", "QUJD=", "A", "QUJDRA==QUJD"}) {
        SCOPED_TRACE(std::string("base64 ") + base64);
        Write(kPrefsModelerState, base64);
        Write(kPrefsModelerStateLength, std::to_string(good.size()));
        expectKept();
    }

    // The whole block still loads after all that.
    storeBlock(good, double(good.size()));
    // Reopening sends the good block through the file. That it loads into the same record shows
    // that the refusals came from the damage and not from the record or the profile.
    Open();
    p.Load();
    EXPECT_EQ(StateBytes(p.modelerState), good);
}

} // namespace
