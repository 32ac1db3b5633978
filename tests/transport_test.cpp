// The transport against the local query service on loopback: what goes on the wire, what comes
// back, and that no failure escapes as anything but the empty text.
#include "connection_loop_platform.h"
#include "local_query_service.h"
#include "lookup_kind.h"
#include "protocol.h"
#include "service_base_url.h"
#include "system_proxy.h"
#include "test_support_core.h"
#include "transport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <httplib.h>

#include <curl/curl.h>

#include <cstring>
#include <set>
#include <thread>

using namespace varnel;
using namespace std::chrono_literals;

namespace {

// Each GetBody and PostBody call here names this charset; BytesToBstrTest covers what other names
// give.
const QString kUtf8 = QStringLiteral("utf-8");

// Counts instead of looking up, so a header sent twice shows as 2 and a missing one as 0. Header
// names are compared without case, as HTTP treats them.
int CountHeaderIgnoringCase(const local::RecordedRequest& request, const char* name) {
    int count = 0;
    for (const auto& header : request.headers)
        count += qstricmp(header.first.c_str(), name) == 0 ? 1 : 0;
    return count;
}

using local::platform::ClosedLoopbackPort;

// The service and its record of requests are shared through static members, so the helpers can be
// static. ResetService runs before each test, which is what lets a test count requests from zero.
class TransportTest : public test::LocalServiceSuite {
protected:
    void SetUp() override {
        LocalServiceSuite::SetUp();
        ResetService();
    }

    static QString Url(const char* path) { return ServiceAddress(QString::fromUtf8(path)); }
    // Returns the raw reply for ReadLoginReply to read. Posting it also has a lasting effect: the
    // session cookie in the reply goes out with the requests that follow.
    static QString Login() {
        return PostBody(Url("/pcbatch/pclogin.php"),
                        BuildLoginBody(QString::fromUtf8(local::kDemoMobile),
                                       QString::fromUtf8(local::kDemoPassword)),
                        kUtf8);
    }
    // Uses EXPECT because ASSERT needs a function that returns void. The test therefore goes on
    // after a wrong count, and the empty record keeps back() from being called on an empty list.
    // With two requests the check fails and the later one is returned.
    static local::RecordedRequest OnlyRequest() {
        const auto requests = service_->Requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? local::RecordedRequest{} : requests.back();
    }
};

// bodyBytes counts bytes on the wire, while QString::size() counts UTF-16 units; the callers can
// pass the latter because their bodies are plain ASCII. The counts of 1 catch a second header
// added by the client library beside the one set by the program.
void ExpectFormPostHeaders(const local::RecordedRequest& request, std::size_t bodyBytes) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.Header("Content-Length"), std::to_string(bodyBytes));
    EXPECT_EQ(CountHeaderIgnoringCase(request, "Content-Length"), 1);
    EXPECT_TRUE(request.HasHeader("CONTENT-TYPE"));
    EXPECT_EQ(request.Header("CONTENT-TYPE"), "application/x-www-form-urlencoded");
    EXPECT_EQ(CountHeaderIgnoringCase(request, "Content-Type"), 1);
    EXPECT_EQ(CountHeaderIgnoringCase(request, "If-Modified-Since"), 0);
    // curl adds "Expect: 100-continue" to large posts by itself, so its absence has to be brought
    // about by the transport. The small body of the first test cannot show that;
    // LargeBodyGoesWithoutExpect does.
    EXPECT_EQ(CountHeaderIgnoringCase(request, "Expect"), 0);
}

TEST_F(TransportTest, PostSendsLengthAndFormTypeButNoConditionalOrExpectHeader) {
    const QString body = QStringLiteral("card=6222021234567890");
    // Pins the length that the header check below expects: 5 characters of "card=" and 16 digits
    // make 21.
    ASSERT_EQ(body.size(), 21);
    PostBody(Url("/pcbatch/query_bank.php"), body, kUtf8);
    const local::RecordedRequest request = OnlyRequest();
    EXPECT_EQ(request.body, body.toStdString());
    ExpectFormPostHeaders(request, 21);
}

