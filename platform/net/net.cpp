#include "platform/net/net.h"

#include "platform/ini/inifile.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace net
{

namespace
{

constexpr std::string_view section = "SYSTEM";

void globalinit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct sink {
    std::string *body;
    std::size_t limit;
    bool toolarge = false;
};

size_t writebody(char *data, size_t size, size_t count, void *user)
{
    auto &s = *static_cast<sink *>(user);
    const size_t n = size * count;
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
struct slistdeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

long millis(std::chrono::milliseconds value)
{
    return value.count() > 0 ? long(value.count()) : 1L;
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
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, millis(options.connecttimeout));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, millis(options.totaltimeout));
    // Timeouts without signals, so that a request may run off the GUI thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writebody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);

    const CURLcode code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
    if (code != CURLE_OK) {
        if (body.toolarge)
            answer.error = "the answer is larger than " + std::to_string(options.maxbody) + " bytes";
        else
            answer.error = errorbuffer[0] ? errorbuffer : curl_easy_strerror(code);
        answer.body.clear();
        return answer;
    }
    if (answer.status < 200 || answer.status > 299) {
        answer.error = "HTTP error " + std::to_string(answer.status);
        return answer;
    }
    answer.ok = true;
    return answer;
}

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
