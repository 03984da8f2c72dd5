/*
 * Runs net::get and net::relay against servers on the local machine, and checks how net::Hosts
 * takes its values from an ini text. One server type plays back replies pushed before the request,
 * the other answers through a handler on its own threads. Tests judge the returned Response and
 * often also what the server recorded, which shows whether a request was sent at all. Tests that
 * must prove an early end set timeouts far longer than the time they allow.
 */
#include "platform/net/net.h"

#include "platform/ini/inifile.h"
#include "tests/platform/net/poolserver.h"
#include "tests/platform/net/testserver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace
{

// Short limits keep the cases that run into a timeout brief; the peers are local, so answers need
// little time. Other options keep their defaults.
net::Options quick()
{
    net::Options options;
    options.connecttimeout = 250ms;
    options.totaltimeout = 250ms;
    return options;
}

TEST(NetGet, ReturnsTheWholeBodyOfOneClosedRequest)
{
    testnet::server server;
    std::string body(100000, '\0');
    // Multiplying by 7 and cutting to a char runs through all 256 byte values, zero included, so a
    // body cut at a null or changed as text would not compare equal.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = char(i * 7);
    server.push({testnet::reply::answer, 200, "image/jpeg", body});

    const net::Response answer = net::get(server.base() + "/a/b?x=1&layers=A%3AB%20C", quick());

    EXPECT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, body);
    EXPECT_TRUE(answer.error.empty());
    const auto heads = server.heads();
    // Stops here if nothing was recorded, since the lines below index the first entry.
    ASSERT_EQ(heads.size(), 1u);
    // The escapes must arrive as given, neither decoded nor escaped a second time.
    EXPECT_EQ(server.requestlines()[0], "GET /a/b?x=1&layers=A%3AB%20C HTTP/1.1");
    // Keep-alive off.
    EXPECT_NE(heads[0].find("\r\nConnection: close\r\n"), std::string::npos) << heads[0];
}

// One failing reply and what net::get must report for it. Status is 0 when no HTTP answer arrived;
// an empty errorpart matches any error text, because find returns 0 for it.
struct failurecase {
    const char *name;
    testnet::reply reply;
    long status;
    const char *errorpart;
};

class NetGetFailure : public ::testing::TestWithParam<failurecase>
{
};

TEST_P(NetGetFailure, IsReportedWithItsReason)
{
    const failurecase &c = GetParam();
    testnet::server server;
    server.push(c.reply);

    const net::Response answer = net::get(server.base() + "/wms", quick());

    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_NE(answer.error.find(c.errorpart), std::string::npos) << answer.error;
    // Exactly one request: a failure is not retried and a redirect is not followed.
    EXPECT_EQ(server.heads().size(), 1u);
}

