/*
 * Carries out single web requests through libcurl and single line-based exchanges over a raw TCP
 * socket, and holds the configured service addresses. Both kinds of request block the calling
 * thread, fill a Response and report failure in its error text. Both share the Options: time
 * limits, a cap on the body and a cancel callback, which is asked between waits of at most 20 ms.
 * The curl path drives a multi handle to allow this, while the socket path uses a non-blocking
 * descriptor and poll.
 */
#include "platform/net/net.h"

#include "platform/ini/inifile.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>

namespace net
{

namespace
{

constexpr std::string_view section = "SYSTEM";

// Requests may start on several threads at once; call_once makes the later ones wait until curl's
// global set-up is finished.
void globalinit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Links get() with the curl callback: the callback fills body and sets toolarge, and get() reads
// the flag after the transfer to word the error.
struct sink {
    std::string *body;
    std::size_t limit;
    bool toolarge = false;
};

size_t writebody(char *data, size_t size, size_t count, void *user)
{
    auto &s = *static_cast<sink *>(user);
    const size_t n = size * count;
    // Checked before appending, so the body never grows past the limit; an answer of exactly limit
    // bytes still passes.
    if (s.body->size() + n > s.limit) {
        s.toolarge = true;
        return 0; // curl ends the transfer with a write error
    }
    s.body->append(data, n);
    return n;
}

struct curldeleter {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
struct multideleter {
    void operator()(CURLM *handle) const { curl_multi_cleanup(handle); }
};
struct slistdeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

// curl takes 0 as "no limit" for the total time and as its own default for the connection, so zero
// and negative values become 1 ms.
long millis(std::chrono::milliseconds value)
{
    return value.count() > 0 ? long(value.count()) : 1L;
}

// How often a waiting request asks whether it is cancelled.
constexpr int cancelpoll = 20; // ms

constexpr const char *cancelledtext = "the request was cancelled";

bool iscancelled(const Options &options)
{
    return options.cancelled && options.cancelled();
}

// Runs the transfer through a multi handle, so that the wait can be broken off
// between short polls; curl's own progress callback may come only once a second.
CURLcode perform(CURL *easy, const Options &options, bool &cancelled)
{
    cancelled = false;
    // With no cancel callback there is nothing to ask between polls, and curl's blocking call does
    // the whole job.
    if (!options.cancelled)
        return curl_easy_perform(easy);
    std::unique_ptr<CURLM, multideleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        // No transfer is running any more, but its outcome is known only from the message queue,
        // so the result is read there before leaving the loop.
        if (running == 0) {
            int left = 0;
            while (CURLMsg *message = curl_multi_info_read(multi.get(), &left))
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                    result = message->data.result;
            break;
        }
        if (iscancelled(options)) {
            cancelled = true;
            // The result must differ from CURLE_OK, or get() would take the broken-off transfer
            // for a finished one; the flag then selects the error text.
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Returns early when the transfer has activity, so the 20 ms bound the delay of a cancel
        // and do not slow the download.
        curl_multi_poll(multi.get(), nullptr, 0, cancelpoll, nullptr);
    }
    // Every way out of the loop passes here: the easy handle must leave the multi handle before
    // either is cleaned up.
    curl_multi_remove_handle(multi.get(), easy);
    return result;
}

// Owns the descriptor and closes it once, which is why copying is ruled out. A negative
// descriptor, from a failed socket call, is accepted and never closed.
class tsocket
{
  public:
    explicit tsocket(int fd) : fd_(fd) {}
    ~tsocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    tsocket(const tsocket &) = delete;
    tsocket &operator=(const tsocket &) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

using steadyclock = std::chrono::steady_clock;

// Waits for the socket's events until the deadline, a short poll at a time so
// that a cancel is seen; the reason in error when it does not come.
bool waitsocket(int fd, short events, steadyclock::time_point deadline, const Options &options,
                std::string &error)
{
    for (;;) {
        if (iscancelled(options)) {
            error = cancelledtext;
            return false;
        }
        // The remainder is cut to whole milliseconds, so less than 1 ms left counts as expired.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steadyclock::now()).count();
        if (left <= 0) {
            error = "the service did not answer in time";
            return false;
        }
        pollfd p{fd, events, 0};
        // With 300 ms left this waits 20, with 5 ms left it waits 5. A timeout or an interrupting
        // signal goes round the loop, where cancel and deadline are checked again.
        const int n = ::poll(&p, 1, int(std::min<long long>(left, cancelpoll)));
        if (n < 0 && errno != EINTR) {
            error = "poll failed";
            return false;
        }
        // poll also reports errors and hang-ups this way, so true means "try the socket now"; the
        // caller's next call on it finds out the outcome.
        if (n > 0)
            return true;
    }
}

} // namespace

Response get(const std::string &url, const Options &options)
{
    Response answer;
    globalinit();
    // Declared before the handle, which refers to them until it is cleaned up.
    char errorbuffer[CURL_ERROR_SIZE] = {};
    sink body{&answer.body, options.maxbody};
    std::unique_ptr<curl_slist, slistdeleter> headers(curl_slist_append(nullptr, "Connection: close"));
    std::unique_ptr<CURL, curldeleter> curl(curl_easy_init());
    if (!curl || !headers) {
        answer.error = "the HTTP client could not be created";
        return answer;
    }
    CURL *h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorbuffer);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirection ends the transfer normally with its 3xx status, and the status check below
    // turns it into a failure.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 makes curl check that the certificate was issued for the host in the address.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, millis(options.connecttimeout));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, millis(options.totaltimeout));
    // Timeouts without signals, so that a request may run off the GUI thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writebody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);

