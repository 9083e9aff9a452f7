// Fuzz target of the HTTP server's request side: the bytes of a connection
// cut into reads of varying size, each request read, cleaned, split and
// parsed; the answers' headers and log text made from what came out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "HttpRequest.h"

namespace {

// Hands out the input in reads whose sizes come from the input's first byte.
class CFuzzSource : public CHttpByteSource {
  public:
    CFuzzSource(const uint8_t* data, size_t size, size_t piece)
        : m_data(data), m_size(size), m_piece(piece) {}
    long Receive(char* buffer, size_t size) override {
        if (m_at >= m_size)
            return m_failNext ? -1 : 0;
        size_t n = m_piece < size ? m_piece : size;
        if (n > m_size - m_at)
            n = m_size - m_at;
        for (size_t i = 0; i < n; ++i)
            buffer[i] = static_cast<char>(m_data[m_at + i]);
        m_at += n;
        return static_cast<long>(n);
    }

  private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_piece;
    size_t m_at = 0;
    bool m_failNext = true;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t piece = 1 + data[0] % 64;
    CFuzzSource source(data + 1, size - 1, piece);
    CHttpRequestReader reader(source);
    HttpDefaults defaults;
    defaults.now = 1700000000;
    defaults.sources[0] = "/data/*.*;";
    defaults.stylesheet = "/s/Stylesheets/default.xml";
    defaults.stylesheetFolder = "/s/Stylesheets/";
    defaults.templateFolder = "/s/Templates/";
    for (int requests = 0; requests < 64; ++requests) {
        std::string raw;
        const bool ok = reader.ReadRequest(&raw);
        if (raw.size() > kHttpMaxRequest)
            __builtin_trap();
        if (ok && (raw.size() < 5 || raw.compare(raw.size() - 4, 4, "\r\n\r\n") != 0))
            __builtin_trap();
        const std::string cleaned = CleanHttpRequest(raw);
        HttpQuery query;
        std::string error;
        if (ParseHttpRequest(cleaned, defaults, &query, &error)) {
            // A name from the request never leaves its folder.
            if (query.stylesheet != defaults.stylesheet &&
                (query.stylesheet.compare(0, 15, defaults.stylesheetFolder) != 0 ||
                 !IsPlainFileName(query.stylesheet.substr(15))))
                __builtin_trap();
            if (!query.templatePath.empty() &&
                (query.templatePath.compare(0, 13, defaults.templateFolder) != 0 ||
                 !IsPlainFileName(query.templatePath.substr(13))))
                __builtin_trap();
            if (query.kind == HttpKind::kStatistics && !query.statisticsPath.empty() &&
                (query.statisticsPath.find("..") != std::string::npos ||
                 query.statisticsPath.front() == '/'))
                __builtin_trap();
        }
        const std::string answer = HttpBadRequest(error) + HttpOkHeader("text/html", raw.size());
        const std::string line = HttpLogText(cleaned);
        for (char c : line)
            if (static_cast<unsigned char>(c) < 0x20)
                __builtin_trap();
        if (!ok)
            break;
    }
    return 0;
}
