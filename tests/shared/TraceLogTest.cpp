#include "TraceLog.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"

namespace {

// True when the line starts with a local date and time "dd/mm/yyyy hh:mm:ss : ".
bool HasStamp(const std::string& line) {
    const std::string shape = "00/00/0000 00:00:00 : ";
    if (line.size() < shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
        if (shape[i] == '0' ? !digit : line[i] != shape[i])
            return false;
    }
    return true;
}

// A dumped timing line: thread number, arrow, message, nanoseconds.
struct TimingLine {
    int thread = -1;
    std::string arrow, message;
    long long nanoseconds = -1;
};

bool ParseTiming(const std::string& line, TimingLine* out) {
    const size_t arrow = line.find(' ');
    const size_t last = line.rfind(' ');
    if (arrow == std::string::npos || last < arrow + 4)
        return false;
    try {
        out->thread = std::stoi(line.substr(0, arrow));
        out->arrow = line.substr(arrow + 1, 2);
        out->message = line.substr(arrow + 4, last - arrow - 4);
        out->nanoseconds = std::stoll(line.substr(last + 1));
    } catch (const std::exception&) {
        return false;
    }
    return line[arrow + 3] == ' ';
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "text ends without a line end";
    return lines;
}

TEST(TraceLog, WritesOnlyWhenTheLevelReachesTheVerbosity) {
    TempDir dir;
    struct Case {
        int level;
        bool written;
    };
    for (Case c :
         {Case{0, false}, Case{3, false}, Case{9, false}, Case{10, true}, Case{11, true}}) {
        CTraceLog log;
        const std::string path = dir.File("level" + std::to_string(c.level) + ".log");
        log.Open(c.level, path);
        TraceMessage(&log, kTraceStarting, 10, "CCore::Process");
        log.Close();
        EXPECT_EQ(!ReadWholeFile(path).empty(), c.written) << "level " << c.level;
    }
}

TEST(TraceLog, LineIsDateLabelMessageAndCrLf) {
    TempDir dir;
    CTraceLog log;
    log.Open(10, dir.File("main.log"));
    TraceMessage(&log, kTraceStarting, 10, "CCore::%s", "Process");
    TraceMessage(&log, kTraceReturning, 10, "CCore::Process");
    TraceMessage(&log, kTracePlain, 10, "Exception occured during Control context id = %d", 4);
    TraceMessage(&log, kTraceInformation, 1, "Free context id = %d", 3);
    TraceMessage(&log, kTraceWarning, 1, "w");
    TraceMessage(&log, kTraceError, 1, "Unable to LoadLibray");
    TraceMessage(&log, 9, 1, "unknown type has no label");
    log.Close();

    const std::vector<std::string> expected = {
        "Starting CCore::Process",
        "Returning CCore::Process",
        "Exception occured during Control context id = 4",
        "Information - Free context id = 3",
        "Warning - w",
        "Error - Unable to LoadLibray",
        "unknown type has no label",
    };
    const std::vector<std::string> lines = SplitLines(ReadWholeFile(dir.File("main.log")));
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(HasStamp(lines[i])) << lines[i];
        EXPECT_EQ(lines[i].substr(22), expected[i]);
    }
}

TEST(TraceLog, OpenAppendsAndCloseSilences) {
    TempDir dir;
    const std::string path = dir.File("a.log");
    { std::ofstream(path) << "earlier\r\n"; }
    CTraceLog log;
    log.Open(3, path);
    TraceMessage(&log, kTraceInformation, 1, "one");
    log.Close();
    TraceMessage(&log, kTraceInformation, 1, "after close");
    const std::string text = ReadWholeFile(path);
    EXPECT_EQ(text.rfind("earlier\r\n", 0), 0u);
    EXPECT_NE(text.find("Information - one\r\n"), std::string::npos);
    EXPECT_EQ(text.find("after close"), std::string::npos);
    EXPECT_EQ(log.GetRecentText().find("after close"), std::string::npos);
}

