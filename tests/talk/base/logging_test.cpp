// Log lines: levels, thresholds, sinks, the exact line format.
#include "talk/base/logging.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

#include "string_sink.h"
#include "text_shape.h"

using namespace talk_base;

namespace {

// Counts the calls to Evaluated; tests reset it to zero and check it to see whether the operands
// of a log statement were evaluated at all.
int g_evaluations = 0;
int Evaluated() { return ++g_evaluations; }

// Captures what goes to std::cerr while it lives.
class CerrCapture {
public:
    // captured_ is declared before previous_, so it already exists when cerr is pointed at its
    // buffer; the old buffer is kept so the destructor can put it back.
    CerrCapture() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf(previous_); }
    std::string text() const { return captured_.str(); }

private:
    std::ostringstream captured_;
    std::streambuf* previous_;
};

void ResetLogging() {
    // Replacing the sinks with none deletes every stream still registered and leaves the minimum
    // level at LS_NONE, so each test starts with no sink and no output.
    LogEntry::ReplaceSinks(nullptr, LS_NONE);
    LogEntry::SetStderrLevel(LS_NONE);
    LogEntry::SetTimeStamps(false);
    LogEntry::SetThreadIds(false);
}

class Logging : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed zone makes the text of each time stamp the same on every machine.
        setenv("TZ", "EST5", 1);
        tzset();
        ResetLogging();
    }
    void TearDown() override {
        ResetLogging();
        // ResetLogging turns time stamps off so lines can be compared exactly; turning them back
        // on leaves the same state that LogDuringStaticInitialisation leaves.
        LogEntry::SetTimeStamps(true);
    }
    // A sink of the test's own; the reset deletes it.
    StringSink* AddSink(int level) {
        StringSink* sink = new StringSink;
        LogEntry::AddSink(sink, level);
        return sink;
    }
};

// Logs while this program's static initialisers run, before main and in no
// particular order with the library's own: the log's state must already be
// valid then.
StringSink* LogDuringStaticInitialisation() {
    StringSink* sink = new StringSink;
    // Time stamps are off so the captured line can be compared as exact text.
    LogEntry::SetTimeStamps(false);
    LogEntry::AddSink(sink, LS_INFO);
    LOG_AT("init", 1, LS_INFO) << "before main";
    // Removed before returning, so later sink replacements never delete it;
    // LogsDuringStaticInitialisation deletes it instead.
    LogEntry::RemoveSink(sink);
    LogEntry::SetTimeStamps(true);
    return sink;
}
StringSink* const g_staticInitSink = LogDuringStaticInitialisation();

}  // namespace

TEST(LoggingAtLoad, LogsDuringStaticInitialisation) {
    EXPECT_EQ("INFO(init:1): before main\n", g_staticInitSink->text());
    delete g_staticInitSink;
}

// The state the library starts with (the sink above is gone again).
TEST(LoggingAtLoad, NothingPassesBeforeConfiguration) {
    // With the static sink removed and nothing configured, neither the minimum level nor the
    // lowest level over all sinks (a null argument) lets anything pass.
    EXPECT_EQ(LS_NONE, LogEntry::minLevel.load());
    EXPECT_EQ(LS_NONE, LogEntry::LowestSinkLevel(nullptr));
    CerrCapture cerr;
    g_evaluations = 0;
    // The line is below the minimum level, so the macro never evaluates its operands: the counter
    // stays at zero and cerr stays empty.
    LOG(LS_ERROR) << Evaluated();
    EXPECT_EQ(0, g_evaluations);
    EXPECT_EQ("", cerr.text());
}

TEST_F(Logging, DisabledCallSiteEvaluatesNothing) {
    // A single sink at LS_WARNING makes that the minimum level, so the three statements below it
    // skip their operands and only the warning calls Evaluated once.
    AddSink(LS_WARNING);
    g_evaluations = 0;
    LOG(LS_INFO) << Evaluated() << Evaluated();
    int level = LS_VERBOSE;
    LOG_V(level) << Evaluated();
    LOG_ERRNO(LS_INFO) << Evaluated();
    EXPECT_EQ(0, g_evaluations);
    LOG(LS_WARNING) << Evaluated();
    EXPECT_EQ(1, g_evaluations);
}

