/*
 * Checks the runtime class, cause and message behaviour of thrown exceptions, and the mapping from
 * system error numbers to file causes. Exceptions are thrown as pointers, so each handler finishes
 * with Delete.
 */
#include "foundation/KTException.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(KTException, StaticExceptionsSurviveDelete) {
    // The second round throws the same kinds again after Delete. Were Delete to destroy a shared
    // static object, this round would work on a dead one.
    for (int round = 0; round < 2; ++round) {
        try {
            ThrowMemoryException();
        } catch (KTException* e) {
            EXPECT_TRUE(e->IsKindOf(KT_RUNTIME_CLASS(KTMemoryException)));
            EXPECT_TRUE(e->IsKindOf(KT_RUNTIME_CLASS(KTSimpleException)));
            e->Delete();
        }
        try {
            ThrowNotSupportedException();
        } catch (KTException* e) {
            EXPECT_TRUE(e->IsKindOf(KT_RUNTIME_CLASS(KTNotSupportedException)));
            // Both outputs start with other values, so the checks prove that a call returning
            // false still empties the text and zeroes the help number.
            char text[16] = "untouched";
            unsigned help = 99;
            EXPECT_FALSE(e->GetErrorMessage(text, sizeof text, &help));
            EXPECT_STREQ(text, "");
            EXPECT_EQ(help, 0u);
            e->Delete();
        }
    }
}

TEST(KTException, ArchiveAndFileCausesAndMessages) {
    try {
        ThrowArchiveException(KTArchiveException::badSchema, "scene.q3d");
    } catch (KTException* e) {
        auto* archive = dynamic_cast<KTArchiveException*>(e);
        ASSERT_NE(archive, nullptr);
        EXPECT_EQ(archive->m_cause, 8);
        char text[8] = "keep";
        unsigned help = 0;
        EXPECT_TRUE(e->GetErrorMessage(text, sizeof text, &help));
        // An archive exception returns true and gives its cause, 8, as the help number, yet leaves
        // the text alone. The plain KTException below returns false and empties it.
        EXPECT_EQ(help, 8u);
        EXPECT_STREQ(text, "keep");
        e->Delete();
    }
    try {
        ThrowErrnoFileError(ENOENT, "missing.txt");
    } catch (KTFileException* e) {
        EXPECT_EQ(e->m_cause, KTFileException::fileNotFound);
        EXPECT_EQ(e->m_osError, ENOENT);
        EXPECT_EQ(e->m_fileName, "missing.txt");
        e->Delete();
    }
    // Error number 0 means that nothing failed, so both throwers simply return.
    EXPECT_NO_THROW(ThrowOsFileError(0, "x"));
    EXPECT_NO_THROW(ThrowErrnoFileError(0, "x"));
    KTException plain;
    char text[4] = "abc";
    unsigned help = 5;
    EXPECT_FALSE(plain.GetErrorMessage(text, sizeof text, &help));
    EXPECT_STREQ(text, "");
    EXPECT_EQ(help, 0u);
}

TEST(KTException, ErrnoMeaningsMapToCauses) {
    struct Case {
        int error;
        int cause;
    };
    // Several errors share a cause: EACCES, EPERM, EROFS and EISDIR all give 5. ECHILD, which has
    // nothing to do with files, gives the general cause 1.
    for (const Case& c : {Case{0, 0}, Case{ENOENT, 2}, Case{ENOTDIR, 3}, Case{ENAMETOOLONG, 3},
                          Case{EMFILE, 4}, Case{EACCES, 5}, Case{EPERM, 5}, Case{EROFS, 5}, Case{EISDIR, 5},
                          Case{EBADF, 6}, Case{ESPIPE, 9}, Case{EIO, 10}, Case{EINVAL, 10}, Case{EBUSY, 11},
                          Case{ENOLCK, 12}, Case{ENOSPC, 13}, Case{EFBIG, 13}, Case{ECHILD, 1}}) {
        EXPECT_EQ(ErrnoToFileCause(c.error), c.cause) << c.error;
        // The same numbers go to both functions, so operating system errors are taken to be errno
        // values here.
        EXPECT_EQ(OsErrorToFileCause(c.error), c.cause) << c.error;
    }
}
