// The request side of the HTTP server on plain strings: reading up to the
// blank line, the clean-up, the tokens, the kinds and parameters, the names
// that may reach a folder, and the bytes of the answers.
#include <gtest/gtest.h>

#include <deque>

#include "HttpRequest.h"

namespace {

// Hands out a stream in pieces of a given size, then reports its end.
class CPieces : public CHttpByteSource {
  public:
    CPieces(std::string stream, size_t piece) : m_stream(std::move(stream)), m_piece(piece) {}
    long Receive(char* buffer, size_t size) override {
        if (m_at >= m_stream.size())
            return 0;
        const size_t n = std::min({size, m_piece, m_stream.size() - m_at});
        m_stream.copy(buffer, n, m_at);
        m_at += n;
        ++reads;
        return static_cast<long>(n);
    }
    int reads = 0;

  private:
    std::string m_stream;
    size_t m_piece;
    size_t m_at = 0;
};

struct ReadResult {
    bool ok;
    std::string text;
    bool operator==(const ReadResult& o) const { return ok == o.ok && text == o.text; }
};

// Every request of the stream until the first failure.
std::vector<ReadResult> ReadAll(const std::string& stream, size_t piece) {
    CPieces source(stream, piece);
    CHttpRequestReader reader(source);
    std::vector<ReadResult> results;
    for (;;) {
        ReadResult r;
        r.ok = reader.ReadRequest(&r.text);
        results.push_back(r);
        if (!r.ok)
            return results;
    }
}

HttpDefaults Defaults() {
    HttpDefaults d;
    d.now = 1700000000;
    d.sources[0] = "/data/a/*.*;";
    d.sources[1] = "";
    d.sources[2] = "/data/c;";
    d.stylesheet = "/home/s/Stylesheets/default.xml";
    d.stylesheetFolder = "/home/s/Stylesheets/";
    d.templateFolder = "/home/s/Templates/";
    return d;
}

bool Parse(const std::string& requestLine, HttpQuery* query, std::string* error) {
    return ParseHttpRequest(CleanHttpRequest(requestLine + "\r\nHost: x\r\n\r\n"), Defaults(),
                            query, error);
}

}  // namespace

TEST(HttpRequestReader, BlockReadsBehaveAsOneByteReads) {
    const std::string a = "GET /graphs HTTP/1.1\r\nConnection: keep-alive\r\n\r\n";
    const std::string b = "GET /records?format=xml HTTP/1.1\r\n\r\n";
    const std::string longHeader = "GET /stats HTTP/1.1\r\nX: " + std::string(2100, 'x');
    const std::vector<std::string> streams = {
        a + b,                                    // pipelined
        a + b + "GET /partial",                   // ends inside a request
        "\r\n\r\n" + b,                           // the terminator is looked for from byte 5
        a + longHeader + "\r\n\r\n",              // too long: failure after 2049 bytes
        std::string(2045, 'x') + "\r\n\r\n" + b,  // 2049 bytes exactly: read
        std::string(2046, 'x') + "\r\n\r\n",      // 2050: refused
        "",
    };
    for (const std::string& stream : streams) {
        const auto byByte = ReadAll(stream, 1);
        for (size_t piece : {2, 7, 2048, 4096, 100000})
            EXPECT_EQ(ReadAll(stream, piece), byByte) << stream.substr(0, 40) << " / " << piece;
    }
    const auto pipelined = ReadAll(a + b, 4096);
    ASSERT_EQ(pipelined.size(), 3u);
    EXPECT_EQ(pipelined[0].text, a);
    EXPECT_EQ(pipelined[1].text, b);
    EXPECT_FALSE(pipelined[2].ok);

    const auto atFive = ReadAll("\r\n\r\n" + b, 1);
    ASSERT_TRUE(atFive[0].ok);
    EXPECT_EQ(atFive[0].text, "\r\n\r\n" + b);  // the first four bytes do not end it

    const auto longest = ReadAll(std::string(2045, 'x') + "\r\n\r\n", 1);
    EXPECT_TRUE(longest[0].ok);
    EXPECT_EQ(longest[0].text.size(), 2049u);
    const auto tooLong = ReadAll(std::string(2046, 'x') + "\r\n\r\n", 1);
    EXPECT_FALSE(tooLong[0].ok);
    EXPECT_EQ(tooLong[0].text.size(), 2049u);
}

