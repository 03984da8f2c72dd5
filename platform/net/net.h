// Web requests of the program: one GET per request over HTTP or HTTPS, the
// server certificate verified, the connection closed afterwards, the whole
// body kept. A failed request is an answer with the reason, never an
// exception, since every caller goes on without the data.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ini
{
class IniFile;
}

namespace net
{

struct Options {
    // Only the connection, name lookup included.
    std::chrono::milliseconds connecttimeout{10000};
    // The whole request, the body included.
    std::chrono::milliseconds totaltimeout{60000};
    // A larger answer fails instead of filling the memory.
    std::size_t maxbody = std::size_t(256) << 20;
    // Asked every few milliseconds on the thread of the request; true ends it.
    std::function<bool()> cancelled;
};

struct Response {
    bool ok = false;
    // The HTTP status; 0 when no answer came.
    long status = 0;
    std::string body;
    // Why it failed (ASCII); empty on success.
    std::string error;
};

// GET of an http:// or https:// address. Success needs a 2xx status:
// redirections are not followed, and other schemes are refused so that a
// setting can never make the program read a local file.
Response get(const std::string &url, const Options &options = {});

// One exchange with a plain TCP service: connects to host:port, sends line
// followed by CR LF, and reads until the service closes the connection. The
// answer may be empty. A line holding CR or LF is refused, so that no setting
// or value can add a second request.
Response relay(const std::string &host, std::uint16_t port, const std::string &line,
               const Options &options = {});

// The web services' addresses, settings of section "SYSTEM". Empty means the
// service is not set up: its requests fail.
struct Hosts {
    // Scheme, host and port of the orthophoto WMS ("ortofotohost").
    std::string orthophoto;
    // Host of the protected-site map service ("naturahost").
    std::string natura;
    // The cadastre WMS addresses behind the proxy ("cadparcelurl", "cadbuildingurl").
    std::string cadparcel;
    std::string cadbuilding;
    // The relay of the cadastre requests ("cadrelayhost").
    std::string cadrelay;

    void read(const ini::IniFile &file);
    void reset() { *this = Hosts{}; }
};

// The one program-wide instance; a test resets it.
Hosts &hosts();

} // namespace net