// A log file never grows past its bound: the full file moves aside as .1,
// the older copies move up, the oldest is dropped; no line is cut or lost
// while the copies last, and a bound counts what an earlier run left.
TEST(TraceLog, RotatesAtItsBoundAndKeepsTheCopies) {
    TempDir dir;
    const std::string path = dir.File("HTTP-Server.log");
    { std::ofstream(path) << std::string(900, 'e') << "\r\n"; }
    CTraceLog log;
    log.SetRotation(1000, 2);
    log.Open(3, path);
    for (int i = 0; i < 40; ++i)
        TraceMessage(&log, kTraceInformation, 1, "line %02d %s", i, std::string(60, 'x').c_str());
    const std::string current = ReadWholeFile(path);
    const std::string first = ReadWholeFile(path + ".1");
    const std::string second = ReadWholeFile(path + ".2");
    EXPECT_FALSE(std::ifstream(path + ".3").good());
    for (const std::string* text : {&current, &first, &second}) {
        EXPECT_LE(text->size(), 1000u);
        for (const std::string& line : SplitLines(*text))
            EXPECT_TRUE(HasStamp(line)) << line;
    }
    // The newest line is in the file, the ones before it in .1 and .2, in
    // order, with nothing missing between them; the earlier run's text went
    // first.
    std::string all = second + first + current;
    EXPECT_EQ(all.find(std::string(900, 'e')), std::string::npos);
    EXPECT_NE(current.find("line 39"), std::string::npos);
    int expected = -1;
    for (const std::string& line : SplitLines(all)) {
        const int number = std::stoi(line.substr(line.find("line ") + 5, 2));
        if (expected >= 0) {
            EXPECT_EQ(number, expected) << line;
        }
        expected = number + 1;
    }
    EXPECT_EQ(expected, 40);

    // Without copies the file starts again; without a bound it grows.
    CTraceLog single;
    single.SetRotation(500, 0);
    single.Open(3, dir.File("single.log"));
    for (int i = 0; i < 30; ++i)
        TraceMessage(&single, kTraceInformation, 1, "%s", std::string(60, 'y').c_str());
    EXPECT_LE(ReadWholeFile(dir.File("single.log")).size(), 500u);
    EXPECT_FALSE(std::ifstream(dir.File("single.log.1")).good());
    CTraceLog unbounded;
    unbounded.SetRotation(0, 2);
    unbounded.Open(3, dir.File("all.log"));
    for (int i = 0; i < 30; ++i)
        TraceMessage(&unbounded, kTraceInformation, 1, "%s", std::string(60, 'z').c_str());
    EXPECT_GT(ReadWholeFile(dir.File("all.log")).size(), 2000u);
}

TEST(TraceLog, LongMessagesAreCut) {
    TempDir dir;
    CTraceLog log;
    log.Open(10, dir.File("long.log"));
    log.SetTiming(10, dir.File("timing.txt"));
    const std::string message(2000, 'x');
    TraceMessage(&log, kTraceStarting, 10, "%s", message.c_str());
    log.Close();
    const std::vector<std::string> lines = SplitLines(ReadWholeFile(dir.File("long.log")));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(22), "Starting " + std::string(1023, 'x'));

    log.DumpTiming();
    const std::vector<std::string> timing = SplitLines(ReadWholeFile(dir.File("timing.txt")));
    ASSERT_EQ(timing.size(), 1u);
    TimingLine t;
    ASSERT_TRUE(ParseTiming(timing[0], &t)) << timing[0];
    EXPECT_EQ(t.thread, 0);
    EXPECT_EQ(t.arrow, "->");
    EXPECT_EQ(t.message, std::string(127, 'x'));
}