TEST_F(Logging, SinkLevelDecidesWhatItReceives) {
    StringSink* sink = AddSink(LS_INFO);
    EXPECT_EQ(LS_INFO, LogEntry::minLevel.load());
    EXPECT_EQ(LS_INFO, LogEntry::LowestSinkLevel(sink));
    // A stream that was never registered reports LS_NONE.
    EXPECT_EQ(LS_NONE, LogEntry::LowestSinkLevel(reinterpret_cast<StreamInterface*>(&g_evaluations)));

    LOG_AT("f", 1, LS_SENSITIVE) << "s";
    LOG_AT("f", 2, LS_VERBOSE) << "v";
    LOG_AT("f", 3, LS_INFO) << "i";
    LOG_AT("f", 4, LS_WARNING) << "w";
    LOG_AT("f", 5, LS_ERROR) << "e";
    // SENSITIVE and VERBOSE are below the sink's INFO level and are dropped; with time stamps off
    // each line is just LEVEL(file:line): text.
    EXPECT_EQ("INFO(f:3): i\nWARNING(f:4): w\nERROR(f:5): e\n", sink->text());

    LogEntry::RemoveSink(sink);
    // Removing the last sink brings the minimum level back to LS_NONE.
    EXPECT_EQ(LS_NONE, LogEntry::minLevel.load());
    LOG_AT("f", 6, LS_ERROR) << "after";
    EXPECT_EQ(std::string::npos, sink->text().find("after"));
    // The removed sink is no longer registered, so the reset would not delete it; the test does.
    delete sink;
}

TEST_F(Logging, EachSinkHasItsOwnLevel) {
    StringSink* errors = AddSink(LS_ERROR);
    StringSink* all = AddSink(LS_SENSITIVE);
    // The minimum level is the lowest over all sinks: min(LS_ERROR, LS_SENSITIVE).
    EXPECT_EQ(LS_SENSITIVE, LogEntry::minLevel.load());
    LOG_AT("f", 1, LS_VERBOSE) << "v";
    LOG_AT("f", 2, LS_ERROR) << "e";
    EXPECT_EQ("ERROR(f:2): e\n", errors->text());
    EXPECT_EQ("VERBOSE(f:1): v\nERROR(f:2): e\n", all->text());
}

TEST_F(Logging, StderrGetsLinesAtItsThreshold) {
    StringSink* sink = AddSink(LS_ERROR);
    LogEntry::SetStderrLevel(LS_WARNING);
    // The stderr threshold also counts toward the minimum level: min(LS_ERROR, LS_WARNING) gives
    // LS_WARNING.
    EXPECT_EQ(LS_WARNING, LogEntry::minLevel.load());
    CerrCapture cerr;
    LOG_AT("f", 1, LS_INFO) << "i";
    LOG_AT("f", 2, LS_WARNING) << "w";
    LOG_AT("f", 3, LS_ERROR) << "e";
    EXPECT_EQ("WARNING(f:2): w\nERROR(f:3): e\n", cerr.text());
    EXPECT_EQ("ERROR(f:3): e\n", sink->text());
}

TEST_F(Logging, LineFormatByLevelAndError) {
    struct Case {
        int level;
        LogErrorKind kind;
        int value;
        std::string expected;
    } cases[] = {
        {LS_SENSITIVE, ERRKIND_NONE, 0, "SENSITIVE(file.cc:12): msg\n"},
        {LS_VERBOSE, ERRKIND_NONE, 5, "VERBOSE(file.cc:12): msg\n"},
        {LS_INFO, static_cast<LogErrorKind>(2), -1, "INFO(file.cc:12): msg : [0xffffffff]\n"},
        {LS_WARNING, ERRKIND_ERRNO, ENOENT,
         "WARNING(file.cc:12): msg : [0x00000002] " + std::string(std::strerror(ENOENT)) + "\n"},
        {LS_ERROR, ERRKIND_ERRNO, 0,
         "ERROR(file.cc:12): msg : [0x00000000] " + std::string(std::strerror(0)) + "\n"},
        {LS_ERROR, static_cast<LogErrorKind>(7), 0x1234abcd, "ERROR(file.cc:12): msg : [0x1234abcd]\n"},
        {7, ERRKIND_NONE, 0, "<unknown>(file.cc:12): msg\n"},
    };
    for (const Case& c : cases) {
        StringSink* sink = AddSink(LS_SENSITIVE);
        {
            // The full path is cut to its base name; kinds other than ERRNO print only the value
            // as eight hex digits (-1 gives 0xffffffff), ERRNO adds strerror, and level 7 prints
            // as <unknown>.
            LogEntry entry("src/dir/file.cc", 12, static_cast<LogLevel>(c.level), c.kind, c.value);
            entry.stream() << "msg";
        }
        EXPECT_EQ(c.expected, sink->text()) << c.level << " " << c.kind << " " << c.value;
        // Deletes this case's sink, so each case reads a fresh one.
        LogEntry::ReplaceSinks(nullptr, LS_NONE);
    }
}