// The text "imed out" leaves off its first letter so that either capitalisation matches. The last
// argument names each case after its name field, so these must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetGetFailure,
    ::testing::Values(
        failurecase{
            "NotFound", {testnet::reply::answer, 404, "text/html", "<html>missing</html>"}, 404, "404"},
        failurecase{
            "ServerError", {testnet::reply::answer, 500, "text/xml", "<ServiceException/>"}, 500, "500"},
        failurecase{"NotFollowedRedirect", {testnet::reply::answer, 302, "text/html", ""}, 302, "302"},
        failurecase{"ClosedWithoutAnswer", {testnet::reply::hangup, 0, "", ""}, 0, ""},
        failurecase{"NoAnswerInTime", {testnet::reply::silent, 0, "", ""}, 0, "imed out"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(NetGet, RefusedConnectionFailsAtOnce)
{
    std::string base;
    {
        // Lives only for this block: it supplies an address at which nothing should be listening
        // once it is destroyed.
        testnet::server gone;
        base = gone.base();
    }
    // Long timeouts, so that "at once" stands out from waiting for them even
    // on a machine too busy to answer in a fraction of a second.
    net::Options options;
    options.connecttimeout = 30s;
    options.totaltimeout = 30s;
    const auto start = std::chrono::steady_clock::now();
    const net::Response answer = net::get(base + "/wms", options);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.status, 0);
    EXPECT_FALSE(answer.error.empty());
    // The bound lies well below the 30 s timeouts, so waiting for one of them would fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(NetGet, AnswerAboveTheLimitFails)
{
    testnet::server server;
    server.push({testnet::reply::answer, 200, "text/plain", std::string(5000, 'x')});
    net::Options options = quick();
    // The body of 5000 bytes exceeds this limit. The result must be an empty body, not the first
    // 4096 bytes, and the error must name the limit.
    options.maxbody = 4096;

    const net::Response answer = net::get(server.base() + "/", options);

    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.body.empty());
    EXPECT_NE(answer.error.find("4096"), std::string::npos) << answer.error;
}

TEST(NetGet, OnlyHttpAndHttpsAreSpoken)
{
    testnet::server server;
    // Strips the scheme, leaving host and port, so the ftp and gopher addresses point at a live
    // server and any attempt to connect and speak would show in heads().
    const std::string hostport = server.base().substr(std::string("http://").size());
    for (const std::string &url : std::vector<std::string>{"file:///etc/hostname", "ftp://" + hostport + "/",
                                                           "gopher://" + hostport + "/", "not an address"}) {
        const net::Response answer = net::get(url, quick());
        EXPECT_FALSE(answer.ok) << url;
        EXPECT_TRUE(answer.body.empty()) << url;
        EXPECT_FALSE(answer.error.empty()) << url;
    }
    EXPECT_TRUE(server.heads().empty());
}

TEST(NetGet, HttpsNeedsATlsPeer)
{
    // A plain HTTP server on the other end: the handshake fails, nothing is taken for an answer.
    testnet::server server;
    server.push({testnet::reply::answer, 200, "text/plain", "plain"});
    // Dropping the four letters "http" leaves "://host:port", which turns into an https address
    // for the same plain server.
    const std::string url = "https" + server.base().substr(4) + "/wms";

    const net::Response answer = net::get(url, quick());

    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.body.empty());
    EXPECT_FALSE(answer.error.empty());
}

// A stalled service is left as soon as the caller cancels, long before the timeouts.
TEST(NetGet, CancelEndsAStalledRequestAtOnce)
{
    testnet::server server;
    server.push({testnet::reply::silent, 0, "", ""});
    net::Options options;
    options.connecttimeout = 10s;
    options.totaltimeout = 10s;
    const auto start = std::chrono::steady_clock::now();
    int asked = 0;
    // Answers false three times and true from the fourth call on, so the request is cancelled only
    // after repeated polling.
    options.cancelled = [&] { return ++asked > 3; };

    const net::Response answer = net::get(server.base() + "/wms", options);

    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.body.empty());
    EXPECT_NE(answer.error.find("cancel"), std::string::npos) << answer.error;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(NetGet, AnswerWithACancelCheckThatNeverFires)
{
    testnet::server server;
    server.push({testnet::reply::answer, 200, "text/plain", "body"});
    net::Options options = quick();
    options.cancelled = [] { return false; };
    const net::Response answer = net::get(server.base() + "/x", options);
    EXPECT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.body, "body");
}

TEST(NetRelay, SendsOneLineAndReadsUntilTheServiceCloses)
{
    std::string body(200000, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = char(i * 13);
    // No length is announced: the server closes the connection after the last byte, and that close
    // alone marks the end of the body.
    testnet::poolserver relay("\r\n", [&](const std::string &) {
        return testnet::exchange{testnet::exchange::answer, body};
    });

    const net::Response answer = net::relay(
        "127.0.0.1", relay.port(), "https://proxy/Proxy.ashx?url=http://wms:8080/a?b=1&c=%2C", quick());

    EXPECT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.body, body);
    // The recorded line has its CRLF removed, so equality shows the address went out unaltered,
    // with its inner query and %2C intact.
    EXPECT_EQ(relay.requests(),
              std::vector<std::string>{"https://proxy/Proxy.ashx?url=http://wms:8080/a?b=1&c=%2C"});
}

// One exchange and its expected outcome. The error must be empty exactly when ok is true, and the
// failing cases expect an empty body.
struct relaycase {
    const char *name;
    testnet::exchange reply;
    std::string line;
    bool ok;
    std::string body;
};

class NetRelayCases : public ::testing::TestWithParam<relaycase>
{
};

