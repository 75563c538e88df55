#include "news_desk.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace testserver {

namespace {

constexpr std::string_view kCertificate = R"(-----BEGIN CERTIFICATE-----
MIICAzCCAamgAwIBAgIUCH3VNhaXnJU6alU9U3NE70l4powwCgYIKoZIzj0EAwIw
NjESMBAGA1UEAwwJMTI3LjAuMC4xMSAwHgYDVQQKDBd0cmFkZWNsaWVudCB0ZXN0
IHNlcnZlcjAgFw0yNjEyMDcxNDAzMzBaGA8yMTI2MTExMzE0MDMzMFowNjESMBAG
A1UEAwwJMTI3LjAuMC4xMSAwHgYDVQQKDBd0cmFkZWNsaWVudCB0ZXN0IHNlcnZl
cjBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABORsJN8xZ+jDu4hcuKAvJdLqKl7C
DQcdbzcNUzmAvDrGi3Gd31LnvDJUIWjoqhcJ9dJn286C7hvsrCUsfkZQSEujgZIw
gY8wHQYDVR0OBBYEFAYjx90i77Kuqp69p2QCS8Et6laTMB8GA1UdIwQYMBaAFAYj
x90i77Kuqp69p2QCS8Et6laTMBoGA1UdEQQTMBGHBH8AAAGCCWxvY2FsaG9zdDAM
BgNVHRMBAf8EAjAAMA4GA1UdDwEB/wQEAwIHgDATBgNVHSUEDDAKBggrBgEFBQcD
ATAKBggqhkjOPQQDAgNIADBFAiAafD0meuScvh2yJft/lQwbtbGno6UyGNgouGE5
ZNeb9QIhAOQeKvK1Dxn0VFV1wNrfKPU6wE0pz4twDdRGyCrobbbx
-----END CERTIFICATE-----
)";

constexpr std::string_view kKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgPhrlkG6A8hQCTCMQ
7yEGbOMz2P6frVoO8BnAnrQWCIihRANCAATkbCTfMWfow7uIXLigLyXS6ipewg0H
HW83DVM5gLw6xotxnd9S57wyVCFo6KoXCfXSZ9vOgu4b7KwlLH5GUEhL
-----END PRIVATE KEY-----
)";

constexpr std::string_view kPath = "/news/Service1.asmx/Rss2_V2";

// Headlines of the generated feeds; "{}" takes the category.
constexpr std::array<std::string_view, 12> kHeadlines = {
    "{} desk: central banks &amp; rates hold steady",
    "Dollar slips as {} traders weigh &quot;soft landing&quot; talk",
    "{} outlook: EUR/USD tests 1.09 &lt;resistance&gt;",
    "Gold &#8364; prices edge higher on {} demand",
    "{} briefing: oil falls 2% after inventory build",
    "Yen firms; {} analysts see intervention risk",
    "{} wrap: equities mixed ahead of payrolls",
    "Sterling steadies as {} focus turns to inflation data",
    "{} update: copper &amp; silver rally on supply worries",
    "Bond yields drift lower &#x2014; {} view",
    "{} calendar: week ahead in five charts",
    "Markets close: {} summary of the session",
};

std::string replaced(std::string_view pattern, std::string_view value) {
    std::string out(pattern);
    if (const std::size_t at = out.find("{}"); at != std::string::npos)
        out.replace(at, 2, value);
    return out;
}

std::string queryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        if (pair.substr(0, name.size()) == name && pair.size() > name.size() && pair[name.size()] == '=')
            return std::string(pair.substr(name.size() + 1));
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

HttpResponse textResponse(int status, std::string body, std::string type) {
    HttpResponse r;
    r.status = status;
    r.headers.emplace_back("Content-Type", std::move(type));
    r.body = std::move(body);
    return r;
}

} // namespace

std::string_view newsCertificatePem() {
    return kCertificate;
}