    bool cancelled = false;
    const CURLcode code = perform(h, options, cancelled);
    // Read before the error check, so a transfer that broke off midway still reports the status it
    // had received.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
    if (code != CURLE_OK) {
        if (cancelled)
            answer.error = cancelledtext;
        else if (body.toolarge)
            answer.error = "the answer is larger than " + std::to_string(options.maxbody) + " bytes";
        else
            answer.error = errorbuffer[0] ? errorbuffer : curl_easy_strerror(code);
        answer.body.clear();
        return answer;
    }
    if (answer.status < 200 || answer.status > 299) {
        // Unlike a failed transfer, this keeps the body, so the caller can read what the server
        // said about the error.
        answer.error = "HTTP error " + std::to_string(answer.status);
        return answer;
    }
    answer.ok = true;
    return answer;
}

Response relay(const std::string &host, std::uint16_t port, const std::string &line, const Options &options)
{
    Response answer;
    if (line.find_first_of("\r\n") != std::string::npos) {
        answer.error = "the request line holds a line break";
        return answer;
    }
    if (host.empty()) {
        answer.error = "no relay host is set";
        return answer;
    }
    const auto start = steadyclock::now();
    const auto connectdeadline = start + options.connecttimeout;
    // Both deadlines count from the same start, so time spent on the name lookup is taken from
    // each of them.
    const auto deadline = start + options.totaltimeout;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
        answer.error = "the relay host " + host + " is not known";
        return answer;
    }
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);

    std::unique_ptr<tsocket> connected;
    // Tries the host's addresses in the resolver's order until one connects. A socket that fails
    // is closed at the end of its turn, since s still owns it.
    for (addrinfo *a = found; a && !connected; a = a->ai_next) {
        auto s = std::make_unique<tsocket>(
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (s->fd() < 0)
            continue;
        if (::connect(s->fd(), a->ai_addr, a->ai_addrlen) != 0) {
            if (errno != EINPROGRESS)
                continue;
            // Ends the request instead of trying the next address: the deadline is shared by all
            // of them, and a cancel applies to the whole request.
            if (!waitsocket(s->fd(), POLLOUT, std::min(connectdeadline, deadline), options, answer.error))
                return answer;
            // A writable socket only says that the attempt is over; SO_ERROR tells whether it
            // succeeded.
            int problem = 0;
            socklen_t length = sizeof problem;
            if (::getsockopt(s->fd(), SOL_SOCKET, SO_ERROR, &problem, &length) != 0 || problem != 0)
                continue;
        }
        connected = std::move(s);
    }
    if (!connected) {
        answer.error = "could not connect to the relay " + host;
        return answer;
    }
    const int fd = connected->fd();
    const std::string request = line + "\r\n";
    // send may take only part of the request, so sent counts the bytes gone and the rest follows
    // after another wait.
    for (size_t sent = 0; sent < request.size();) {
        if (!waitsocket(fd, POLLOUT, deadline, options, answer.error))
            return answer;
        // MSG_NOSIGNAL turns a connection closed by the other side into an error return; otherwise
        // SIGPIPE could end the program.
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0) {
            answer.error = "the relay closed the connection";
            return answer;
        }
        sent += size_t(n);
    }
    char buffer[16384];
    for (;;) {
        if (!waitsocket(fd, POLLIN, deadline, options, answer.error)) {
            answer.body.clear();
            return answer;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n < 0) {
            answer.body.clear();
            answer.error = "the connection to the relay failed";
            return answer;
        }
        // The service marks the end of its answer by closing, so this is the normal way out, even
        // with an empty body.
        if (n == 0)
            break;
        if (answer.body.size() + size_t(n) > options.maxbody) {
            answer.body.clear();
            answer.error = "the answer is larger than " + std::to_string(options.maxbody) + " bytes";
            return answer;
        }
        answer.body.append(buffer, size_t(n));
    }
    // status stays 0 here, as a plain TCP exchange has none; callers must go by ok.
    answer.ok = true;
    return answer;
}

// Each field is its own default, so a key absent from the file leaves the present address, while a
// key with an empty value clears it.
void Hosts::read(const ini::IniFile &file)
{
    orthophoto = file.readstring(section, "ortofotohost", orthophoto);
    natura = file.readstring(section, "naturahost", natura);
    cadparcel = file.readstring(section, "cadparcelurl", cadparcel);
    cadbuilding = file.readstring(section, "cadbuildingurl", cadbuilding);
    cadrelay = file.readstring(section, "cadrelayhost", cadrelay);
}

Hosts &hosts()
{
    static Hosts instance;
    return instance;
}

} // namespace net
