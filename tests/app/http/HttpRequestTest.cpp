// The request side of the HTTP server on plain strings: the query's
// parameters, the kinds and formats, the defaults, the names that may reach a
// folder, and the bounds on one request's work.
#include <gtest/gtest.h>

#include "HttpRequest.h"

namespace {

// A fixed `now` makes the default period predictable. Source 1 is left empty, while sources 0 and
// 2 keep their trailing ";".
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

bool Parse(const std::string& target, HttpQuery* query, HttpRefusal* refusal) {
    // Each call parses with a fresh set of the defaults above.
    return ParseHttpTarget(target, Defaults(), query, refusal);
}

}  // namespace

TEST(HttpRequestText, QueryParameters) {
    // "&&" yields no empty pair, and "&amp;" separates like "&", which gives four tokens. Only the
    // first "=" splits, so "x==1" has the value "=1". "+" becomes a space, and the incomplete "%2"
    // stays as written.
    const auto tokens = SplitHttpQuery("format=png&&x==1&amp;a%26b=c%3Dd&name=two+words%2");
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[0].key, "format");
    EXPECT_EQ(tokens[0].value, "png");
    EXPECT_EQ(tokens[1].key, "x");
    EXPECT_EQ(tokens[1].value, "=1");
    // Decoded after the split: an encoded "&" or "=" stays in its place.
    EXPECT_EQ(tokens[2].key, "a&b");
    EXPECT_EQ(tokens[2].value, "c=d");
    EXPECT_EQ(tokens[3].value, "two words%2");
    // Hex digits decode in either case. Invalid escapes such as "%zz" and a trailing "%" are kept
    // as written.
    EXPECT_EQ(PercentDecode("%41%4a%zz%"), "AJ%zz%");
}

TEST(HttpRequestParse, KindsFormatsAndDefaults) {
    struct Case {
        const char* target;
        HttpKind kind;
        int format;
    };
    // An unknown or wrongly cased format falls back to the kind's default: jpg for graphs, txt for
    // records and stats, template for lastrecord. The kind comes from the decoded path only.
    const Case cases[] = {
        {"/graphs", HttpKind::kGraphs, kHttpJpg},
        {"/graphs?format=png", HttpKind::kGraphs, kHttpPng},
        {"/graphs?format=gif", HttpKind::kGraphs, kHttpJpg},
        {"/graphs?format=PNG", HttpKind::kGraphs, kHttpJpg},  // case-sensitive
        {"/records", HttpKind::kRecords, kHttpTxt},
        {"/records?format=xml", HttpKind::kRecords, kHttpXml},
        {"/stats?format=template&template=t.txt", HttpKind::kStats, kHttpTemplate},
        {"/stats?format=png", HttpKind::kStats, kHttpTxt},
        {"/lastrecord", HttpKind::kLastRecord, kHttpTemplate},
        // The path decides, not a word of the query.
        {"/lastrecord?/records", HttpKind::kLastRecord, kHttpTemplate},
        {"/%67raphs?format=png", HttpKind::kGraphs, kHttpPng},
        // The absolute form names the server too.
        {"http://station.local:8080/graphs?format=png", HttpKind::kGraphs, kHttpPng},
        {"HTTP://station.local", HttpKind::kStationPage, kHttpTemplate},
        {"/", HttpKind::kStationPage, kHttpTemplate},
        {"/statistics/", HttpKind::kStatistics, kHttpJpg},
    };
    for (const Case& c : cases) {
        HttpQuery q;
        HttpRefusal refusal;
        ASSERT_TRUE(Parse(c.target, &q, &refusal)) << c.target << ": " << refusal.error;
        EXPECT_EQ(q.kind, c.kind) << c.target;
        // The statistics kind's format is not compared, since its result is read through
        // statisticsPath and rawXml.
        if (c.kind != HttpKind::kStatistics) {
            EXPECT_EQ(q.format, c.format) << c.target;
        }
    }

    HttpQuery q;
    HttpRefusal refusal;
    ASSERT_TRUE(Parse("/graphs", &q, &refusal));
    EXPECT_EQ(q.stop, 1700000000u);
    // With no times given, the period is the day, 86400 seconds, ending at `now`.
    EXPECT_EQ(q.start, 1700000000u - 86400);
    EXPECT_EQ(q.sources[0], "/data/a/*.*;");
    EXPECT_EQ(q.sources[2], "/data/c;");
    EXPECT_EQ(q.stylesheet, "/home/s/Stylesheets/default.xml");
    EXPECT_FALSE(q.stylesheetFromRequest);
    EXPECT_EQ(q.templatePath, "");

    // "2000x" keeps its leading digits, giving 2000. The stylesheet and template names are joined
    // to their folders, and stylesheetFromRequest records that the stylesheet came from the query.
    ASSERT_TRUE(Parse("/records?starttime=1000&amp;stoptime=2000x&stylesheet=w.xml&template=t.htm",
                      &q, &refusal));
    EXPECT_EQ(q.start, 1000u);
    EXPECT_EQ(q.stop, 2000u);
    EXPECT_EQ(q.stylesheet, "/home/s/Stylesheets/w.xml");
    EXPECT_TRUE(q.stylesheetFromRequest);
    EXPECT_EQ(q.templatePath, "/home/s/Templates/t.htm");
    ASSERT_TRUE(
        Parse("/records?starttime=soon&stoptime=99999&stylesheet=my%20graph.xml", &q, &refusal));
    // "soon" has no leading digits, so the start is 0.
    EXPECT_EQ(q.start, 0u);
    EXPECT_EQ(q.stop, 99999u);
    EXPECT_EQ(q.stylesheet, "/home/s/Stylesheets/my graph.xml");

    // The record columns, beyond the original parameters.
    ASSERT_TRUE(Parse("/records?probes=5,7,,12", &q, &refusal));
    // Commas become spaces and the empty entry stays as an extra space. The count of 3 leaves out
    // the empty entry.
    EXPECT_EQ(q.probes, "5 7  12");
    EXPECT_EQ(q.probeCount, 3);

    ASSERT_TRUE(Parse("/statistics/2024/01/2024_01.xml?format=xml", &q, &refusal));
    EXPECT_EQ(q.statisticsPath, "2024/01/2024_01.xml");
    // "format=xml" on a statistics path sets rawXml, and the path after "/statistics/" is kept as
    // given.
    EXPECT_TRUE(q.rawXml);
}