// Takes one request's header block on a raw socket and answers "ok" (the local service refuses
// form bodies over 8 KiB, and clients add "Expect" only to large bodies).
class HeaderCatcher {
public:
    // The socket listens before the constructor returns, so Port() is settled and a client may
    // connect before the thread has reached Accept.
    HeaderCatcher() {
        listener_ = local::platform::ListenOnLoopback(&port_);
        // Started in the body, not in the initialiser list: request_ is declared after thread_,
        // and Serve writes to it, so it must be constructed first.
        thread_ = std::thread([this] { Serve(); });
    }
    // Joins before closing, so that Serve never works on a closed listener. The join is valid
    // whether or not Wait was called, because Wait leaves a joinable thread behind.
    ~HeaderCatcher() {
        thread_.join();
        local::platform::Close(listener_);
    }
    int Port() const { return port_; }
    // The join orders Serve's writes to request_ before the read here, so no lock is needed. The
    // record is empty if no client came in time.
    local::RecordedRequest Wait() {
        thread_.join();
        // An empty thread takes the place of the joined one. Joining a thread that is not joinable
        // throws, and in the destructor that would end the program.
        thread_ = std::thread([] {});
        return request_;
    }

private:
    // Serves one connection and reads only up to the blank line after the headers. The rest of a
    // large body stays unread, which is enough for a test that looks at headers alone and ignores
    // PostBody's result.
    void Serve() {
        if (!local::platform::WaitReadable(listener_, 10000))
            return;
        const socket_t connection = local::platform::Accept(listener_);
        std::string received;
        char buffer[4096];
        // The headers can arrive in several pieces. The search runs over all the text so far, so a
        // blank line split between two reads, "\r\n" at the end of one and "\r\n" at the start of
        // the next, is still found.
        while (received.find("\r\n\r\n") == std::string::npos) {
            if (!local::platform::WaitReadable(connection, 10000))
                break;
            const auto got = local::platform::Receive(connection, buffer, sizeof buffer);
            if (got <= 0)
                break;
            received.append(buffer, static_cast<std::size_t>(got));
        }
        // Cuts off the part of the body that came in the same read. Without a blank line find
        // gives npos and the whole text is kept, so a request broken off early is still parsed as
        // far as it goes.
        const std::string head = received.substr(0, received.find("\r\n\r\n"));
        std::size_t start = head.find("\r\n");
        request_.method = head.substr(0, head.find(' '));
        // start stands on the "\r\n" before the next header line. For "POST / HTTP/1.1\r\nHost: a"
        // it is 15, then 17 after the step; no further line end follows, so the line is "Host: a",
        // stored as "Host" and "a", and start becomes npos, which ends the loop.
        while (start != std::string::npos) {
            start += 2;
            const std::size_t end = head.find("\r\n", start);
            const std::string line =
                head.substr(start, end == std::string::npos ? std::string::npos : end - start);
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                // Skips the spaces after the colon. A header without a value gives npos here, and
                // substr would throw on that, hence the empty string below.
                const std::size_t value = line.find_first_not_of(' ', colon + 1);
                request_.headers.emplace_back(line.substr(0, colon),
                                              value == std::string::npos ? "" : line.substr(value));
            }
            start = end;
        }
        const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        // The size less one leaves out the literal's terminating null, which would otherwise
        // follow the two bytes that Content-Length announces.
        local::platform::SendAll(connection, reply, sizeof reply - 1);
        local::platform::ShutdownSendingAndClose(connection);
    }

    socket_t listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::thread thread_;
    local::RecordedRequest request_;
};

TEST(TransportLargePostTest, LargeBodyGoesWithoutExpect) {
    HeaderCatcher catcher;
    // 2 << 20 is 2,097,152 digits, so with "ip=" the expected Content-Length is 2,097,155.
    const QString body = QStringLiteral("ip=") + QString(2 << 20, u'1');
    PostBody(QStringLiteral("http://127.0.0.1:%1/pcbatch/query_ip.php").arg(catcher.Port()), body,
             kUtf8);
    ExpectFormPostHeaders(catcher.Wait(), static_cast<std::size_t>(body.size()));
}

// The counterpart of the post test: If-Modified-Since must be there on a GET and must be missing
// on a post, while the form type is the other way round.
TEST_F(TransportTest, GetSendsIfModifiedSinceZeroAndNoBody) {
    GetBody(Url("/pcbatch/userinfo.php"), kUtf8);
    const local::RecordedRequest request = OnlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_TRUE(request.HasHeader("If-Modified-Since"));
    EXPECT_EQ(request.Header("If-Modified-Since"), "0");
    EXPECT_TRUE(request.body.empty());
    EXPECT_EQ(CountHeaderIgnoringCase(request, "Content-Type"), 0);
    EXPECT_EQ(CountHeaderIgnoringCase(request, "Expect"), 0);
}