TEST_P(NetRelayCases, AnswerOrReason)
{
    const relaycase &c = GetParam();
    testnet::poolserver relay("\r\n", [&](const std::string &) { return c.reply; });
    net::Options options = quick();
    // The oversized case sends 1001 bytes, one more than allowed.
    options.maxbody = 1000;
    const auto start = std::chrono::steady_clock::now();

    const net::Response answer = net::relay("127.0.0.1", relay.port(), c.line, options);

    EXPECT_EQ(answer.ok, c.ok) << answer.error;
    EXPECT_EQ(answer.body, c.body);
    EXPECT_EQ(answer.error.empty(), c.ok) << answer.error;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// A close without any bytes is a valid empty answer, and a bare CRLF is passed on as the body. A
// line feed or carriage return inside the line is refused, as it would split one request into two.
INSTANTIATE_TEST_SUITE_P(
    Table, NetRelayCases,
    ::testing::Values(
        relaycase{"EmptyAnswer", {testnet::exchange::hangup, ""}, "http://a/b", true, ""},
        relaycase{"RefusalIsAnAnswer", {testnet::exchange::answer, "\r\n"}, "http://a/b", true, "\r\n"},
        relaycase{"StallEndsAtTheTotalTimeout", {testnet::exchange::silent, ""}, "http://a/b", false, ""},
        relaycase{"AnswerAboveTheLimit",
                  {testnet::exchange::answer, std::string(1001, 'x')},
                  "http://a/b",
                  false,
                  ""},
        relaycase{"LineFeedInTheLine", {testnet::exchange::answer, "x"}, "http://a/b\nGET /other", false, ""},
        relaycase{"CarriageReturnInTheLine", {testnet::exchange::answer, "x"}, "http://a/b\rx", false, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(NetRelay, RefusedLineReachesNoService)
{
    testnet::poolserver relay("\r\n", [](const std::string &) {
        return testnet::exchange{testnet::exchange::answer, "x"};
    });
    EXPECT_FALSE(net::relay("127.0.0.1", relay.port(), "a\r\nb", quick()).ok);
    // The server records a request before answering it, so an empty list means that no complete
    // line came in.
    EXPECT_TRUE(relay.requests().empty());
}

TEST(NetRelay, ClosedPortAndUnknownHostFail)
{
    uint16_t port = 0;
    {
        // Its destructor joins the threads and closes the listening socket, so the port is closed
        // by the time it is used below.
        testnet::poolserver gone("\r\n", [](const std::string &) { return testnet::exchange{}; });
        port = gone.port();
    }
    EXPECT_FALSE(net::relay("127.0.0.1", port, "x", quick()).ok);
    EXPECT_FALSE(net::relay("", port, "x", quick()).ok);
    // The .invalid domain is reserved and never resolves, so this exercises a failed name lookup.
    EXPECT_FALSE(net::relay("no-such-host.invalid", port, "x", quick()).ok);
}

TEST(NetRelay, CancelEndsTheWait)
{
    testnet::poolserver relay(
        "\r\n", [](const std::string &) { return testnet::exchange{testnet::exchange::silent, ""}; });
    net::Options options;
    options.totaltimeout = 10s;
    // Atomic because the canceller thread sets it while the callback reads it during the relay
    // call.
    std::atomic<bool> stop{false};
    options.cancelled = [&] { return stop.load(); };
    std::thread canceller([&] {
        // Waits until the server has recorded the line, so the cancel arrives while the client is
        // waiting for an answer and not before it has sent anything.
        while (relay.requests().empty())
            std::this_thread::yield();
        stop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const net::Response answer = net::relay("127.0.0.1", relay.port(), "x", options);
    // Joined before the checks: the thread refers to locals of this test, and destroying a thread
    // that is still joinable ends the program.
    canceller.join();
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.error.find("cancel"), std::string::npos) << answer.error;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(NetHosts, ComeFromTheSystemSectionAndKeepTheirValueWhenAbsent)
{
    net::Hosts hosts;
    // Set beforehand and absent from the text below, so read must leave it alone; cadparcel is
    // absent too and stays empty.
    hosts.natura = "https://sites.example";
    ini::IniFile file;
    file.settext("[SYSTEM]\r\nortofotohost=http://wms.example:8080\r\ncadrelayhost=relay.example\r\n");

    hosts.read(file);

    EXPECT_EQ(hosts.orthophoto, "http://wms.example:8080");
    EXPECT_EQ(hosts.cadrelay, "relay.example");
    EXPECT_EQ(hosts.natura, "https://sites.example");
    EXPECT_TRUE(hosts.cadparcel.empty());
}

} // namespace