std::string newsFeedDocument(std::string_view category, int count) {
    static constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                              "Thu", "Fri", "Sat"};
    static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Newest first: one item every 47 minutes back from Monday 7 December 2026, 17:00 GMT.
    constexpr std::time_t kNewest = 1796662800;
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\">\n<channel>\n<title>";
    out += category;
    out += "</title>\n<link>https://news.example.invalid/</link>\n<description>Loopback news</description>\n";
    for (int i = 0; i < count; ++i) {
        const std::time_t when = kNewest - static_cast<std::time_t>(i) * 47 * 60;
        std::tm t{};
        ::gmtime_r(&when, &t);
        char date[64];
        std::snprintf(date, sizeof date, "%s, %02d %s %04d %02d:%02d:00 GMT",
                      kDays[static_cast<std::size_t>(t.tm_wday)].data(), t.tm_mday,
                      kMonths[static_cast<std::size_t>(t.tm_mon)].data(), t.tm_year + 1900, t.tm_hour,
                      t.tm_min);
        out += "<item>\n<title>";
        out += replaced(kHeadlines[static_cast<std::size_t>(i) % kHeadlines.size()], category);
        out += "</title>\n<link>https://news.example.invalid/";
        out += category;
        out += "/" + std::to_string(i + 1) + "?src=rss&amp;lang=en</link>\n<pubDate>";
        out += date;
        out += "</pubDate>\n<description><![CDATA[Item " + std::to_string(i + 1) + " of the ";
        out += category;
        out += " feed.]]></description>\n</item>\n";
    }
    out += "</channel>\n</rss>\n";
    return out;
}

NewsDesk::NewsDesk(int httpsPort, int httpPort) {
    BIO* certBio = BIO_new_mem_buf(kCertificate.data(), static_cast<int>(kCertificate.size()));
    X509* certificate = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    BIO_free(certBio);
    BIO* keyBio = BIO_new_mem_buf(kKey.data(), static_cast<int>(kKey.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
    if (!certificate || !key) {
        X509_free(certificate);
        EVP_PKEY_free(key);
        throw std::runtime_error("news desk: the test certificate does not load");
    }
    const auto handler = [this](const HttpRequest& request) { return answer(request); };
    try {
        HttpServer::Tls tls;
        tls.certificate = certificate;
        tls.key = key;
        https_ = std::make_unique<HttpServer>(handler, tls, httpsPort);
        http_ = std::make_unique<HttpServer>(handler, httpPort);
    } catch (...) {
        X509_free(certificate);
        EVP_PKEY_free(key);
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        throw;
    }
    // The server took its own references.
    X509_free(certificate);
    EVP_PKEY_free(key);
}

NewsDesk::~NewsDesk() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    released_.notify_all();
    if (https_)
        https_->stop();
    if (http_)
        http_->stop();
}

void NewsDesk::setReply(const std::string& category, std::string body) {
    std::lock_guard lock(mutex_);
    replies_[category] = std::move(body);
}

void NewsDesk::hold(const std::string& category) {
    std::lock_guard lock(mutex_);
    held_.insert(category);
}

void NewsDesk::release() {
    {
        std::lock_guard lock(mutex_);
        held_.clear();
    }
    released_.notify_all();
}

std::uint64_t NewsDesk::asked(const std::string& category) const {
    std::lock_guard lock(mutex_);
    const auto it = asked_.find(category);
    return it == asked_.end() ? 0 : it->second;
}

std::uint64_t NewsDesk::answered(const std::string& category) const {
    std::lock_guard lock(mutex_);
    const auto it = answered_.find(category);
    return it == answered_.end() ? 0 : it->second;
}

HttpResponse NewsDesk::answer(const HttpRequest& request) {
    std::string_view target = request.target;
    // The client doubles the slash after the host; one slash is taken as well.
    if (target.substr(0, 2) == "//")
        target.remove_prefix(1);
    const std::size_t question = target.find('?');
    if (request.method != "GET" || target.substr(0, question) != kPath || question == std::string_view::npos)
        return textResponse(404, "not found\n", "text/plain");
    const std::string category = queryValue(target.substr(question + 1), "category");
    std::string body;
    {
        std::unique_lock lock(mutex_);
        ++asked_[category];
        released_.wait(lock, [&] { return stopping_ || !held_.contains(category); });
        if (const auto it = replies_.find(category); it != replies_.end())
            body = it->second;
    }
    bool known = !body.empty();
    for (std::string_view name : {"BreakingNews", "Business", "Commodities", "Education", "Entertainment",
                                  "Financial", "Forex", "Health", "Political", "Science", "Sports", "Stocks",
                                  "Technology", "TopNews", "Weather", "WorldNews"})
        if (!known && name == category) {
            body = newsFeedDocument(category, 24);
            known = true;
        }
    {
        std::lock_guard lock(mutex_);
        ++answered_[category];
    }
    if (!known)
        return textResponse(404, "no such category\n", "text/plain");
    return textResponse(200, std::move(body), "text/xml; charset=utf-8");
}

} // namespace testserver