TEST(HttpRequestText, CleanUpAndTokens) {
    EXPECT_EQ(CleanHttpRequest("GET /graphs?a=1&amp;b=2 HTTP/1.1\r\nHost: h\r\n\r\n"),
              "GET /graphs?a=1&b=2 HTTP/1.1Host: h");
    // One pass each: what a removal joins is not looked at again.
    EXPECT_EQ(CleanHttpRequest("\r\r\n\n&amp;amp;"), "\r\n&amp;");

    const auto tokens = SplitHttpTokens("GET /graphs?format=png&&x==1 HTTP/1.1Host: h");
    ASSERT_EQ(tokens.size(), 6u);
    EXPECT_EQ(tokens[0].key, "GET");
    EXPECT_EQ(tokens[1].key, "/graphs");
    EXPECT_EQ(tokens[2].key, "format");
    EXPECT_EQ(tokens[2].value, "png");
    EXPECT_EQ(tokens[3].key, "x");
    EXPECT_EQ(tokens[3].value, "=1");
    EXPECT_EQ(tokens[4].key, "HTTP/1.1Host:");
    EXPECT_EQ(tokens[5].key, "h");
}

TEST(HttpRequestParse, KindsFormatsAndDefaults) {
    struct Case {
        const char* line;
        HttpKind kind;
        int format;
    };
    const Case cases[] = {
        {"GET /graphs HTTP/1.1", HttpKind::kGraphs, kHttpJpg},
        {"GET /graphs?format=png HTTP/1.1", HttpKind::kGraphs, kHttpPng},
        {"GET /graphs?format=gif HTTP/1.1", HttpKind::kGraphs, kHttpJpg},
        {"GET /graphs?format=PNG HTTP/1.1", HttpKind::kGraphs, kHttpJpg},  // case-sensitive
        {"GET /records HTTP/1.1", HttpKind::kRecords, kHttpTxt},
        {"GET /records?format=xml HTTP/1.1", HttpKind::kRecords, kHttpXml},
        {"GET /stats?format=template&template=t.txt HTTP/1.1", HttpKind::kStats, kHttpTemplate},
        {"GET /stats?format=png HTTP/1.1", HttpKind::kStats, kHttpTxt},
        {"GET /lastrecord HTTP/1.1", HttpKind::kLastRecord, kHttpTemplate},
        // The first of the four keys present wins, wherever it stands.
        {"GET /lastrecord?/records HTTP/1.1", HttpKind::kRecords, kHttpTxt},
        {"GET /x?/stats&/graphs HTTP/1.1", HttpKind::kGraphs, kHttpJpg},
        {"GET / HTTP/1.1", HttpKind::kStationPage, kHttpTemplate},
        {"GET /statistics/ HTTP/1.1", HttpKind::kStatistics, kHttpJpg},
    };
    for (const Case& c : cases) {
        HttpQuery q;
        std::string error;
        ASSERT_TRUE(Parse(c.line, &q, &error)) << c.line;
        EXPECT_EQ(q.kind, c.kind) << c.line;
        if (c.kind != HttpKind::kStatistics) {
            EXPECT_EQ(q.format, c.format) << c.line;
        }
    }

    HttpQuery q;
    std::string error;
    ASSERT_TRUE(Parse("GET /graphs HTTP/1.1", &q, &error));
    EXPECT_EQ(q.stop, 1700000000u);
    EXPECT_EQ(q.start, 1700000000u - 86400);
    EXPECT_EQ(q.sources[0], "/data/a/*.*;");
    EXPECT_EQ(q.sources[2], "/data/c;");
    EXPECT_EQ(q.stylesheet, "/home/s/Stylesheets/default.xml");
    EXPECT_EQ(q.templatePath, "");

    ASSERT_TRUE(
        Parse("GET /records?starttime=1000&amp;stoptime=2000x&stylesheet=w.xml&"
              "template=t.htm HTTP/1.1",
              &q, &error));
    EXPECT_EQ(q.start, 1000u);
    EXPECT_EQ(q.stop, 2000u);
    EXPECT_EQ(q.stylesheet, "/home/s/Stylesheets/w.xml");
    EXPECT_EQ(q.templatePath, "/home/s/Templates/t.htm");
    ASSERT_TRUE(Parse("GET /records?starttime=soon&stoptime=99999999999 HTTP/1.1", &q, &error));
    EXPECT_EQ(q.start, 0u);
    EXPECT_EQ(q.stop, 0xFFFFFFFFu);

    // The record columns, beyond the original parameters.
    ASSERT_TRUE(Parse("GET /records?probes=5,7,12 HTTP/1.1", &q, &error));
    EXPECT_EQ(q.probes, "5 7 12");
    EXPECT_FALSE(Parse("GET /records?probes=5;rm HTTP/1.1", &q, &error));
    EXPECT_EQ(error, "Invalid probes : give probe numbers separated by commas");

    ASSERT_TRUE(Parse("GET /statistics/2024/01/2024_01.xml?format=xml HTTP/1.1", &q, &error));
    EXPECT_EQ(q.statisticsPath, "2024/01/2024_01.xml");
    EXPECT_TRUE(q.rawXml);
}