TEST(HttpRequestParse, RefusedTargets) {
    struct Case {
        std::string target;
        int status;
        const char* error;  // null: any text
    };
    const std::string stylesheetError =
        "Invalid stylesheet : give the name of a file of the Stylesheets folder";
    const std::string templateError =
        "Invalid template : give the name of a file of the Templates folder";
    // Unknown, wrongly cased or slash-ended paths give 404. A lastrecord with these formats gives
    // 400 with an empty error. A statistics path that climbs with "..", encoded or not, starts at
    // the root, uses backslashes or goes five levels deep gives 404.
    const Case cases[] = {
        {"/nothing", 404, nullptr},
        {"/Graphs", 404, nullptr},
        {"/graphs/", 404, nullptr},
        {"/statistics", 404, nullptr},
        {"*", 404, nullptr},
        {"/lastrecord?format=txt", 400, ""},
        {"/lastrecord?format=template", 400, ""},
        {"/records?probes=5;rm", 400, "Invalid probes : give probe numbers separated by commas"},
        {"/graphs%00", 400, "Invalid path"},
        {"/statistics/../config.cfg", 404, nullptr},
        {"/statistics/%2e%2e/config.cfg", 404, nullptr},
        {"/statistics//etc/passwd", 404, nullptr},
        {"/statistics/2024/../../x", 404, nullptr},
        {"/statistics/a\\..\\b", 404, nullptr},
        {"/statistics/a/b/c/d/e.xml", 404, nullptr},
    };
    for (const Case& c : cases) {
        HttpQuery q;
        HttpRefusal refusal;
        EXPECT_FALSE(Parse(c.target, &q, &refusal)) << c.target;
        EXPECT_EQ(refusal.status, c.status) << c.target;
        if (c.error != nullptr) {
            EXPECT_EQ(refusal.error, c.error) << c.target;
        }
    }

    // Names are checked once decoded.
    const std::string names[] = {"../config.cfg",
                                 "..",
                                 "%2e%2e%2fx.xml",
                                 "%2fetc%2fpasswd",
                                 "/etc/passwd",
                                 "a\\b.xml",
                                 "sub/x.xml",
                                 "x..xml",
                                 ".",
                                 "",
                                 "a%00b.xml",
                                 std::string(256, 'a'),
                                 "a%09b"};
    // Each name is refused both as a stylesheet and as a template, each time with its parameter's
    // fixed message. Encoded separators and NUL are caught once decoded, and 256 characters is one
    // too many.
    for (const std::string& name : names) {
        HttpQuery q;
        HttpRefusal refusal;
        EXPECT_FALSE(Parse("/graphs?stylesheet=" + name, &q, &refusal)) << name;
        EXPECT_EQ(refusal.error, stylesheetError);
        EXPECT_FALSE(Parse("/lastrecord?template=" + name, &q, &refusal)) << name;
        EXPECT_EQ(refusal.error, templateError);
    }
    const std::string plain[] = {"day-graph.xml", "a.b.c", std::string(255, 'n')};
    // Dots inside a name are allowed, and 255 characters is the longest accepted.
    for (const std::string& name : plain)
        EXPECT_TRUE(IsPlainFileName(name)) << name;
}

