/*
 * Posts JSON with libcurl, one fresh handle per call, and reports the outcome as text: an empty
 * string for a 2xx answer, otherwise a short reason. Both sender methods go through the same
 * function and differ only in the address they post to.
 */
#include <curl/curl.h>

#include <cstdlib>

#include "report/notices/system_notice_sender.h"

namespace {

size_t keepAnswer(char* bytes, size_t size, size_t count, void* into) {
    auto* answer = static_cast<std::string*>(into);
    if (answer->size() < 4096) answer->append(bytes, std::min(size * count, 4096 - answer->size()));
    // The full size is reported even when the answer is cut at 4096 bytes; a smaller number would
    // make libcurl abort the transfer with a write error.
    return size * count;
}

}  // namespace

std::string postJson(const std::string& url, const std::string& json, int timeoutSeconds) {
    // A static local is initialised once, even with several threads calling, and a failed start is
    // remembered for all later calls.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!ready) return "libcurl did not start";
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return "libcurl did not start";
    std::string answer;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps only the pointer here, so the text must live until the transfer is done.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, json.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // A redirect could carry the secret elsewhere, or its answer could name it.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    // A private CA (a head office's own, a test's) as curl(1) takes it.
    if (const char* bundle = std::getenv("CURL_CA_BUNDLE"); bundle != nullptr && *bundle != '\0')
        curl_easy_setopt(curl, CURLOPT_CAINFO, bundle);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // libcurl's own text for the code names no address, unlike its error
    // buffer, which may name the host and the path.
    if (code != CURLE_OK) return std::string("not posted: ") + curl_easy_strerror(code);
    // Redirects aren't followed, so a 302 ends up here and is reported as "answered HTTP 302".
    if (status < 200 || status >= 300) return "answered HTTP " + std::to_string(status);
    return "";
}

std::string SystemNoticeSender::postWebhook(const std::string& url, const std::string& json) {
    return postJson(url, json);
}

std::string SystemNoticeSender::postAlerts(const std::string& alertmanagerUrl, const std::string& json) {
    return postJson(alertmanagerUrl + "/api/v2/alerts", json);
}
