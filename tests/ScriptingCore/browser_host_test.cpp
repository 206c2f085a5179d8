#include "ScriptingCore/browser_host.h"

#include "support/fake_browser_host.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cstdint>
#include <string>

namespace {

using testsupport::FakeBrowserHost;

std::string helperScript(const std::string& id) {
    return "window.__FB_CALL_" + id +
           " = function(delay, f, args, fname) {   if (arguments.length == 3)       return setTimeout(function() "
           "{ f.apply(null, args); }, delay);   else       return setTimeout(function() { f[fname].apply(f, "
           "args); }, delay);};";
}

TEST(CallHelper, NameAndScriptComeFromTheKeysAddress) {
    struct Case {
        uint64_t key;
        const char* id;
    } cases[] = {
        {4096, "4608"},
        {0, "0"},
        {7, "7"},  // 7 >> 3 is 0
        {18446744073709551608ull, "2305843009213693943"},  // the sum wraps at 2^64
    };
    auto host = boost::make_shared<FakeBrowserHost>();
    EXPECT_EQ("", host->callHelperName());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        host->installCallHelper(reinterpret_cast<const void*>(static_cast<uintptr_t>(c.key)));
        EXPECT_EQ(std::string("__FB_CALL_") + c.id, host->callHelperName());
        ASSERT_FALSE(host->evaluatedScripts().empty());
        EXPECT_EQ(helperScript(c.id), host->evaluatedScripts().back());
    }
    EXPECT_EQ(236u - 3 + 4, helperScript("4608").size());  // the format is 236 characters with "%1%"
}

void countRun(void* data) { ++*static_cast<int*>(data); }

TEST(BrowserHost, QueueRefusedByTheBrowserOrAfterShutdownRegistersNothing) {
    auto host = boost::make_shared<FakeBrowserHost>();
    int runs = 0;
    host->setQueueMode(FakeBrowserHost::QueueMode::refuse);
    EXPECT_FALSE(host->queueOnMainThread(countRun, &runs));
    host->setQueueMode(FakeBrowserHost::QueueMode::accept);
    host->shutDownHost();  // a registered call would run here
    EXPECT_EQ(0, runs);
    EXPECT_FALSE(host->queueOnMainThread(countRun, &runs));
    EXPECT_EQ(0u, host->queuedCallCount());
    host->shutDownHost();
    EXPECT_EQ(0, runs);
}

TEST(BrowserHost, ShutdownRunsPendingCallsOnceAndASecondShutdownOnlyReleasesAgain) {
    auto host = boost::make_shared<FakeBrowserHost>();
    int runs = 0;
    ASSERT_TRUE(host->queueOnMainThread(countRun, &runs));
    ASSERT_TRUE(host->queueOnMainThread(countRun, &runs));
    host->shutDownHost();
    EXPECT_EQ(2, runs);
    EXPECT_TRUE(host->isShuttingDown());
    const int released = host->releaseDeferredCount();
    host->shutDownHost();
    host->pumpMainThread();  // the browser's late callbacks
    EXPECT_EQ(2, runs);
    EXPECT_EQ(released + 1, host->releaseDeferredCount());
}

TEST(BrowserHost, SystemProxyFallbackFindsNothing) {
    auto host = boost::make_shared<FakeBrowserHost>();
    std::map<std::string, std::string> settings{{"keep", "me"}};
    EXPECT_FALSE(host->proxySettingsForUrl(settings, "http://example.com/"));
    EXPECT_EQ(1u, settings.size());
}

}  // namespace
