// The HTTP worker's life without the network: it starts a thread only when resumed, ends and
// frees itself after Stop, and never reads as succeeded or hands out a reply it does not have.
#include "net/HTTPCTrd.h"
#include "process_usage.h"

#include <gtest/gtest.h>

namespace quvo {
namespace {

using httptest::CurrentUsage;
using httptest::MsUntilBackTo;

TEST(HttpWorker, FreesItselfAfterStopWhetherResumedOrNot) {
    const httptest::Usage baseline = httptest::Baseline();

    THTTPCThread* suspended = THTTPCThread::Create();
    EXPECT_EQ(CurrentUsage().threads, baseline.threads) << "a suspended object runs no thread";
    suspended->Stop();
    EXPECT_EQ(CurrentUsage(), baseline);

    THTTPCThread* idle = THTTPCThread::Create();
    ASSERT_TRUE(idle->Resume());
    EXPECT_EQ(CurrentUsage().threads, baseline.threads + 1);
    idle->Stop(); // during its 100 ms idle wait
    EXPECT_GE(MsUntilBackTo(baseline, 1000), 0) << "the worker did not end after Stop";
}

TEST(HttpWorker, AFailedRequestHandsOutNoReply) {
    THTTPCThread* request = THTTPCThread::Create();
    ASSERT_TRUE(request->Resume());
    request->StartGet("ftp://127.0.0.1/", "admin", "");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(request->Succeeded());
    ReplyBuffer reply;
    reply.fill('x');
    std::uint16_t count = 99;
    request->CopyReply(reply, count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(reply[0], '\0');
    request->Stop();
}

} // namespace
} // namespace quvo