TEST_F(TransportTest, LoginCookieGoesWithLaterRequestsFromAnyThread) {
    // The test sends four requests in a fixed order: the login, the points, one lookup, and the
    // points again from another thread. The checks at the end index the recorded requests by that
    // order.
    const LoginReading login = ReadLoginReply(Login());
    ASSERT_TRUE(login.success);
    EXPECT_EQ(login.userName, QString::fromUtf8(local::kDemoUserName));

    EXPECT_EQ(GetBody(Url("/pcbatch/userinfo.php"), kUtf8), QString::number(local::kDemoPoints));
    const auto lookup = ReadLookupObject(
        PostBody(LookupAddress(LookupKind::uid), LookupBody(LookupKind::uid, "110101"), kUtf8));
    ASSERT_TRUE(lookup.has_value());
    EXPECT_TRUE(IsLookupSuccess(*lookup));
    QString fromThread;
    // The temporary thread is joined within the statement, so fromThread is written before it is
    // read. A cookie store kept per thread would send this request without the session.
    std::thread([&] { fromThread = GetBody(Url("/pcbatch/userinfo.php"), kUtf8); }).join();
    // One point less than before: the successful lookup in between was charged to the same
    // session.
    EXPECT_EQ(fromThread, QString::number(local::kDemoPoints - 1));

    const auto requests = service_->Requests();
    ASSERT_EQ(requests.size(), 4u);
    // The login request may carry a cookie from before, as long as it is not the one the later
    // requests carry; that one must come from the login reply.
    EXPECT_TRUE(requests[0].sessionCookie.empty() ||
                requests[0].sessionCookie != requests[1].sessionCookie);
    EXPECT_FALSE(requests[1].sessionCookie.empty());
    EXPECT_EQ(requests[2].sessionCookie, requests[1].sessionCookie);
    EXPECT_EQ(requests[3].sessionCookie, requests[1].sessionCookie);
}

TEST_F(TransportTest, ErrorPagesAndOddBodiesComeBackAsText) {
    struct Case {
        local::Fault fault;
        const char* expectedPiece;
    };
    // An HTTP error status is not a failure at this level: the page of a 404 or 500 comes back
    // like any other body. Nor is JSON checked, so an array or a text cut off in the middle passes
    // through unchanged for the callers to judge.
    const Case cases[] = {
        {local::Fault::NotFound404, "<h1>Not Found</h1>"},
        {local::Fault::Error500, "<h1>Internal Server Error</h1>"},
        {local::Fault::JsonArray, "[{\"RESULT\":\"1\"}]"},
        {local::Fault::TruncatedJson, "{\"RESULT\":\"1\",\"bankname\":\"中国工"},
    };
    for (const Case& c : cases) {
        service_->SetFault(c.fault, "/pcbatch/query_bank.php");
        const QString reply = PostBody(Url("/pcbatch/query_bank.php"), "card=1", kUtf8);
        EXPECT_TRUE(reply.contains(QString::fromUtf8(c.expectedPiece))) << reply.toStdString();
    }
    service_->SetFault(local::Fault::NotFound404, "/pcbatch/userinfo.php");
    // The Chinese words have to survive the decoding of the error page too.
    EXPECT_TRUE(
        GetBody(Url("/pcbatch/userinfo.php"), kUtf8).contains(QStringLiteral("服务器错误")));
}

TEST_F(TransportTest, FailedRequestsGiveTheEmptyTextAndShowNothing) {
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(ClosedLoopbackPort());
    // QString compares null and empty as equal, so these checks ask for a text without characters
    // and do not tell the two apart.
    EXPECT_EQ(GetBody(closed + "/pcbatch/userinfo.php", kUtf8), QString());
    EXPECT_EQ(PostBody(closed + "/pcbatch/query_ip.php", "ip=8.8.8.8", kUtf8), QString());
    EXPECT_EQ(GetBody(QStringLiteral("not a url"), kUtf8), QString());
    EXPECT_EQ(GetBody(QStringLiteral("ftp://127.0.0.1/"), kUtf8), QString());

    // A broken connection and a successful but empty reply give the same text. A caller that must
    // tell them apart needs LastRequestOutcome, which the next test covers.
    for (const local::Fault fault : {local::Fault::DropConnection, local::Fault::EmptyBody}) {
        service_->SetFault(fault, "/pcbatch/query_ip.php");
        EXPECT_EQ(PostBody(Url("/pcbatch/query_ip.php"), "ip=8.8.8.8", kUtf8), QString());
    }
}

