// Request bodies, reply readings, result lines and stop rules; and the local service speaking
// its side of the protocol to the real transport.
#include "local_query_service.h"
#include "lookup_kind.h"
#include "protocol.h"
#include "protocol_testing.h"
#include "result_line.h"
#include "service_base_url.h"
#include "test_support_core.h"
#include "transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

using namespace varnel;

namespace {

// Most tests here walk a table of cases through the protocol functions and name the failing case
// in the message, with U turning the UTF-8 literals into QString. The first groups work on fixed
// strings: bodies are built, replies read, and lookup replies turned into result lines whose
// messages decide whether a run stops. The fixture tests chain the same functions into a round
// trip, from body builder through transport and service to reply reader, so both sides must agree
// on encoding and messages. A login holds for the requests after it, so the order of calls matters
// there. The last two tests start services of their own, since they stop and time them.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Letters, digits and *-._ stay as they are, a space becomes a plus sign, and the rest becomes a
// percent sign and two upper-case hex digits for each UTF-8 byte. Every pair is checked in both
// directions, so a change to the encoder needs the matching change in the decoder.
TEST(FormEncodingTest, EncodesByFormRulesAndDecodesBack) {
    struct Case {
        const char* value;
        const char* encoded;
    };
    // The tilde is escaped here, though URL encoders commonly leave it alone. The case of four
    // escaped bytes is one character outside the basic plane: QString holds it as two UTF-16
    // units, so encoding unit by unit would give the wrong bytes.
    const Case cases[] = {
        {"&", "%26"},
        {"=", "%3D"},
        {"+", "%2B"},
        {"%", "%25"},
        {" ", "+"},
        {"中文", "%E4%B8%AD%E6%96%87"},
        {"*-._", "*-._"},
        {"0123456789", "0123456789"},
        {"192.168.1.1", "192.168.1.1"},
        {"", ""},
        {"AZaz", "AZaz"},
        {"~/?#!'()", "%7E%2F%3F%23%21%27%28%29"},
        {"a b&c=d+e%f", "a+b%26c%3Dd%2Be%25f"},
        {"\r\n\t", "%0D%0A%09"},
        {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},
        {" lead and trail ", "+lead+and+trail+"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeFormValue(U(c.value)), U(c.encoded)) << c.value;
        EXPECT_EQ(DecodeFormValue(U(c.encoded)), U(c.value)) << c.encoded;
    }
}

// A percent sign counts as an escape only with two hex digits after it; otherwise it stays and
// decoding goes on. "%-1" would trip a number parser that accepts a sign.
TEST(FormEncodingTest, DecodingLeavesBrokenEscapesAsTheyAre) {
    for (const char* text : {"%", "%4", "a%zz", "%G1", "%-1", "100%"})
        EXPECT_EQ(DecodeFormValue(U(text)), U(text)) << text;
    // The percent sign stays because "+1" is not two hex digits, but the plus sign after it is
    // still decoded to a space, which gives "% 1".
    EXPECT_EQ(DecodeFormValue("%+1"), "% 1");
}

TEST(FormBodyTest, LoginAndLookupBodies) {
    EXPECT_EQ(BuildLoginBody("13800138000", "demo1234"), "user=13800138000&pass=demo1234");
    // The separators inside the values must be escaped, or the service would split the body in the
    // wrong places: the & in the password becomes %26 and the = becomes %3D, while the & before
    // "pass" stays bare.
    EXPECT_EQ(BuildLoginBody(U("138 0013"), U("p&ss=w+rd %中")),
              "user=138+0013&pass=p%26ss%3Dw%2Brd+%25%E4%B8%AD");
    EXPECT_EQ(BuildLoginBody("", ""), "user=&pass=");

    struct Case {
        LookupKind kind;
        const char* value;
        const char* body;
        const char* path;
    };
    // Field and script names do not simply follow the kind: uid sends its value as "id", and card
    // goes to query_bank.php. An empty value still sends the name and the equals sign, and blanks
    // around a value are sent, not trimmed.
    const Case cases[] = {
        {LookupKind::card, "6222020200112233446", "card=6222020200112233446",
         "/pcbatch/query_bank.php"},
        {LookupKind::mob, "13800138000", "mob=13800138000", "/pcbatch/query_mob.php"},
        {LookupKind::uid, "110101", "id=110101", "/pcbatch/query_uid.php"},
        {LookupKind::ip, "114.114.114.114", "ip=114.114.114.114", "/pcbatch/query_ip.php"},
        {LookupKind::ip, "", "ip=", "/pcbatch/query_ip.php"},
        {LookupKind::mob, " 138 ", "mob=+138+", "/pcbatch/query_mob.php"},
    };
    // The base address has to be set before the address functions are called, because each
    // expected address below is this base with a path added. The home page is the bare base,
    // without a slash at the end.
    test::CoreSeams seams;
    seams.ServiceAt("http://service.test:8080");
    for (const Case& c : cases) {
        EXPECT_EQ(LookupBody(c.kind, U(c.value)), U(c.body));
        EXPECT_EQ(LookupAddress(c.kind), "http://service.test:8080" + U(c.path));
    }
    EXPECT_EQ(PageAddress(Page::Home), "http://service.test:8080");
    EXPECT_EQ(LoginAddress(), "http://service.test:8080/pcbatch/pclogin.php");
    EXPECT_EQ(PageAddress(Page::BuyPoints), "http://service.test:8080/user/admin_buy.php");
}

// Success hangs on the first field between bars being exactly "LoginSuccess": another case, or a
// blank before or after it, makes the reply a refusal. Missing fields read as empty and those
// after the third are ignored, so "LoginSuccess|张三" is a success with no points.
TEST(LoginReplyTest, ReadsFieldsOrKeepsTheWholeReplyAsMessage) {
    struct Case {
        const char* reply;
        bool success;
        const char* userName;
        const char* points;
    };
    const Case cases[] = {
        {"LoginSuccess|张三|120", true, "张三", "120"},
        {"LoginSuccess|张三|120|extra|more", true, "张三", "120"},
        {"LoginSuccess|张三", true, "张三", ""},
        {"LoginSuccess", true, "", ""},
        {"LoginSuccess||", true, "", ""},
        {"loginsuccess|张三|120", false, "", ""},
        {"LOGINSUCCESS|张三|120", false, "", ""},
        {" LoginSuccess|张三|120", false, "", ""},
        {"LoginSuccess |张三|120", false, "", ""},
        {"手机号或密码错误", false, "", ""},
        {"<html><body>404</body></html>", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        const LoginReading reading = ReadLoginReply(U(c.reply));
        EXPECT_EQ(reading.success, c.success) << c.reply;
        EXPECT_EQ(reading.userName, U(c.userName)) << c.reply;
        EXPECT_EQ(reading.points, U(c.points)) << c.reply;
        // A refused reply is kept whole, even an HTML error page, so that it can be shown as it
        // came. QString() equals an empty string in Qt, so the success cases check for no message.
        EXPECT_EQ(reading.message, c.success ? QString() : U(c.reply)) << c.reply;
    }
}

TEST(BalanceReplyTest, NumericIsTheBalanceAnythingElseTheMessage) {
    struct Case {
        const char* reply;
        bool isBalance;
    };
    const Case cases[] = {
        {"120", true}, {"0", true},    {"  120  ", true},           {"-3", true},
        {"1.5", true}, {"1e3", true},  {"错误的用户", false},       {"120点", false},
        {"", false},   {"   ", false}, {"<html>500</html>", false}, {"１２０", false},
    };
    for (const Case& c : cases) {
        const BalanceReading reading = ReadBalanceReply(U(c.reply));
        EXPECT_EQ(reading.isBalance, c.isBalance) << c.reply;
        // The text is the reply untouched in both cases: "  120  " counts as a balance but keeps
        // its blanks.
        EXPECT_EQ(reading.text, U(c.reply)) << c.reply;
    }
}

TEST(LookupReplyTest, OnlyAWholeObjectIsRead) {
    struct Case {
        const char* reply;
        bool object;
    };
    // White space around the object is allowed, but a reply cut off in the middle or followed by
    // other text gives no object at all, so half a reply is never read as a result. Valid JSON of
    // another type, such as an array or null, is refused too.
    const Case cases[] = {
        {"{\"RESULT\":\"1\"}", true},
        {"  \r\n\t{\"RESULT\":\"1\"}  ", true},
        {"{}", true},
        {"[{\"RESULT\":\"1\"}]", false},
        {"<html><body>404</body></html>", false},
        {"", false},
        {"   ", false},
        {"{\"RESULT\":\"1\",\"bankname\":\"中国工", false},
        {"{\"RESULT\":\"1\"} trailing", false},
        {"\"just a string\"", false},
        {"1", false},
        {"null", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadLookupObject(U(c.reply)).has_value(), c.object) << c.reply;
    // A byte-order mark left in the text (the transport drops only the first) is no white space.
    EXPECT_FALSE(ReadLookupObject(QChar(0xFEFF) + U("\t{\"RESULT\":\"1\"}")).has_value());
}

// A reply that is not an object is recorded as a test failure, and the test goes on with an empty
// object instead of reading an empty optional.
QJsonObject Object(const char* json) {
    const auto object = ReadLookupObject(U(json));
    EXPECT_TRUE(object.has_value()) << json;
    return object.value_or(QJsonObject());
}

TEST(LookupReplyTest, ResultIsOneOnlyForTheStringOneOrTheNumberOne) {
    struct Case {
        const char* reply;
        bool success;
    };
    // JSON has one number type, so 1.0 is the same as 1. Strings are compared exactly, which rules
    // out "01" and "1 ", and true does not count as one. The member name is case-sensitive.
    const Case cases[] = {
        {"{\"RESULT\":\"1\"}", true},
        {"{\"RESULT\":1}", true},
        {"{\"RESULT\":1.0}", true},
        {"{\"RESULT\":true}", false},
        {"{\"RESULT\":\"01\"}", false},
        {"{\"RESULT\":null}", false},
        {"{}", false},
        {"{\"RESULT\":1.5}", false},
        {"{\"RESULT\":\"1 \"}", false},
        {"{\"RESULT\":0}", false},
        {"{\"result\":\"1\"}", false},
        {"{\"RESULT\":[1]}", false},
        {"{\"RESULT\":{\"a\":1}}", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsLookupSuccess(Object(c.reply)), c.success) << c.reply;
}

// Strings come back with their escapes resolved, numbers as plain digits, booleans as words, and
// null or a missing member as empty text. The 19-digit number lies beyond 2^53, so a reading that
// went through a double would change its last digits.
TEST(LookupReplyTest, MembersReadAsTextByExactName) {
    const QJsonObject reply =
        Object("{\"Province\":\"北京\",\"province\":\"上海\",\"s\":\"a\\\"b\\\\c\\/d\\n\\u4e2d\","
               "\"n\":110101,\"big\":6222020200112233446,\"f\":1.5,\"t\":true,\"no\":false,"
               "\"z\":null,\"e\":\"\"}");
    struct Case {
        const char* name;
        QString text;
    };
    const Case cases[] = {
        {"Province", U("北京")},
        {"province", U("上海")},
        {"PROVINCE", QString()},
        {"s", U("a\"b\\c/d\n中")},
        {"n", "110101"},
        {"big", "6222020200112233446"},
        {"f", "1.5"},
        {"t", "true"},
        {"no", "false"},
        {"z", QString()},
        {"e", QString()},
        {"absent", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemberText(reply, U(c.name)), c.text) << c.name;
}

TEST(ResultLineTest, EachKindWritesItsLine) {
    struct Case {
        LookupKind kind;
        const char* value;
        const char* reply;
        bool success;
        const char* line;
    };
    // A missing field leaves its separators in place, so the columns keep their positions: with
    // only a bank name, the card line has four hyphens in a row before the Luhn label. A failed
    // lookup writes the value and MESSAGE, whatever other fields came. The mob kind reads Province
    // and City with capitals, the card kind in lower case, and ip puts blanks around its hyphen.
    const Case cases[] = {
        {LookupKind::card, "6222020200112233446",
         "{\"RESULT\":\"1\",\"bankname\":\"中国工商银行\",\"cardtype\":\"借记卡\",\"province\":"
         "\"广东\",\"city\":\"深圳\",\"LUHN\":\"通过\",\"MESSAGE\":\"ignored\"}",
         true, "6222020200112233446-中国工商银行-借记卡-广东-深圳-Luhn校验:通过"},
        {LookupKind::card, "6222", "{\"RESULT\":1,\"bankname\":\"招商银行\"}", true,
         "6222-招商银行----Luhn校验:"},
        {LookupKind::card, "62a",
         "{\"RESULT\":\"0\",\"MESSAGE\":\"卡号只能为数字\",\"bankname\":\"x\"}", false,
         "62a-卡号只能为数字"},
        {LookupKind::mob, "13800138000",
         "{\"RESULT\":\"1\",\"ISP\":\"中国移动\",\"Province\":\"广东\",\"City\":\"广州\"}", true,
         "13800138000-中国移动-广东-广州"},
        {LookupKind::mob, "13800138000",
         "{\"RESULT\":\"1\",\"ISP\":\"中国移动\",\"province\":\"北京\",\"city\":\"北京\"}", true,
         "13800138000-中国移动--"},
        {LookupKind::mob, "1", "{\"RESULT\":\"0\"}", false, "1-"},
        {LookupKind::uid, "110101", "{\"RESULT\":\"1\",\"areazone\":\"北京市东城区\"}", true,
         "110101-北京市东城区"},
        {LookupKind::uid, "110101", "{\"RESULT\":1,\"areazone\":110101}", true, "110101-110101"},
        {LookupKind::uid, "", "{\"RESULT\":\"0\",\"MESSAGE\":\"代码不存在\"}", false,
         "-代码不存在"},
        {LookupKind::ip, "8.8.8.8", "{\"RESULT\":\"1\",\"ipjg\":\"美国\"}", true, "8.8.8.8 - 美国"},
        {LookupKind::ip, "8.8.8.8", "{\"RESULT\":\"0\",\"MESSAGE\":\"错误的用户\"}", false,
         "8.8.8.8 - 错误的用户"},
        {LookupKind::ip, "", "{\"RESULT\":\"1\",\"ipjg\":null}", true, " - "},
        {LookupKind::ip, "1.1.1.1", "{\"RESULT\":\"1\",\"ipjg\":true}", true, "1.1.1.1 - true"},
    };
    for (const Case& c : cases) {
        const ResultLine line = BuildResultLine(c.kind, U(c.value), Object(c.reply));
        EXPECT_EQ(line.success, c.success) << c.reply;
        EXPECT_EQ(line.text, U(c.line)) << c.reply;
    }
    // With no RESULT the reply is a failure, and its message is also given apart from the line,
    // which is the form StopsRun takes.
    EXPECT_EQ(
        BuildResultLine(LookupKind::card, "1", Object("{\"MESSAGE\":\"银行卡识别失败\"}")).message,
        U("银行卡识别失败"));
}

// The two rules are opposites. For card, the listed messages let the run go on and anything else
// stops it, even an empty or unknown one; for the other kinds, just the two account messages stop
// it.
TEST(StopRuleTest, CardStopsOnAllButItsThreeMessagesOthersOnTheAccountMessages) {
    const char* const kCardGoesOn[] = {"银行卡识别失败", "输入的卡号长度在12-19位",
                                       "卡号只能为数字"};
    const char* const kAccount[] = {"错误的用户", "当前用户剩余查询次数为0"};
    // Messages are matched exactly. With a blank at its end, the digits message no longer lets a
    // card run go on, and with a blank before it or a line end after it, the wrong-user message no
    // longer stops the other kinds.
    const char* const kOther[] = {"", "未知错误", "卡号只能为数字 ", " 错误的用户", "错误的用户\n"};
    for (const char* message : kCardGoesOn) {
        EXPECT_FALSE(StopsRun(LookupKind::card, U(message))) << message;
        for (const LookupKind kind : {LookupKind::mob, LookupKind::uid, LookupKind::ip})
            EXPECT_FALSE(StopsRun(kind, U(message))) << message;
    }
    for (const char* message : kAccount)
        for (const LookupKind kind : AllLookupKinds())
            EXPECT_TRUE(StopsRun(kind, U(message))) << message;
    for (const char* message : kOther) {
        EXPECT_TRUE(StopsRun(LookupKind::card, U(message))) << message;
        for (const LookupKind kind : {LookupKind::mob, LookupKind::uid, LookupKind::ip})
            EXPECT_FALSE(StopsRun(kind, U(message))) << message;
    }
}

// The local service's side of the protocol, through the real transport.
class LocalServiceProtocolTest : public test::LocalServiceSuite {
protected:
    // The base class sets up first; then sessions, faults, recorded requests and the demo points
    // are reset, so that no test depends on what an earlier one logged in as or spent.
    void SetUp() override {
        LocalServiceSuite::SetUp();
        service_->ClearSessions();
        service_->ClearFault();
        service_->ClearRequests();
        service_->SetPoints(local::kDemoMobile, local::kDemoPoints);
    }

    // Returns the raw reply. Balance and Look name no user, so they act for whichever account
    // logged in last.
    static QString Login(const QString& mobile, const QString& password) {
        return PostBody(LoginAddress(), BuildLoginBody(mobile, password), "utf-8");
    }
    static QString LoginDemo() { return Login(local::kDemoMobile, local::kDemoPassword); }
    static QString Balance() { return GetBody(BalanceAddress(), "utf-8"); }
    // If the reply is no object, the check fails and an empty object stands in, which reads as a
    // failed lookup with no message.
    static ResultLine Look(LookupKind kind, const QString& value) {
        const auto object =
            ReadLookupObject(PostBody(LookupAddress(kind), LookupBody(kind, value), "utf-8"));
        EXPECT_TRUE(object.has_value());
        return BuildResultLine(kind, value, object.value_or(QJsonObject()));
    }
};

TEST_F(LocalServiceProtocolTest, WithoutALoginEveryRequestIsTheWrongUser) {
    EXPECT_EQ(Balance(), U("错误的用户"));
    // The value suits uid alone, and as a card number it is too short. That the answer is still
    // the wrong-user message shows the login being checked before the value.
    for (const LookupKind kind : AllLookupKinds()) {
        const ResultLine line = Look(kind, "110101");
        EXPECT_FALSE(line.success);
        EXPECT_EQ(line.message, U("错误的用户"));
    }
    EXPECT_EQ(U(local::kDemoUserName), ReadLoginReply(LoginDemo()).userName);
    EXPECT_EQ(Balance(), QString::number(local::kDemoPoints));
}

TEST_F(LocalServiceProtocolTest, LoginChecksThePasswordSentThroughTheFormEncoding) {
    // Each character here would break a body that was not encoded. It is sent as
    // a%26b%3Dc%2Bd+%25e%E4%B8%AD and must decode to the very bytes stored with the account.
    const QString password = U("a&b=c+d %e中");
    service_->AddAccount("13900000001", password.toStdString(), "特殊", 5);
    EXPECT_TRUE(ReadLoginReply(Login("13900000001", password)).success);
    EXPECT_EQ(LoginDemo().section(u'|', 0, 0), "LoginSuccess"); // back to the demo account

    // The demo login made just above must be dropped first; otherwise the balance request below
    // could succeed on that session and hide what the refused login did.
    service_->ClearSessions();
    const LoginReading refused = ReadLoginReply(Login(local::kDemoMobile, "wrong"));
    EXPECT_FALSE(refused.success);
    EXPECT_FALSE(refused.message.isEmpty());
    EXPECT_EQ(Balance(), U("错误的用户"));
}

TEST_F(LocalServiceProtocolTest, SuccessfulLookupsSpendTheBalanceUntilNoneIsLeft) {
    // The points are set before the login because the login reply reports them. They then go from
    // 2 to 1 with the mob lookup, stay at 1 through the failed uid lookup, and reach 0 with the ip
    // lookup.
    service_->SetPoints(local::kDemoMobile, 2);
    const LoginReading login = ReadLoginReply(LoginDemo());
    ASSERT_TRUE(login.success);
    EXPECT_EQ(login.points, "2");

    EXPECT_TRUE(Look(LookupKind::mob, "13800138000").success);
    EXPECT_FALSE(Look(LookupKind::uid, "999999").success); // a failure costs nothing
    EXPECT_EQ(Balance(), "1");
    EXPECT_TRUE(Look(LookupKind::ip, "8.8.8.8").success);
    EXPECT_EQ(Balance(), "0");
    // A balance of "0" must still read as a number, not as a message.
    EXPECT_TRUE(ReadBalanceReply(Balance()).isBalance);
    for (const LookupKind kind : AllLookupKinds())
        EXPECT_EQ(Look(kind, "110101").message, U("当前用户剩余查询次数为0"));
    EXPECT_EQ(service_->Points(local::kDemoMobile), 0);
}

TEST_F(LocalServiceProtocolTest, SampleTablesAnswerEachKind) {
    ASSERT_TRUE(ReadLoginReply(LoginDemo()).success);
    struct Case {
        LookupKind kind;
        const char* value;
        bool success;
        const char* line;
    };
    // The first two cards differ in the last digit only: their Luhn sums are 60 and 59, so the
    // first passes and the second does not. A failed Luhn check is still a successful lookup.
    // Blanks in a card number are refused as non-digits, not stripped.
    const Case cases[] = {
        {LookupKind::card, "6222020200112233446", true,
         "6222020200112233446-中国工商银行-借记卡-北京-北京-Luhn校验:通过"},
        {LookupKind::card, "6222020200112233445", true,
         "6222020200112233445-中国工商银行-借记卡-北京-北京-Luhn校验:未通过"},
        {LookupKind::card, "999999999999", false, "999999999999-银行卡识别失败"},
        {LookupKind::card, "62220202", false, "62220202-输入的卡号长度在12-19位"},
        {LookupKind::card, "6222 0202 0011 2233", false, "6222 0202 0011 2233-卡号只能为数字"},
        {LookupKind::card, "6217001234567890", true,
         "6217001234567890-中国建设银行-借记卡-广东-深圳-Luhn校验:未通过"},
        {LookupKind::mob, "13800138000", true, "13800138000-中国移动-北京-北京"},
        {LookupKind::mob, "13900001234", true, "13900001234-中国移动-广东-广州"},
        {LookupKind::uid, "110101", true, "110101-北京市东城区"},
        {LookupKind::ip, "8.8.8.8", true, "8.8.8.8 - 美国 Google公共DNS"},
        {LookupKind::ip, "999.1.1.1", false, "999.1.1.1 - IP地址格式不正确"},
    };
    for (const Case& c : cases) {
        const ResultLine line = Look(c.kind, U(c.value));
        EXPECT_EQ(line.success, c.success) << c.value;
        EXPECT_EQ(line.text, U(c.line)) << c.value;
        // These failures belong to one value, so a run must go on to the next.
        if (!c.success)
            EXPECT_FALSE(StopsRun(c.kind, line.message)) << c.value;
    }
}

} // namespace

TEST(LocalServiceLifeTest, StopReturnsPromptlyWithARequestInFlightAndStartsAgain) {
    local::LocalQueryService service;
    ASSERT_TRUE(service.Start());
    service.SetSlowDelay(std::chrono::seconds(30));
    // The slow fault holds the reply back for 30 seconds, so the 3-second limit below can be met
    // only if Stop does not wait for it.
    service.SetFault(local::Fault::Slow, "/pcbatch/userinfo.php");
    const QString url = QString::fromStdString(service.BaseUrl()) + "/pcbatch/userinfo.php";
    std::thread client([url] { GetBody(url, "utf-8"); });
    // Stop may be timed only once the service has recorded the request; before that there might be
    // nothing in flight.
    while (service.Requests().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const auto start = std::chrono::steady_clock::now();
    service.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // The thread must be joined before it is destroyed, or the program terminates. That is why the
    // time check above is an EXPECT: an ASSERT would return from the test before this line.
    client.join();
    EXPECT_FALSE(service.IsRunning());

    // The same port is asked for again, so the address built before the stop still holds.
    ASSERT_TRUE(service.Start(service.Port()));
    service.ClearFault();
    EXPECT_EQ(GetBody(url, "utf-8"), U("错误的用户"));
    local::LocalQueryService occupied;
    EXPECT_FALSE(occupied.Start(service.Port())); // in use: refused, not hung
}

// The kept-alive connection of the transport, as the server handles it: no wait for the
// client's delayed ACK on each reply, and no wait for the keep-alive time at Stop.
TEST(LocalServiceLifeTest, KeptAliveRepliesComeAtOnceAndStopClosesTheIdleConnection) {
    using namespace std::chrono_literals;
    local::LocalQueryService service;
    service.SetKeepAliveTimeout(30);
    ASSERT_TRUE(service.Start());
    const QString url = QString::fromStdString(service.BaseUrl()) + "/pcbatch/userinfo.php";
    std::vector<std::chrono::steady_clock::duration> times;
    // Nine requests give a true middle value: after sorting, index 4 has four times on either
    // side, so a few slow ones, such as the first that opens the connection, do not fail the test.
    for (int i = 0; i < 9; ++i) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(GetBody(url, "utf-8"), U("错误的用户"));
        times.push_back(std::chrono::steady_clock::now() - start);
    }
    std::sort(times.begin(), times.end());
    EXPECT_LT(times[times.size() / 2], 20ms); // Nagle against delayed ACK takes some 40 ms
    const auto requests = service.Requests();
    // The count is asserted first because front and back need a list that is not empty. The same
    // client port on the first and the last request shows that the connection was reused.
    ASSERT_EQ(requests.size(), 9u);
    EXPECT_EQ(requests.front().remotePort, requests.back().remotePort);

    const auto start = std::chrono::steady_clock::now();
    service.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}
