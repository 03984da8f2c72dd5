// A small HTTP server for tests, on 127.0.0.1 at a port the system picks. One
// thread takes the connections one after the other and answers each with the
// next scripted reply: an answer, a close without a word, or silence until the
// client gives up. Every request head is kept for the test to check.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testnet
{

struct reply {
    enum kind { answer, hangup, silent };
    kind mode = answer;
    int status = 200;
    std::string contenttype = "text/plain";
    std::string body;
};

class server
{
  public:
    server()
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        wake_ = ::eventfd(0, EFD_CLOEXEC);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (listen_ < 0 || wake_ < 0 ||
            ::bind(listen_, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(listen_, 8) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            closeall();
            throw std::runtime_error("test server: no socket");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }

    ~server()
    {
        const uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
        thread_.join();
        closeall();
    }

    server(const server &) = delete;
    server &operator=(const server &) = delete;

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Replies in order; once they are used up, every further request gets a 404.
    void push(reply r)
    {
        std::lock_guard lock(mutex_);
        replies_.push_back(std::move(r));
    }

    // The heads of the requests received, the request line first.
    std::vector<std::string> heads() const
    {
        std::lock_guard lock(mutex_);
        return heads_;
    }

    // The request lines ("GET /path?query HTTP/1.1").
    std::vector<std::string> requestlines() const
    {
        std::vector<std::string> lines;
        for (const auto &head : heads())
            lines.push_back(head.substr(0, head.find("\r\n")));
        return lines;
    }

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
                continue;
            serve(client);
            ::close(client);
        }
    }

    void serve(int client)
    {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (!waitfor(client))
                return;
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            head.append(buffer, size_t(n));
        }
        reply r;
        {
            std::lock_guard lock(mutex_);
            heads_.push_back(head.substr(0, head.find("\r\n\r\n") + 2));
            if (replies_.empty()) {
                r.status = 404;
                r.body = "no reply scripted";
            } else {
                r = std::move(replies_.front());
                replies_.pop_front();
            }
        }
        switch (r.mode) {
        case reply::hangup:
            return;
        case reply::silent:
            // Until the client gives up (its close makes the socket readable) or the server stops.
            waitfor(client);
            return;
        case reply::answer:
            break;
        }
        std::string text =
            "HTTP/1.1 " + std::to_string(r.status) + " Status\r\nContent-Type: " + r.contenttype +
            "\r\nContent-Length: " + std::to_string(r.body.size()) + "\r\nConnection: close\r\n\r\n" + r.body;
        for (size_t sent = 0; sent < text.size();) {
            const ssize_t n = ::send(client, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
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

    int listen_ = -1;
    int wake_ = -1;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::deque<reply> replies_;
    std::vector<std::string> heads_;
};

} // namespace testnet
