/*
 * Checks that a filter passes progress, status and cancel queries to the callbacks set on it and
 * hands back their answers. The free function ExternalFilterProgress reaches a filter only through
 * the shared current filter, so that pointer has to be set first and cleared again afterwards.
 */
#include "export/CExternalFilter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Passed as user data: the callbacks append to the log and return answer, where 1 plays the part
// of a request to stop.
struct Calls {
    std::string log;
    int answer = 0;
};

int Progress(void* user, int percent) {
    auto* c = static_cast<Calls*>(user);
    c->log += "p" + std::to_string(percent) + " ";
    return c->answer;
}
int Status(void* user, const char* text) {
    static_cast<Calls*>(user)->log += std::string("s:") + text + " ";
    return static_cast<Calls*>(user)->answer;
}
// Adds nothing to the log, so IsCancelled leaves no trace in the text compared below.
int Cancel(void* user) {
    return static_cast<Calls*>(user)->answer;
}

} // namespace

TEST(CExternalFilter, CallbacksAndTheCurrentFilter) {
    {
        // Without callbacks nothing is reported and nothing cancels.
        CExternalFilter quiet;
        EXPECT_EQ(quiet.Import("a.3ds", nullptr), nullptr);
        EXPECT_EQ(quiet.ReportProgress(50), 0);
        EXPECT_EQ(quiet.ReportStatus("x"), 0);
        EXPECT_EQ(quiet.ReportDetail("x"), 0);
        EXPECT_EQ(quiet.IsCancelled(), 0);
        CExternalFilter::SetCurrentFilter(&quiet);
        EXPECT_EQ(ExternalFilterProgress(10), 0);
    }
    // A filter that goes away stops being the current one.
    EXPECT_EQ(CExternalFilter::GetCurrentFilter(), nullptr);
    EXPECT_EQ(ExternalFilterProgress(10), 0);

    Calls calls;
    CExternalFilter filter;
    filter.m_userData = &calls;
    filter.m_progressCallback = Progress;
    filter.m_statusCallback = Status;
    filter.m_detailCallback = Status;
    filter.m_cancelCallback = Cancel;
    CExternalFilter::SetCurrentFilter(&filter);
    EXPECT_EQ(CExternalFilter::GetCurrentFilter(), &filter);
    EXPECT_EQ(ExternalFilterProgress(42), 0);
    calls.answer = 1;
    EXPECT_EQ(ExternalFilterProgress(43), 1);
    EXPECT_EQ(filter.ReportStatus("reading"), 1);
    EXPECT_EQ(filter.IsCancelled(), 1);
    EXPECT_EQ(calls.log, "p42 p43 s:reading ");
    CExternalFilter::SetCurrentFilter(nullptr);
    // The answer is still 1, so the 0 shows that the callback was not reached.
    EXPECT_EQ(ExternalFilterProgress(44), 0);
}