// The work of one request is bounded: rows (one a minute of the period)
// times columns for records, the period for graphs.
TEST(HttpRequestParse, BoundsOnOneRequest) {
    // Rows are one per minute plus one, and columns are the probes plus one. The day gives
    // 86400/60+1 = 1441 rows, so 8 probes make 9 columns and 12969 cells. The month gives 43201
    // rows: 2 columns make 86402 cells, which fit under 100000, while 3 columns make 129603, which
    // do not. Graphs allow up to 864000 seconds.
    HttpDefaults d = Defaults();
    d.maxRecordCells = 100000;
    d.maxGraphPeriod = 10 * 86400;
    struct Case {
        std::string target;
        bool accepted;
    };
    const std::string day = "starttime=1000000&stoptime=1086400";    // 1441 rows
    const std::string month = "starttime=1000000&stoptime=3592000";  // 43201 rows
    const std::string year = "starttime=1000000&stoptime=32536000";  // 525601 rows
    const Case cases[] = {
        {"/records?" + day, true},
        {"/records?probes=1,2,3,4,5,6,7,8&" + day, true},  // 9 columns: 12969 cells
        {"/records?probes=1&" + month, true},              // 2 columns: 86402 cells
        {"/records?probes=1,2&" + month, false},           // 3 columns: 129603 cells
        {"/stats?format=xml&probes=1,2&" + month, false},
        {"/records?format=template&template=t.txt&" + year, true},  // no export
        {"/records?" + year, false},
        {"/records?starttime=5000&stoptime=1000", true},  // reversed: nothing to export
        {"/graphs?starttime=0&stoptime=864000", true},
        {"/graphs?starttime=0&stoptime=864001", false},
        {"/lastrecord?template=t.txt&" + year, true},
    };
    for (const Case& c : cases) {
        HttpQuery q;
        HttpRefusal refusal;
        EXPECT_EQ(ParseHttpTarget(c.target, d, &q, &refusal), c.accepted) << c.target;
        if (!c.accepted) {
            EXPECT_EQ(refusal.status, 413) << c.target;
            EXPECT_NE(refusal.error.find("ask for at most"), std::string::npos) << refusal.error;
        }
    }
    HttpQuery q;
    HttpRefusal refusal;
    ASSERT_FALSE(ParseHttpTarget("/records?probes=1,2&" + month, d, &q, &refusal));
    // The 23 days match 100000/3 = 33333 rows, that is 33332 minutes, or 23.1 days rounded down.
    EXPECT_EQ(refusal.error,
              "Too many records for one answer: with 3 columns ask for at most 23 days between "
              "starttime and stoptime (several requests for consecutive periods), or for fewer "
              "probes");
}

TEST(HttpResponses, TextsForLogsAndPages) {
    // Escapes <, >, " and &, so a refused name can be shown in a page as text.
    EXPECT_EQ(EscapeHtml("Invalid template : /t/<img src=\"x\">&"),
              "Invalid template : /t/&lt;img src=&quot;x&quot;&gt;&amp;");
    // Newline and DEL become uppercase \xNN, so a request cannot add lines to the log.
    EXPECT_EQ(HttpLogText("GET /\nfake line\x7f"), "GET /\\x0Afake line\\x7F");
}
