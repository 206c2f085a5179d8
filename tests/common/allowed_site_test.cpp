/*
 * Tests isAllowedSite on addresses that must pass and addresses that must fail. Passing ones are
 * http or https addresses whose host is an allowed domain or one of its sub-domains, in any letter
 * case, with any port, user info, query, fragment or backslash after the host. Failing ones carry
 * the allowed name only in the path, query, fragment or user info, or in a look-alike or
 * trailing-dot host. They also fail under another scheme, or when they are not a complete http(s)
 * address at all.
 */
#include "common/AllowedSite.h"

#include <gtest/gtest.h>

namespace {

TEST(AllowedSite, TheProductSitesAndTheirSubDomainsPass) {
    for (const char* address : {
             "https://quillmark.com/", "http://quillmark.net/", "https://quillmark.org/start?x=1",
             "https://www.quillmark.com/path", "https://a.b.quillmark.org/", "https://quillmark.com",
             "https://quillmark.com?q", "https://quillmark.com#top", "HTTPS://WWW.QuillMark.COM/",
             "https://quillmark.com:8443/", "https://user:pw@quillmark.net/", "https://quillmark.com\\x",
         }) {
        // The address is streamed so a failure names its row.
        EXPECT_TRUE(qmkhelpers::isAllowedSite(address)) << address;
    }
}

// Pages that carry an allowed name somewhere other than in their host, or
// whose host only looks like one.
TEST(AllowedSite, NamesOutsideTheHostDoNotCount) {
    for (const char* address : {
             "https://evil.test/quillmark.com/",
             "https://evil.test/?next=quillmark.com/",
             "https://evil.test/#quillmark.com/",
             "https://quillmark.com@evil.test/",
             "https://quillmark.com:pw@evil.test/",
             "https://quillmark.com.evil.test/",
             "https://evilquillmark.com/",
             "https://quillmark.com./",
             "https://quillmark.community/",
             "https://evil.test\\.quillmark.com/",
             "https://evil.test%2F.quillmark.com/",
             "https://evil.test quillmark.com/",
             "ftp://quillmark.com/",
             "file:///quillmark.com/",
             "javascript://quillmark.com/%0aalert(1)",
             "data:text/html,https://quillmark.com/",
             "quillmark.com",
             "//quillmark.com/",
             "https:quillmark.com/",
             "https:///quillmark.com/",
             "https://",
             "",
         }) {
        // An empty text and a bare scheme with no host must be rejected too, not just look-alike
        // hosts.
        EXPECT_FALSE(qmkhelpers::isAllowedSite(address)) << address;
    }
}

}  // namespace