// Whether a failed request can have reached the service: only one that cannot is sent again.
TEST_F(TransportTest, AFailureTellsWhetherTheRequestCanHaveReachedTheService) {
    transport_seam::Limits limits;
    // One second is less than the three-second delay set below for the slow reply, so that case
    // ends by the limit and not by an answer.
    limits.stalledSeconds = 1;
    transport_seam::SetLimits(limits);
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(ClosedLoopbackPort());
    const struct {
        const char* label;
        // These lambdas can use service_ without a capture only because it is a static member.
        std::function<void()> arrange;
        QString url;
        RequestOutcome outcome;
        // The numbers are curl's own: 7 could not connect, 3 malformed address, 18 partial
        // transfer, 42 aborted by a callback, 23 write error. So the stall limit ends a transfer
        // from a callback, not through curl's timeout code 28, and the body limit by refusing to
        // take more data.
        int curlCode;
    } cases[] = {
        {"refused", [] {}, closed, RequestOutcome::NotReached, 7},
        {"the service refusing", [] { service_->RefuseConnections(); }, QString(),
         RequestOutcome::NotReached, 7},
        {"a bad address", [] {}, QStringLiteral("not a url"), RequestOutcome::Failed, 3},
        {"a reply", [] {}, QString(), RequestOutcome::Replied, 0},
        {"an empty reply", [] { service_->SetFault(local::Fault::EmptyBody); }, QString(),
         RequestOutcome::Replied, 0},
        {"an error page", [] { service_->SetFault(local::Fault::Error500); }, QString(),
         RequestOutcome::Replied, 0},
        {"cut off mid-reply", [] { service_->SetFault(local::Fault::DropConnection); }, QString(),
         RequestOutcome::Failed, 18},
        {"no reply in time", [] { service_->SetFault(local::Fault::Slow); }, QString(),
         RequestOutcome::Failed, 42},
        {"a body over the limit", [] { service_->SetFault(local::Fault::OversizedChunked); },
         QString(), RequestOutcome::Failed, 23},
    };
    service_->SetSlowDelay(std::chrono::milliseconds(3000));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.arrange();
        // An empty url in a row stands for the service itself. The closed address gets the path
        // appended below, while "not a url" is sent exactly as it stands.
        const QString url = c.url.isEmpty() ? Url("/pcbatch/query_ip.php") : c.url;
        PostBody(url + (c.url == closed ? "/pcbatch/query_ip.php" : ""), "ip=8.8.8.8", kUtf8);
        // Both values describe the latest request only, so they are read before anything else is
        // sent.
        EXPECT_EQ(LastRequestOutcome(), c.outcome);
        EXPECT_EQ(transport_seam::LastCurlCode(), c.curlCode);
        // Undoes whatever the row arranged, fault or refusal, so that no row depends on the one
        // before. Listening again is asserted because the remaining rows would otherwise all end
        // as refused.
        service_->ClearFault();
        ASSERT_TRUE(service_->AcceptConnections());
    }
    // Once the service listens again its requests go through.
    EXPECT_FALSE(PostBody(Url("/pcbatch/query_ip.php"), "ip=8.8.8.8", kUtf8).isEmpty());
    EXPECT_EQ(LastRequestOutcome(), RequestOutcome::Replied);
}

// A server that takes the connection and drops it before the TLS handshake is done: the
// request never went out.
TEST(TransportTlsTest, AHandshakeCutOffCannotHaveReachedTheService) {
    int port = 0;
    const socket_t listener = local::platform::ListenOnLoopback(&port);
    ASSERT_NE(listener, INVALID_SOCKET);
    std::thread dropper([listener] {
        // Blocks until GetBody connects, then closes without sending a byte, so the TCP connection
        // succeeds and the TLS handshake fails.
        const socket_t accepted = local::platform::Accept(listener);
        if (accepted != INVALID_SOCKET)
            local::platform::ShutdownAndClose(accepted);
    });
    EXPECT_EQ(GetBody(QStringLiteral("https://127.0.0.1:%1/").arg(port), kUtf8), QString());
    // The listener is closed only after the thread that uses it has ended.
    dropper.join();
    local::platform::Close(listener);
    // A connection was made, yet no HTTP request could go out before the handshake was finished,
    // so this counts as not reached. The curl code is only printed when the check fails; it is not
    // part of what is asserted.
    EXPECT_EQ(LastRequestOutcome(), RequestOutcome::NotReached)
        << "curl result " << transport_seam::LastCurlCode();
}

