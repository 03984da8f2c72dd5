// A small TCP server for tests on 127.0.0.1 that serves several connections
// at once: a few threads take connections from one listening socket, read a
// request up to its terminator ("\r\n\r\n" for HTTP, "\r\n" for a one-line
// relay) and answer with what the handler makes of it: bytes after a delay,
// a close without a word, or silence until the client gives up.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testnet
{

struct exchange {
    enum kind { answer, hangup, silent };
    kind mode = answer;
    std::string bytes;
    std::chrono::milliseconds delay{0};
};

// An HTTP answer with its body, the connection closed after it.
inline std::string httpanswer(int status, const std::string &contenttype, const std::string &body)
{
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Type: " + contenttype +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The request line of an HTTP head ("GET /path?query HTTP/1.1").
inline std::string requestline(const std::string &head)
{
    return head.substr(0, head.find("\r\n"));
}

class poolserver
{
  public:
    using handler = std::function<exchange(const std::string &request)>;

    poolserver(std::string terminator, handler answer, int threads = 8)
        : terminator_(std::move(terminator)), answer_(std::move(answer))
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        wake_ = ::eventfd(0, EFD_CLOEXEC);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listen_ < 0 || wake_ < 0 ||
            ::bind(listen_, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(listen_, 64) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            closeall();
            throw std::runtime_error("test server: no socket");
        }
        port_ = ntohs(address.sin_port);
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] { run(); });
    }

    ~poolserver()
    {
        const uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
        for (std::thread &t : threads_)
            t.join();
        closeall();
    }

    poolserver(const poolserver &) = delete;
    poolserver &operator=(const poolserver &) = delete;

    uint16_t port() const { return uint16_t(port_); }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // The requests received, each up to and without its terminator, in the order they came.
    std::vector<std::string> requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // The most connections served at one time.
    int mostatonce() const { return most_; }

  private:
    // Waits for the descriptor to become readable; false when the server stops.
    bool waitfor(int fd) const
    {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0) {
        }
        return !(fds[1].revents & POLLIN);
    }

    void run()
    {
        while (waitfor(listen_)) {
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue; // another thread took it
            const int now = ++busy_;
            for (int most = most_; now > most && !most_.compare_exchange_weak(most, now);) {
            }
            serve(client);
            --busy_;
            ::close(client);
        }
    }

    void serve(int client)
    {
        std::string request;
        char buffer[4096];
        while (request.find(terminator_) == std::string::npos) {
            if (!waitfor(client))
                return;
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, size_t(n));
        }
        request.resize(request.find(terminator_));
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        const exchange e = answer_(request);
        if (e.delay.count() > 0)
            std::this_thread::sleep_for(e.delay);
        switch (e.mode) {
        case exchange::hangup:
            return;
        case exchange::silent:
            // Until the client gives up (its close makes the socket readable) or the server stops.
            waitfor(client);
            return;
        case exchange::answer:
            break;
        }
        for (size_t sent = 0; sent < e.bytes.size();) {
            const ssize_t n = ::send(client, e.bytes.data() + sent, e.bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += size_t(n);
        }
    }

    void closeall()
    {
        if (listen_ >= 0)
            ::close(listen_);
        if (wake_ >= 0)
            ::close(wake_);
        listen_ = wake_ = -1;
    }

    std::string terminator_;
    handler answer_;
    int listen_ = -1;
    int wake_ = -1;
    int port_ = 0;
    std::atomic<int> busy_{0};
    std::atomic<int> most_{0};
    std::vector<std::thread> threads_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

} // namespace testnet