TEST_F(Logging, ErrnoAndFixedSourceMacros) {
    StringSink* sink = AddSink(LS_SENSITIVE);
    errno = EACCES;
    LOG_AT_ERRNO("physicalsocketserver", 647, LS_ERROR) << "pipe failed";
    // Set again so the second statement sees EACCES whatever the first one left in errno.
    errno = EACCES;
    LOG_ERRNO(LS_WARNING) << "open";
    LOG_E(LS_INFO, ERRNO, ENOENT) << "stat";
    const std::string denied = std::strerror(EACCES);
    const std::string text = sink->text();
    // EACCES is 13, printed as 0x0000000d; finding the text at position 0 also shows that
    // LOG_ERRNO names this file by its base name.
    EXPECT_EQ(0u, text.find("ERROR(physicalsocketserver:647): pipe failed : [0x0000000d] " +
                            denied + "\nWARNING(logging_test.cpp:"));
    EXPECT_NE(std::string::npos, text.find("): open : [0x0000000d] " + denied + "\n"));
    EXPECT_NE(std::string::npos,
              text.find("): stat : [0x00000002] " + std::string(std::strerror(ENOENT)) + "\n"));
}

TEST_F(Logging, BaseNameTakesTheLastSeparatorOfEitherKind) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {{"a\\b/c\\d.cc", "d.cc"}, {"a/b\\c/d.cc", "d.cc"}, {"plain.cc", "plain.cc"},
                 {"dir/", ""},           {"", ""},                {nullptr, ""}};
    for (const Case& c : cases)
        EXPECT_STREQ(c.expected, LogEntry::BaseName(c.path)) << (c.path ? c.path : "null");
}

// The milliseconds come from the same reading as the second. Cutting the
// millisecond count to 32 bits first would shift them: for this reading
// that gives 393, not 417.
TEST_F(Logging, TimeStampFromOneReading) {
    EXPECT_EQ("[Fri Jan 15 03:00:00 2027:417] ", LogTimeStamp(1800000000, 417000));
    // Microseconds are cut, not rounded, to milliseconds: 7999 gives 007 and 999999 gives 999; a
    // single-digit day is padded with a blank.
    EXPECT_EQ("[Fri Jan 15 03:00:00 2027:007] ", LogTimeStamp(1800000000, 7999));
    EXPECT_EQ("[Tue Jan  5 03:00:00 2027:999] ", LogTimeStamp(1800000000 - 10 * 86400, 999999));
}

TEST_F(Logging, PrefixWithTimeStampAndThreadId) {
    StringSink* sink = AddSink(LS_INFO);
    LogEntry::SetTimeStamps(true);
    LogEntry::SetThreadIds(true);
    // The backslash path is cut to src.cc; the stamp from the real clock is matched by shape, the
    // thread id exactly as lower-case hex of gettid.
    LOG_AT("dir\\src.cc", 40, LS_INFO) << "hello " << 42;
    std::ostringstream tid;
    tid << std::hex << syscall(SYS_gettid);
    const std::string shape =
        std::string(TimeStampShape()) + "[" + tid.str() + "] INFO(src.cc:40): hello 42\n";
    EXPECT_TRUE(MatchesShape(sink->text(), shape)) << sink->text();
}

// A value whose output operator itself logs.
struct LoggingValue {
    int value;
};
std::ostream& operator<<(std::ostream& out, const LoggingValue& v) {
    // This line is built and written in full while the outer line is still being built, so it
    // comes out first.
    LOG_AT("inner.cc", 2, LS_INFO) << "inner " << v.value;
    return out << "value " << v.value;
}

// A thread builds its lines in one buffer and stream of its own: a line
// longer than that buffer, a message that leaves the stream in another
// state, and a line built while another one is still being built must all
// come out as if each line had a stream of its own.
TEST_F(Logging, EachLineIsBuiltAsIfOnAStreamOfItsOwn) {
    StringSink* sink = AddSink(LS_INFO);
    const std::string long_text(5000, 'L');
    LOG_AT("f", 1, LS_INFO) << long_text;
    LOG_AT("f", 2, LS_INFO) << std::hex << std::setw(8) << std::setfill('*') << std::showbase
                            << std::boolalpha << std::fixed << std::setprecision(2) << 255;
    LOG_AT("f", 3, LS_INFO) << static_cast<const char*>(nullptr);  // sets badbit
    LOG_AT("f", 4, LS_INFO) << 255 << ' ' << std::setw(0) << true << ' ' << 1.5 << ' ' << 3.25;
    LOG_AT("outer.cc", 5, LS_INFO) << "outer " << LoggingValue{7} << " done";
    LOG_AT("f", 6, LS_INFO) << "after";
    EXPECT_EQ("INFO(f:1): " + long_text + "\n" +
                  "INFO(f:2): ****0xff\n"
                  "INFO(f:3): \n"
                  "INFO(f:4): 255 1 1.5 3.25\n"
                  "INFO(inner.cc:2): inner 7\n"
                  "INFO(outer.cc:5): outer value 7 done\n"
                  "INFO(f:6): after\n",
              sink->text());
}

