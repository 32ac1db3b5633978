// Windows' proxy texts read into what curl takes, and the bypass rules matched here. Built on
// every system: the texts are read the same way wherever they come from.
#include "system_proxy.h"

#include <gtest/gtest.h>

using namespace varnel;

namespace {

TEST(SystemProxyTest, ServerTextGivesTheProxyOfEachScheme) {
    struct Case {
        const char* server;
        const char* http;
        const char* https;
    };
    const Case cases[] = {
        {"proxy.corp:8080", "proxy.corp:8080", "proxy.corp:8080"},
        // Windows means port 80 where none is given; curl would take 1080.
        {"proxy.corp", "proxy.corp:80", "proxy.corp:80"},
        {"http=p1:3128;https=p2:3129", "p1:3128", "p2:3129"},
        {" HTTPS=p2:3129  ftp=f:21\tsocks=s:1080 ", "", "p2:3129"},
        {"http=p1:3128", "p1:3128", ""},
        {"http=http://p1;https=https://p2", "http://p1:80", "https://p2"},
        {"[::1];", "[::1]:80", "[::1]:80"},
        {"user:secret@p1", "user:secret@p1:80", "user:secret@p1:80"},
        {"http=;p3:8000", "p3:8000", "p3:8000"},
    };
    for (const Case& c : cases) {
        const auto proxy = ParseSystemProxy(c.server, "");
        ASSERT_TRUE(proxy.has_value()) << c.server;
        EXPECT_EQ(proxy->http, c.http) << c.server;
        EXPECT_EQ(proxy->https, c.https) << c.server;
    }
    // With neither an http nor an https proxy there is no result at all, even when the bypass list
    // has an entry.
    for (const char* none : {"", " ; ", "ftp=f:21;socks=s:1080", "http="})
        EXPECT_FALSE(ParseSystemProxy(none, "<local>").has_value()) << none;
}

// An address with trailing stars becomes a prefix of eight bits per number given: 10.1.2.* has
// three, so /24. 10.*.5.* has a gap and 300 is no address byte, so both stay patterns. Scheme and
// port are cut, yet the bare fe80::2 keeps its last group. A lone * replaces the other noProxy
// entries, while <local> still sets its flag.
TEST(SystemProxyTest, BypassListBecomesCurlsListAndTheRulesCurlLacks) {
    struct Case {
        const char* bypass;
        const char* noProxy;
        bool plainHosts;
        bool loopback;
        std::vector<std::string> patterns;
    };
    const Case cases[] = {
        {"", "", false, true, {}},
        {"<local>", "", true, true, {}},
        {"<LOCAL> <-loopback>", "", true, false, {}},
        {"intranet;*.corp.example 10.*;192.168.*\t172.16.*.*;10.1.2.*",
         "intranet,.corp.example,10.0.0.0/8,192.168.0.0/16,172.16.0.0/16,10.1.2.0/24",
         false,
         true,
         {}},
        {"HTTP://Web.Example:8080;[fe80::1]:80;fe80::2;10.0.0.5",
         "web.example,fe80::1,fe80::2,10.0.0.5",
         false,
         true,
         {}},
        {"web*.corp;*intra*;10.*.5.*;300.*",
         "",
         false,
         true,
         {"web*.corp", "*intra*", "10.*.5.*", "300.*"}},
        {"a.example;*;<local>", "*", true, true, {}},
    };
    for (const Case& c : cases) {
        // The server text must name a proxy, or there would be no result to hold the rules.
        const auto proxy = ParseSystemProxy("p:1", c.bypass);
        ASSERT_TRUE(proxy.has_value()) << c.bypass;
        EXPECT_EQ(proxy->noProxy, c.noProxy) << c.bypass;
        EXPECT_EQ(proxy->bypassPlainHosts, c.plainHosts) << c.bypass;
        EXPECT_EQ(proxy->bypassLoopback, c.loopback) << c.bypass;
        EXPECT_EQ(proxy->bypassPatterns, c.patterns) << c.bypass;
    }
}

// An empty answer means direct, and a scheme without a proxy gets the same. 127.example is a name,
// not a loopback address, and [fe80::1] has no dot but is no plain host for <local>. A pattern
// must cover the whole host, whatever its case: web*.corp matches Web1.Corp but not
// web1.corp.example.
TEST(SystemProxyTest, RequestGoesDirectWhereTheRulesCurlLacksSaySo) {
    struct Case {
        const char* bypass;
        const char* scheme;
        const char* host;
        const char* expected;
    };
    const Case cases[] = {
        {"", "http", "service.example", "hp:1"},
        {"", "HTTPS", "service.example", "sp:2"},
        {"", "ftp", "service.example", ""},
        {"", "http", "localhost", ""},
        {"", "http", "127.0.0.2", ""},
        {"", "http", "[::1]", ""},
        {"", "http", "127.example", "hp:1"},
        {"<-loopback>", "http", "127.0.0.1", "hp:1"},
        {"", "http", "intranet", "hp:1"},
        {"<local>", "http", "intranet", ""},
        {"<local>", "http", "intranet.corp", "hp:1"},
        {"<local>", "http", "[fe80::1]", "hp:1"},
        {"web*.corp", "https", "Web1.Corp", ""},
        {"web*.corp", "https", "web1.corp.example", "sp:2"},
        {"*intra*", "http", "my-intranet.example", ""},
        // Entries curl matches itself are left to it.
        {"service.example", "http", "service.example", "hp:1"},
    };
    for (const Case& c : cases) {
        // The two schemes get different proxies, so the answer shows which one was picked.
        const auto proxy = ParseSystemProxy("http=hp:1;https=sp:2", c.bypass);
        ASSERT_TRUE(proxy.has_value());
        EXPECT_EQ(proxy->ForUrl(c.scheme, c.host), c.expected)
            << c.bypass << " " << c.scheme << "://" << c.host;
    }
}

} // namespace