TEST(TraceLog, RecentTextKeepsTheLastFiftyLinesInOrder) {
    CTraceLog log;  // no file: lines still reach the ring
    log.Open(10, "/nonexistent-folder/for/sure/x.log");
    EXPECT_FALSE(log.IsFileOpen());
    EXPECT_EQ(log.GetRecentText(), "");
    for (int i = 1; i <= 3; ++i)
        TraceMessage(&log, kTracePlain, 1, "line %d", i);
    std::vector<std::string> lines = SplitLines(log.GetRecentText());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(22), "line 1");

    for (int i = 4; i <= 51; ++i)
        TraceMessage(&log, kTracePlain, 1, "line %d", i);
    lines = SplitLines(log.GetRecentText());
    ASSERT_EQ(lines.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(lines[i].substr(22), "line " + std::to_string(i + 2));
}

TEST(TraceLog, TimingRingKeepsTheLast200EventsAndDumpEmptiesIt) {
    TempDir dir;
    CTraceLog log;
    log.SetTiming(10, dir.File("timing.txt"));
    for (int i = 1; i <= 250; ++i) {
        TraceMessage(&log, i % 2 ? kTraceStarting : kTraceReturning, 10, "event %d", i);
    }
    // Only Starting and Returning messages are timed.
    TraceMessage(&log, kTraceInformation, 10, "not timed");
    log.DumpTiming();
    const std::vector<std::string> lines = SplitLines(ReadWholeFile(dir.File("timing.txt")));
    ASSERT_EQ(lines.size(), 200u);
    long long previous = 0;
    for (int i = 0; i < 200; ++i) {
        TimingLine t;
        ASSERT_TRUE(ParseTiming(lines[i], &t)) << lines[i];
        const int event = 51 + i;
        EXPECT_EQ(t.thread, 0);
        EXPECT_EQ(t.arrow, event % 2 ? "->" : "<-");
        EXPECT_EQ(t.message, "event " + std::to_string(event));
        EXPECT_GE(t.nanoseconds, previous) << "times grow from the first dumped entry";
        previous = t.nanoseconds;
    }
    log.DumpTiming();
    EXPECT_EQ(ReadWholeFile(dir.File("timing.txt")), "");
}

TEST(TraceLog, DumpNumbersThreadsInOrderOfFirstAppearance) {
    TempDir dir;
    CTraceLog log;
    log.SetTiming(10, dir.File("timing.txt"));
    auto logFrom = [&log](const char* name) {
        std::thread([&log, name] { TraceMessage(&log, kTraceStarting, 10, "%s", name); }).join();
    };
    // Threads run one after the other, so that each has its own id.
    std::thread first([&] {
        TraceMessage(&log, kTraceStarting, 10, "first");
        logFrom("second");
        TraceMessage(&log, kTraceReturning, 10, "first again");
    });
    first.join();
    log.DumpTiming();
    const std::vector<std::string> lines = SplitLines(ReadWholeFile(dir.File("timing.txt")));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("0 -> first ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("1 -> second ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("0 <- first again ", 0), 0u) << lines[2];
}

TEST(TraceLog, ConcurrentWritersNeverInterleaveInsideALine) {
    TempDir dir;
    CTraceLog log;
    log.Open(10, dir.File("threads.log"));
    log.SetTiming(10, dir.File("timing.txt"));
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, t] {
            const std::string filler(40 + t * 30, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) {
                TraceMessage(&log, kTraceStarting, 10, "thread %d line %d %s", t, i,
                             filler.c_str());
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    log.Close();

    const std::vector<std::string> lines = SplitLines(ReadWholeFile(dir.File("threads.log")));
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : lines) {
        ASSERT_TRUE(HasStamp(line)) << line;
        int t = -1, number = -1, used = 0;
        ASSERT_EQ(
            std::sscanf(line.c_str() + 22, "Starting thread %d line %d %n", &t, &number, &used), 2)
            << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(number, next[t]++) << "lines of one thread keep their order";
        EXPECT_EQ(line.substr(22 + used), std::string(40 + t * 30, static_cast<char>('a' + t)));
    }
    log.DumpTiming();
    EXPECT_EQ(SplitLines(ReadWholeFile(dir.File("timing.txt"))).size(), 200u);
}

}  // namespace
