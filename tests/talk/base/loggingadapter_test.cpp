// The logging adapter and its dump: text lines, unprintable runs summed up
// across calls, lines kept private, the hex layout, and the open and close
// lines.
#include "talk/base/loggingadapter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "talk/base/memorystream.h"
#include "talk/base/stringstream.h"
#include "tests/talk/base/log_capture.h"

using namespace talk_base;

namespace {

// The messages of the captured lines (the part after "): ").
std::vector<std::string> Messages(const std::string& text) {
    // Splits the captured text into lines and keeps what follows the first "): " of each, so
    // "x.cc:5): [t] >> ok" gives "[t] >> ok"; a line without that marker is kept whole.
    std::vector<std::string> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find("): ");
        out.push_back(at == std::string::npos ? line : line.substr(at + 3));
    }
    return out;
}

using Lines = std::vector<std::string>;

// Each case gets a fresh capture and a fresh state, so no count carries over between cases. In
// "short tail" the 10 is the sum of "\x80\x81\n" (3 bytes), "ab\n" (3) and "   \n" (4); in "zero
// byte" all 12 bytes, the printable letters included, land in one count.
TEST(LogDump, WritesPrintableLinesAndSumsUpUnprintableRuns) {
    struct Case {
        const char* name;
        std::string data;
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"lines", "GET / HTTP/1.1\r\nHost: x  \n", {"[t] >> GET / HTTP/1.1", "[t] >> Host: x"}},
        {"binary then text", std::string("\x01\x02\xff\n", 4) + "after\n",
         {"[t] >> ## 4 consecutive unprintable ##", "[t] >> after"}},
        // Short remnants and blank lines after binary data join the count.
        {"short tail", std::string("\x80\x81\n", 3) + "ab\n" + "   \n" + "real text\n",
         {"[t] >> ## 10 consecutive unprintable ##", "[t] >> real text"}},
        {"zero byte", std::string("abc\0def\nghi\n", 12), {"[t] >> ## 12 consecutive unprintable ##"}},
        {"private", "user=Email: a@b\nPasswd=x\nok\n",
         {"[t] >> ## omitted for privacy ##", "[t] >> ## omitted for privacy ##", "[t] >> ok"}},
    };
    for (const Case& c : cases) {
        testsupport::LogCapture capture(LS_VERBOSE);
        LogMultilineState state;
        // The false after the prefix gives the ">>" direction, and the false before the state
        // chooses text rather than hex output.
        LogDump(LS_INFO, "[t]", false, c.data.data(), c.data.size(), false, &state);
        // An empty call writes out a count still held in the state; without it a run at the end of
        // the data would never show.
        LogDump(LS_INFO, "[t]", false, nullptr, 0, false, &state);  // flush
        EXPECT_EQ(c.expected, Messages(capture.text())) << c.name;
    }
}

// The two input bytes and the later one add up to 3 although an output call comes between them,
// and that output line is written at once; the input count appears only when printable input
// follows, and is then back to zero.
TEST(LogDump, CarriesTheCountPerDirectionFromCallToCall) {
    testsupport::LogCapture capture(LS_VERBOSE);
    LogMultilineState state;
    LogDump(LS_INFO, "[t]", true, "\x01\x02", 2, false, &state);
    LogDump(LS_INFO, "[t]", false, "out\n", 4, false, &state);  // the other direction
    LogDump(LS_INFO, "[t]", true, "\x03", 1, false, &state);
    LogDump(LS_INFO, "[t]", true, "in line\n", 8, false, &state);
    EXPECT_EQ((Lines{"[t] >> out", "[t] << ## 3 consecutive unprintable ##", "[t] << in line"}),
              Messages(capture.text()));
    EXPECT_EQ(0u, state.unprintable_input);
}

TEST(LogDump, HexModeShowsTwentyFourBytesALine) {
    testsupport::LogCapture capture(LS_VERBOSE);
    std::string data = "ABCDEFGHIJKLMNOPQRSTUVWX\x01yz";
    // A null state is accepted in hex mode. The 27 bytes give a full line of 24 and a line of 3,
    // with the \x01 shown as a dot; 24 bytes make 48 digits and 6 blanks, 54 characters, so one
    // pad blank reaches 55 before the trailing blank.
    LogDump(LS_INFO, "[h]", true, data.data(), data.size(), true, nullptr);
    const Lines lines = Messages(capture.text());
    ASSERT_EQ(2u, lines.size());
    // Text padded to 24, a blank, the digits (a blank after every fourth
    // byte) padded to 55, a blank.
    EXPECT_EQ("[h] << ABCDEFGHIJKLMNOPQRSTUVWX "
              "41424344 45464748 494a4b4c 4d4e4f50 51525354 55565758 " + std::string(2, ' '),
              lines[0]);
    EXPECT_EQ("[h] << .yz" + std::string(21, ' ') + " " + "01797a" + std::string(49, ' ') + " ",
              lines[1]);
}

// The read is logged at once, while the two unprintable bytes written before it appear only when
// the stream is closed, just ahead of "Closed locally".
TEST(LoggingAdapter, LogsWhatMovesAndHowTheStreamEnds) {
    testsupport::LogCapture capture(LS_VERBOSE);
    std::string text = "reply\n";
    {
        LoggingAdapter adapter(new StringStream(text), LS_INFO, "conn", false);
        ASSERT_EQ(IO_OK, adapter.WriteBytes("\x05\x06", 2, nullptr, nullptr));
        char buffer[6];  // the reply, not the bytes just appended
        size_t count = 0;
        ASSERT_EQ(IO_OK, adapter.ReadBytes(buffer, sizeof buffer, &count, nullptr));
        adapter.CloseStream();
    }
    EXPECT_EQ((Lines{"[conn] << reply", "[conn] >> ## 2 consecutive unprintable ##",
                     "[conn] Closed locally"}),
              Messages(capture.text()));
}

TEST(LoggingAdapter, ReportsTheWrappedStreamsEventsAndPassesThemOn) {
    struct Listener : sigslot::has_slots<> {
        void OnEvent(StreamInterface*, int events, int) { seen.push_back(events); }
        std::vector<int> seen;
    } listener;
    testsupport::LogCapture capture(LS_VERBOSE);
    auto* inner = new MemoryStream;
    LoggingAdapter adapter(inner, LS_INFO, "conn", false);
    adapter.EventSignal.Connect(&listener, &Listener::OnEvent);
    // Only the first two events produce log lines, with the 104 of the second printed as the
    // error; the listener still receives all three, in order.
    inner->EventSignal.Emit(inner, 1, 0);
    inner->EventSignal.Emit(inner, 8, 104);
    inner->EventSignal.Emit(inner, 2, 0);
    EXPECT_EQ((Lines{"[conn] Open", "[conn] Closed with error: 104"}), Messages(capture.text()));
    EXPECT_EQ((std::vector<int>{1, 8, 2}), listener.seen);
}

}  // namespace