TEST(HttpRequestParse, BadRequests) {
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"GET /nothing HTTP/1.1", ""},
        {"GET /Graphs HTTP/1.1", ""},
        {"GET /lastrecord?format=txt HTTP/1.1", ""},
        {"GET /lastrecord?format=template HTTP/1.1", ""},
        {"GET /statistics HTTP/1.1", ""},
        {"GET /statistics/../config.cfg HTTP/1.1", "Invalid statistics file name"},
        {"GET /statistics//etc/passwd HTTP/1.1", "Invalid statistics file name"},
        {"GET /statistics/2024/../../x HTTP/1.1", "Invalid statistics file name"},
        {"GET /statistics/a\\..\\b HTTP/1.1", "Invalid statistics file name"},
        {"GET /statistics/a/b/c/d/e.xml HTTP/1.1", "Invalid statistics file name"},
    };
    for (const Case& c : cases) {
        HttpQuery q;
        std::string error = "unchanged";
        EXPECT_FALSE(Parse(c.line, &q, &error)) << c.line;
        EXPECT_EQ(error, c.error) << c.line;
    }

    const std::string longName(256, 'a');
    const std::string names[] = {"../config.cfg", "..",       "%2e%2e/x.xml",
                                 "/etc/passwd",   "a\\b.xml", "sub/x.xml",
                                 "x..xml",        ".",        "",
                                 longName,        "a\tb"};
    for (const std::string& name : names) {
        HttpQuery q;
        std::string error;
        EXPECT_FALSE(Parse("GET /graphs?stylesheet=" + name + " HTTP/1.1", &q, &error)) << name;
        EXPECT_EQ(error, "Invalid stylesheet : give the name of a file of the Stylesheets folder");
        EXPECT_FALSE(Parse("GET /lastrecord?template=" + name + " HTTP/1.1", &q, &error)) << name;
        EXPECT_EQ(error, "Invalid template : give the name of a file of the Templates folder");
    }
    // A NUL inside a value.
    HttpQuery q;
    std::string error;
    EXPECT_FALSE(ParseHttpRequest(std::string("GET /graphs?stylesheet=a\0b.xml HTTP/1.1", 39),
                                  Defaults(), &q, &error));
    // Names that stay inside their folder.
    const std::string plain[] = {"day-graph.xml", "%2e%2e", "a.b.c", std::string(255, 'n')};
    for (const std::string& name : plain)
        EXPECT_TRUE(IsPlainFileName(name)) << name;
}

TEST(HttpResponses, Bytes) {
    EXPECT_EQ(HttpOkHeader("image/png", 1234),
              "HTTP/1.1 200 OK\r\nContent-type: image/png\r\nContent-Length: 1234\r\n\r\n");
    EXPECT_EQ(HttpBadRequest(""),
              "HTTP/1.1 400 Bad Request\r\nContent-type: text/html\r\nConnection: Close\r\n"
              "Content-Length: 0\r\n\r\n\r\n\r\n");
    EXPECT_EQ(HttpBadRequest("Invalid template : "),
              "HTTP/1.1 400 Bad Request\r\nContent-type: text/html\r\nConnection: Close\r\n"
              "Content-Length: 19\r\n\r\nInvalid template : \r\n\r\n");
    // What a request put into an error text cannot become markup.
    EXPECT_EQ(HttpBadRequest("Invalid template : /t/<img src=x>"),
              "HTTP/1.1 400 Bad Request\r\nContent-type: text/html\r\nConnection: Close\r\n"
              "Content-Length: 39\r\n\r\nInvalid template : /t/&lt;img src=x&gt;\r\n\r\n");
    EXPECT_EQ(HttpLogText("GET /\nfake line\x7f"), "GET /\\x0Afake line\\x7F");
}
