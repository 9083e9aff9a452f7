/*
 * Downloads a web texture with libcurl into a byte vector, bounded in size, time and redirects.
 * IsTextureAddress picks out http and https names. FetchTexture checks the shape of the address,
 * throwing TextureAddressError for an empty host or a missing path, then runs one GET whose chunks
 * Collect appends to `body`. Collect refuses any chunk that would push the body past
 * kMaxTextureBytes, and both that refusal and curl's own size limit are reported as a too-large
 * picture. curl_global_init runs once per process, before the first handle is made.
 */
#include "graph/raster/TextureFetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

constexpr long kConnectTimeoutSeconds = 5;
constexpr long kTotalTimeoutSeconds = 15;
constexpr long kMaxRedirects = 5;

// Curl's write callback: returning less than the chunk size aborts the transfer, so the size limit
// holds even when the server announces no length, which CURLOPT_MAXFILESIZE_LARGE alone cannot
// check.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::vector<unsigned char>*>(user);
    const size_t bytes = size * count;
    if (body->size() + bytes > kMaxTextureBytes)
        return 0;  // makes curl stop with a write error
    body->insert(body->end(), data, data + bytes);
    return bytes;
}

void InitialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

bool IsTextureAddress(const std::string& name) {
    return name.rfind("http://", 0) == 0 || name.rfind("https://", 0) == 0;
}

bool FetchTexture(const std::string& address, std::vector<unsigned char>& body,
                  std::string& reason) {
    // The address ends at its first blank; the host runs up to the first
    // "/" after the scheme, and a path must follow it.
    const std::string url = address.substr(0, address.find(' '));
    // After the seven characters of an http scheme, hostStart is 7; a slash at position 7 means an
    // empty host, and no slash anywhere after it means there is no path.
    const size_t hostStart = url.find("://") + 3;
    const size_t slash = url.find('/', hostStart);
    if (slash == hostStart || hostStart == url.size())
        throw TextureAddressError{"Invalid hostname."};
    if (slash == std::string::npos)
        throw TextureAddressError{"Invalid request."};

    InitialiseCurl();
    // The unique_ptr frees the handle on every return below, the early ones included.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        reason = "Unable to start a download.";
        return false;
    }
    // The buffer starts empty, so a failure that curl leaves undescribed falls back to
    // curl_easy_strerror.
    char error[CURL_ERROR_SIZE] = "";
    body.clear();
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // Redirects are followed at most kMaxRedirects times, and only to http or https.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, kTotalTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxTextureBytes));
    // Keeps curl from using signals for its timeouts, as libcurl needs in threaded programs.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);

    const CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) {
        reason = error[0] != '\0' ? error : curl_easy_strerror(result);
        // Collect's refusal surfaces as a write error, so it and curl's own size check both report
        // the 16 MB limit.
        if (result == CURLE_WRITE_ERROR || result == CURLE_FILESIZE_EXCEEDED)
            reason = "The picture is larger than 16 MB.";
        return false;
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // A completed transfer can still carry an error page such as 404; only 2xx bodies count as
    // pictures.
    if (status < 200 || status > 299) {
        reason = "The server answered with status " + std::to_string(status) + ".";
        return false;
    }
    return true;
}