// The one table: every result curl can give, in code order, each retried or not for a reason;
// retried only those that say the service was not reached, never a refused certificate.
TEST(TransportRetryTableTest, CoversEveryCurlResultAndRetriesOnlyFailuresToReachTheService) {
    const auto table = transport_seam::CurlResultTable();
    // CURL_LAST is one past curl's highest result, so building against a curl with a new result
    // fails here until the table has a rule for it. It is asserted because the loop compares entry
    // by entry.
    ASSERT_EQ(table.size(), std::size_t{CURL_LAST});
    std::set<int> retried;
    for (std::size_t code = 0; code < table.size(); ++code) {
        SCOPED_TRACE(table[code].name);
        // An entry's position must equal its code, so that a result can serve directly as an
        // index.
        EXPECT_EQ(table[code].code, static_cast<int>(code));
        EXPECT_STREQ(curl_easy_strerror(static_cast<CURLcode>(code)),
                     curl_easy_strerror(static_cast<CURLcode>(table[code].code)));
        EXPECT_GT(std::strlen(table[code].reason), 0u);
        if (table[code].retry == transport_seam::CurlResultRule::Retry::WhenNotSent)
            retried.insert(table[code].code);
    }
    // Several of these, such as a timeout or a receive error, can also come after the request went
    // out; the rule's WhenNotSent is what separates the two. The stalled reply earlier shows it:
    // its code 42, CURLE_ABORTED_BY_CALLBACK, is in this set, yet the outcome was Failed because
    // the request had been sent.
    EXPECT_EQ(retried,
              (std::set<int>{CURLE_COULDNT_RESOLVE_PROXY, CURLE_COULDNT_RESOLVE_HOST,
                             CURLE_COULDNT_CONNECT, CURLE_OPERATION_TIMEDOUT,
                             CURLE_SSL_CONNECT_ERROR, CURLE_ABORTED_BY_CALLBACK, CURLE_GOT_NOTHING,
                             CURLE_SEND_ERROR, CURLE_RECV_ERROR, CURLE_PROXY}));
    // The comparison above already excludes these. Naming them again means that someone who
    // extends the set cannot let a refused certificate in without a second failure.
    for (const int refused :
         {CURLE_PEER_FAILED_VERIFICATION, CURLE_SSL_CERTPROBLEM, CURLE_SSL_CACERT_BADFILE,
          CURLE_SSL_ISSUER_ERROR, CURLE_SSL_PINNEDPUBKEYNOTMATCH, CURLE_SSL_INVALIDCERTSTATUS})
        EXPECT_EQ(retried.count(refused), 0u) << refused;
}

TEST_F(TransportTest, DecodesUtf8DroppingOneByteOrderMark) {
    struct Case {
        std::string body;
        QString expected;
    };
    const QString bom(QChar(0xFEFF));
    // Only a mark at the very start is dropped, and only one: of two, the second stays as U+FEFF,
    // and so does one at the end. FF and FE each become one U+FFFD, and so does C3, a lead byte
    // with nothing after it. That literal is split before the b, which would otherwise be read as
    // a further hex digit of \xFE.
    const Case cases[] = {
        {"北京市东城区", QStringLiteral("北京市东城区")},
        {"\xEF\xBB\xBF{\"a\":\"中\"}", QStringLiteral("{\"a\":\"中\"}")},
        {"\xEF\xBB\xBF\xEF\xBB\xBFx", bom + QStringLiteral("x")},
        {"a\xFF\xFE"
         "b\xC3",
         QStringLiteral("a\uFFFD\uFFFDb\uFFFD")},
        {"x\xEF\xBB\xBF", QStringLiteral("x") + bom},
    };
    for (const Case& c : cases) {
        // One reply is queued for each request, so the replies and the expected texts stay in
        // step.
        service_->EnqueueReply("/pcbatch/userinfo.php", c.body);
        EXPECT_EQ(GetBody(Url("/pcbatch/userinfo.php"), kUtf8), c.expected) << c.body;
    }
    service_->SetFault(local::Fault::InvalidUtf8, "/pcbatch/query_ip.php");
    EXPECT_TRUE(PostBody(Url("/pcbatch/query_ip.php"), "ip=1", kUtf8).contains(QChar(0xFFFD)));
}