TEST_F(Logging, ReplaceSinksDeletesEachOldStreamOnce) {
    int deletions = 0;
    // Each sink counts its deletions in the given int; SIZE_MAX lets every write through in one
    // piece.
    StringSink* twice = new StringSink(SIZE_MAX, &deletions);
    StringSink* other = new StringSink(SIZE_MAX, &deletions);
    LogEntry::AddSink(twice, LS_INFO);
    LogEntry::AddSink(twice, LS_ERROR);
    LogEntry::AddSink(other, LS_VERBOSE);
    // The same stream registered twice reports the lower of its two levels.
    EXPECT_EQ(LS_INFO, LogEntry::LowestSinkLevel(twice));
    EXPECT_EQ(LS_VERBOSE, LogEntry::LowestSinkLevel(nullptr));

    int keptDeletions = 0;
    StringSink* kept = new StringSink(SIZE_MAX, &keptDeletions);
    LogEntry::AddSink(kept, LS_ERROR);
    // Installing a stream that is already registered keeps it alive.
    LogEntry::ReplaceSinks(kept, LS_WARNING);
    // twice is deleted once despite its two registrations, other once, giving 2.
    EXPECT_EQ(2, deletions);
    EXPECT_EQ(0, keptDeletions);
    EXPECT_EQ(LS_WARNING, LogEntry::minLevel.load());
    LOG_AT("f", 1, LS_WARNING) << "w";
    EXPECT_EQ("WARNING(f:1): w\n", kept->text());

    // With no stream the level has no effect: kept is deleted and the minimum level falls to
    // LS_NONE.
    LogEntry::ReplaceSinks(nullptr, LS_INFO);
    EXPECT_EQ(1, keptDeletions);
    EXPECT_EQ(LS_NONE, LogEntry::minLevel.load());
}

TEST_F(Logging, NullSinkIsRefused) {
    // Nothing is registered, so the minimum level stays LS_NONE and the error line goes nowhere.
    LogEntry::AddSink(nullptr, LS_INFO);
    EXPECT_EQ(LS_NONE, LogEntry::minLevel.load());
    LOG(LS_ERROR) << "nowhere";
}

TEST(LogLabels, FindLabelErrorNameAndParseLogLevel) {
    // The table ends at the entry with a null label; a value not in it, or a null table, gives
    // nullptr.
    static const ConstantLabel kLabels[] = {{1, "ONE"}, {-2, "MINUS_TWO"}, {0, nullptr}};
    EXPECT_STREQ("ONE", FindLabel(1, kLabels));
    EXPECT_STREQ("MINUS_TWO", FindLabel(-2, kLabels));
    EXPECT_EQ(nullptr, FindLabel(3, kLabels));
    EXPECT_EQ(nullptr, FindLabel(1, nullptr));

    // Zero gives "No error" even though the table lacks it; other unknown values print as eight
    // hex digits.
    EXPECT_EQ("No error", ErrorName(0, kLabels));
    EXPECT_EQ("ONE", ErrorName(1, kLabels));
    EXPECT_EQ("0x00000003", ErrorName(3, kLabels));
    EXPECT_EQ("0xffffffff", ErrorName(-1, nullptr));

    struct Case {
        const char* text;
        int expected;
    } cases[] = {{"LS_SENSITIVE", 0}, {"LS_VERBOSE", 1}, {"LS_INFO", 2}, {"LS_WARNING", 3},
                 {"LS_ERROR", 4},     {"3", 3},          {"12abc", 12},  {"ls_info", 5},
                 {"", 5},             {"-1", 5},         {"99999999999", 2147483647}};
    // Names map to 0 to 4, text starting with digits gives their value, anything unrecognised or
    // negative gives 5, and an overflowing number stops at 2147483647.
    for (const Case& c : cases) EXPECT_EQ(c.expected, ParseLogLevel(c.text)) << c.text;
}