TEST(BytesToBstrTest, DecodesByTheNamedCharset) {
    // The UTF-8 bytes of the two characters expected below, three bytes each. The name's case does
    // not matter, and an unknown name gives the empty text; it does not fall back to UTF-8.
    const QByteArray chinese = QByteArrayLiteral("\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(BytesToBstr(chinese, "utf-8"), QStringLiteral("中文"));
    EXPECT_EQ(BytesToBstr(chinese, "UTF-8"), QStringLiteral("中文"));
    // E9 is é in Latin-1 but an incomplete sequence in UTF-8, so this holds only if the named
    // charset is really used.
    EXPECT_EQ(BytesToBstr(QByteArrayLiteral("caf\xE9"), "iso-8859-1"), QStringLiteral("café"));
    EXPECT_EQ(BytesToBstr(chinese, "no-such-charset"), QString());
    EXPECT_EQ(BytesToBstr(chinese, ""), QString());
    EXPECT_EQ(BytesToBstr(QByteArray(), "utf-8"), QString());
}

TEST_F(TransportTest, StalledReplyIsAbandonedInBoundedTime) {
    transport_seam::Limits limits;
    limits.stalledSeconds = 1;
    transport_seam::SetLimits(limits);
    service_->SetSlowDelay(6s);
    service_->SetFault(local::Fault::Slow, "/pcbatch/query_ip.php", 0, 1);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(PostBody(Url("/pcbatch/query_ip.php"), "ip=8.8.8.8", kUtf8), QString());
    // The bound lies between the limit of 1 second and the delay of 6, so a transport that waited
    // for the reply would fail here, while a slow machine has some 3 seconds to spare.
    EXPECT_LT(elapsed.elapsed(), 4000);
}

TEST_F(TransportTest, BodiesOverTheLimitCountAsFailure) {
    // The program's own limit, 16 MiB, against a 50 MiB body.
    service_->SetOversizedBytes(50u << 20);
    // A chunked reply announces no length in advance, so there the limit can act only on the bytes
    // as they arrive.
    for (const local::Fault fault : {local::Fault::Oversized, local::Fault::OversizedChunked}) {
        service_->SetFault(fault, "/pcbatch/query_ip.php");
        EXPECT_EQ(PostBody(Url("/pcbatch/query_ip.php"), "ip=1", kUtf8), QString());
    }

    // Either side of a limit of 1 MiB.
    constexpr long long kLimit = 1 << 20;
    transport_seam::Limits limits;
    limits.maxBodyBytes = kLimit;
    transport_seam::SetLimits(limits);
    struct Case {
        local::Fault fault;
        std::size_t bytes;
        bool accepted;
    };
    const Case cases[] = {
        {local::Fault::Oversized, kLimit, true},
        {local::Fault::Oversized, kLimit + 1, false},
        {local::Fault::OversizedChunked, kLimit, true},
        {local::Fault::OversizedChunked, kLimit + 1, false},
    };
    for (const Case& c : cases) {
        service_->SetOversizedBytes(c.bytes);
        service_->SetFault(c.fault, "/pcbatch/query_ip.php");
        const QString reply = PostBody(Url("/pcbatch/query_ip.php"), "ip=1", kUtf8);
        // Compares characters with bytes, which works only for a body of single-byte characters.
        EXPECT_EQ(reply.size(), c.accepted ? static_cast<qsizetype>(c.bytes) : 0) << c.bytes;
    }
}

TEST_F(TransportTest, ConsecutiveRequestsShareOneConnection) {
    const QString body = LookupBody(LookupKind::ip, "8.8.8.8");
    for (int i = 0; i < 3; ++i)
        PostBody(LookupAddress(LookupKind::ip), body, kUtf8);
    GetBody(Url("/pcbatch/userinfo.php"), kUtf8);
    // The client's port identifies a TCP connection, so a set with one element means that the
    // posts and the GET all used the same one.
    std::set<int> ports;
    for (const auto& request : service_->Requests())
        ports.insert(request.remotePort);
    EXPECT_EQ(ports.size(), 1u);

    service_->ClearRequests();
    // The cross-check: with reuse switched off the same three posts come from three ports, which
    // shows that the count above really measures reuse.
    transport_seam::SetFreshConnectionPerRequest(true);
    for (int i = 0; i < 3; ++i)
        PostBody(LookupAddress(LookupKind::ip), body, kUtf8);
    ports.clear();
    for (const auto& request : service_->Requests())
        ports.insert(request.remotePort);
    EXPECT_EQ(ports.size(), 3u);
}

// A client that talks to a proxy names the whole address in the request line; the local service
// answers such requests itself, so it stands in for the proxy. The program's address names a
// closed loopback port, so only the proxy can answer (curl resolves *.localhost itself: no name
// query leaves the machine).
class TransportProxyTest : public TransportTest {
protected:
    // Replaces the program's address with one where nobody listens. A request that goes direct
    // thus gives the empty text and leaves no record at the service, and each test here reads the
    // route from that.
    void SetUp() override {
        TransportTest::SetUp();
        coreSeams_.ServiceAt(test::Utf8("http://" + host_));
    }
    static QString Balance() { return GetBody(Url("/pcbatch/userinfo.php"), kUtf8); }
    QByteArray ServiceAsProxy() const { return QByteArray::fromStdString(service_->BaseUrl()); }

    // Declared before host_, whose initialiser uses it; members are initialised in the order of
    // their declaration.
    const std::string port_ = std::to_string(ClosedLoopbackPort());
    const std::string host_ = "varnel-proxied.localhost:" + port_;
    // What the machine's environment names would change the outcome.
    const test::ScopedEnvironmentVariable httpProxy_{"http_proxy", std::nullopt};
    // curl reads http_proxy in lower case only, but the other two names in both cases, hence five
    // members. As members of the fixture they hold for the whole of each test, and a test can set
    // its own values on top.
    const test::ScopedEnvironmentVariable allProxy_{"all_proxy", std::nullopt};
    const test::ScopedEnvironmentVariable allProxyUpper_{"ALL_PROXY", std::nullopt};
    const test::ScopedEnvironmentVariable noProxy_{"no_proxy", std::nullopt};
    const test::ScopedEnvironmentVariable noProxyUpper_{"NO_PROXY", std::nullopt};
};

TEST_F(TransportProxyTest, EnvironmentProxyCarriesRequestsUnlessNoProxyNamesTheHost) {
    // First a control with no proxy named: the service is asked directly and must see a plain
    // request, so viaProxy in the later checks is not simply always true.
    coreSeams_.ServiceAt(test::Utf8(service_->BaseUrl()));
    Balance();
    EXPECT_FALSE(OnlyRequest().viaProxy);
    EXPECT_EQ(OnlyRequest().absoluteTarget, "");
    service_->ClearRequests();

    coreSeams_.ServiceAt(test::Utf8("http://" + host_));
    const test::ScopedEnvironmentVariable proxy("http_proxy", ServiceAsProxy());
    test::ExpectLookupThroughProxy(*service_, host_);

    service_->ClearRequests();
    const test::ScopedEnvironmentVariable bypass("no_proxy", "varnel-proxied.localhost");
    // http_proxy is still set here, so only no_proxy can have sent the request direct, to the
    // closed port. The bypass names the host without its port and still applies.
    EXPECT_EQ(Balance(), QString());
    EXPECT_TRUE(service_->Requests().empty());
}

TEST_F(TransportProxyTest, AnUnreachableProxyCannotHaveReachedTheService) {
    // The proxy and the program's address both name closed ports. curl connects to the proxy in
    // place of the host, so a refusal there also means that the service got nothing.
    const test::ScopedEnvironmentVariable proxy(
        "http_proxy", QByteArray("http://127.0.0.1:") + QByteArray::number(ClosedLoopbackPort()));
    EXPECT_EQ(Balance(), QString());
    EXPECT_EQ(LastRequestOutcome(), RequestOutcome::NotReached);
    EXPECT_EQ(transport_seam::LastCurlCode(), CURLE_COULDNT_CONNECT);
}

// The road a Windows desktop's setting takes, with the setting given here instead of read.
TEST_F(TransportProxyTest, SystemProxyCarriesRequestsUnlessBypassedOrTheEnvironmentNamesOne) {
    const std::string serviceAsProxy = "127.0.0.1:" + std::to_string(service_->Port());
    // Installs a reader, not a value, so ParseSystemProxy runs whenever the setting is read. Both
    // strings are captured by copy because that happens after this call, when the temporaries
    // passed in are gone.
    const auto useSetting = [](const std::string& server, const std::string& bypass) {
        transport_seam::ReadSystemProxyWith(
            [server, bypass] { return ParseSystemProxy(server, bypass); });
    };
    // Neither bypass entry fits the host: varnel-proxied.localhost has a dot, so it is not local,
    // and it does not end in .bypassed.localhost.
    useSetting("http=" + serviceAsProxy, "<local>;*.bypassed.localhost");
    test::ExpectLookupThroughProxy(*service_, host_);

    // Through the proxy the service would answer; direct, the port is closed.
    struct Case {
        const char* bypass;
        const char* host;
    };
    // In the last row <-loopback> takes away the exemption for loopback names, so localhost goes
    // direct only because of <local>. Without it the row would repeat the one before.
    const Case direct[] = {
        {"*.bypassed.localhost", "varnel.bypassed.localhost"}, // left to curl
        {"varnel-*.localhost", "varnel-proxied.localhost"},    // a pattern matched here
        {"", "localhost"},                                     // loopback
        {"<-loopback>;<local>", "localhost"},                  // a name without a dot
    };
    for (const Case& c : direct) {
        useSetting("http=" + serviceAsProxy, c.bypass);
        coreSeams_.ServiceAt(test::Utf8("http://" + std::string(c.host) + ":" + port_));
        service_->ClearRequests();
        EXPECT_EQ(Balance(), QString()) << c.bypass;
        // The empty text alone could also come from a proxy that failed; the missing record shows
        // that the service was not asked at all.
        EXPECT_TRUE(service_->Requests().empty()) << c.bypass;
    }

    coreSeams_.ServiceAt(test::Utf8("http://" + host_));
    service_->ClearRequests();
    // A proxy for https only leaves http direct.
    useSetting("https=" + serviceAsProxy, "");
    EXPECT_EQ(Balance(), QString());
    // A proxy named in the environment wins: here one that is not there.
    useSetting("http=" + serviceAsProxy, "");
    // Names the closed port as proxy, while the system setting names the service, which would
    // answer. An empty reply therefore means that the environment was followed.
    const test::ScopedEnvironmentVariable proxy(
        "http_proxy", QByteArray::fromStdString("http://127.0.0.1:" + port_));
    EXPECT_EQ(Balance(), QString());
    // Covers the https-only request as well, since the record was last cleared before it.
    EXPECT_TRUE(service_->Requests().empty());
}

TEST(TransportTlsTest, SelfSignedCertificateIsRefused) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Wine's Schannel accepted a self-signed certificate, so a refusal proves "
                    "nothing under Wine; and cpp-httplib's TLS server needs OpenSSL here";
#else
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        GTEST_SKIP() << "openssl not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cert = dir.filePath("cert.pem");
    const QString key = dir.filePath("key.pem");
    QProcess process;
    process.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                            cert, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                            "subjectAltName=IP:127.0.0.1"});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    httplib::SSLServer server(cert.toLocal8Bit().constData(), key.toLocal8Bit().constData());
    ASSERT_TRUE(server.is_valid());
    server.set_keep_alive_timeout(1);
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("hello", "text/plain");
    });
    // Binding is separate from listening so that the port is known before the thread starts.
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread listener([&] { server.listen_after_bind(); });
    // Waits until the server runs, because stop() on one that is not yet running would do nothing
    // and the join at the end would not return.
    while (!server.is_running())
        std::this_thread::sleep_for(1ms);

    {
        // The server itself works for a client that does not check certificates.
        httplib::SSLClient unchecked("127.0.0.1", port);
        unchecked.enable_server_certificate_verification(false);
        const auto result = unchecked.Get("/");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->body, "hello");
    }
    EXPECT_EQ(GetBody(QStringLiteral("https://127.0.0.1:%1/").arg(port), kUtf8), QString());
    // Stops at once: never sent again.
    EXPECT_EQ(LastRequestOutcome(), RequestOutcome::Failed);
    EXPECT_EQ(transport_seam::LastCurlCode(), CURLE_PEER_FAILED_VERIFICATION);

    server.stop();
    listener.join();
#endif
}

} // namespace
