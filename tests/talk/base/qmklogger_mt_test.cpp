#include "talk/base/qmklogger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "drain_gate.h"
#include "process_probe.h"
#include "rsa_test_keys.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "talk/base/physicalsocketserver.h"
#include "talk/base/thread.h"

namespace {

using namespace talk_base;
using testsupport::DrainGate;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::waitUntil;

size_t Buffered(QMKLogger& logger) {
    size_t length = 0;
    logger.BufferedLength(&length);
    return length;
}

// "line 00042 xxxx...\n", `length` bytes in all (at least 12).
std::string NumberedLine(int number, size_t length) {
    char head[16];
    snprintf(head, sizeof(head), "line %05d ", number);
    std::string line(head);
    line.append(length - line.size() - 1, static_cast<char>('a' + number % 26));
    return line + "\n";
}

// Retries a line the ring refuses until the drain has made room for it.
bool WriteWhenRoom(QMKLogger& logger, const std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (logger.WriteAllBytes(line.data(), line.size(), nullptr, nullptr) != IO_OK) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

class QMKLoggerTest : public ::testing::Test {
protected:
    std::unique_ptr<QMKLogger> MakeLogger(size_t ring_length) {
        std::unique_ptr<QMKLogger> logger(new QMKLogger(ring_length));
        EXPECT_TRUE(logger->OpenFile(path, "wb"));
        EXPECT_TRUE(logger->MakeUnbuffered());
        return logger;
    }
    bool FileHasSize(size_t size) {
        return waitUntil([&] { return readFile(path).size() == size; });
    }

    TempDir dir;
    const std::string path = dir.file("log");
};

TEST_F(QMKLoggerTest, ALineReachesTheFileAndLeavesTheRingEmpty) {
    auto logger = MakeLogger(65536);
    const std::string line = NumberedLine(1, 100);
    size_t written = 0;
    ASSERT_EQ(logger->WriteAllBytes(line.data(), line.size(), &written, nullptr), IO_OK);
    EXPECT_EQ(written, 100u);
    ASSERT_TRUE(FileHasSize(100));
    EXPECT_EQ(readFile(path), line);
    EXPECT_TRUE(waitUntil([&] { return Buffered(*logger) == 0; }));
}

// A ring much smaller than the text: lines keep crossing its end, writers
// keep finding it full, and every retried line must still land once, whole,
// in order.
TEST_F(QMKLoggerTest, ATinyRingPassesEveryLineByteForByte) {
    auto logger = MakeLogger(64);
    std::string expected;
    for (int i = 0; i < 2000; ++i) {
        const std::string line = NumberedLine(i, 12 + i % 50);
        ASSERT_TRUE(WriteWhenRoom(*logger, line)) << "line " << i << " never found room";
        expected += line;
    }
    ASSERT_TRUE(FileHasSize(expected.size()));
    EXPECT_EQ(readFile(path), expected);
}

TEST_F(QMKLoggerTest, AStalledDrainFillsTheRingWithWholeLinesOnly) {
    auto logger = MakeLogger(65536);
    DrainGate gate;
    ASSERT_TRUE(gate.Hold(logger->drain_thread()));

    const size_t kLine = 100;
    std::string accepted;
    int refused = 0;
    for (int i = 0; i < 1000; ++i) {
        const std::string line = NumberedLine(i, kLine);
        size_t written = 0;
        const IoResult result = logger->WriteAllBytes(line.data(), line.size(), &written, nullptr);
        if (result == IO_OK) {
            ASSERT_EQ(refused, 0) << "a line was taken after one was refused";
            accepted += line;
        } else {
            EXPECT_EQ(result, IO_BLOCKED);
            EXPECT_EQ(written, 0u);
            ++refused;
        }
    }
    EXPECT_EQ(accepted.size(), 65536 / kLine * kLine);
    EXPECT_EQ(Buffered(*logger), accepted.size());
    EXPECT_EQ(refused, 1000 - 655);

    // The first line asked for a drain and hundreds of refused ones were
    // coalesced into it.
    std::list<QueuedMessage> pending;
    logger->drain_thread()->Purge(logger.get(), FIFO_DATA_TO_DRAIN, &pending);
    EXPECT_EQ(pending.size(), 1u);
    for (const QueuedMessage& message : pending) {
        logger->drain_thread()->Enqueue(message.handler, message.id, message.data);
    }

    gate.Open();
    ASSERT_TRUE(FileHasSize(accepted.size()));
    EXPECT_EQ(readFile(path), accepted);
}

// A ring whose drain the test runs by hand.
class HandDrainedRing : public FifoBuffer {
public:
    using FifoBuffer::FifoBuffer;
    using FifoBuffer::PassOldestToFile;
};

// Drain requests cost the writer a wake-up of the drain, so a writer asks
// only when the drain would not come by itself: the first bytes after a
// drain found the ring empty and stopped; while a drain lingers (it looks
// again soon by itself), bytes that fill a quarter of the ring or a write
// that finds no room; never while a request is pending.
TEST_F(QMKLoggerTest, AWriterAsksForADrainOnlyWhenTheDrainWouldNotComeByItself) {
    QMKLogger target(64);
    DrainGate gate;  // the requests stay queued for the test to count
    ASSERT_TRUE(gate.Hold(target.drain_thread()));
    HandDrainedRing ring(1000, &target);
    auto requests = [&] {
        std::list<QueuedMessage> pending;
        target.drain_thread()->Purge(&target, FIFO_DATA_TO_DRAIN, &pending);
        for (QueuedMessage& message : pending) delete message.data;
        return pending.size();
    };
    auto write = [&](size_t length) {
        const std::string bytes(length, 'x');
        size_t written = 0;
        return ring.WriteBytes(bytes.data(), bytes.size(), &written, nullptr);
    };
    char scratch[1000];
    auto drain = [&](bool linger) {
        while (ring.PassOldestToFile(scratch, sizeof scratch, false)) {
        }
        ring.PassOldestToFile(scratch, sizeof scratch, linger);  // finds it empty
    };

    EXPECT_EQ(write(10), IO_OK);
    EXPECT_EQ(requests(), 1u);  // the first bytes
    EXPECT_EQ(write(10), IO_OK);
    EXPECT_EQ(requests(), 0u);  // one is pending

    drain(true);
    EXPECT_EQ(write(10), IO_OK);
    EXPECT_EQ(write(230), IO_OK);
    EXPECT_EQ(requests(), 0u);  // lingering, less than a quarter stored
    EXPECT_EQ(write(10), IO_OK);
    EXPECT_EQ(requests(), 1u);  // a quarter
    EXPECT_EQ(write(10), IO_OK);
    EXPECT_EQ(requests(), 0u);

    drain(true);
    EXPECT_EQ(write(10), IO_OK);
    EXPECT_EQ(write(2000), IO_BLOCKED);
    EXPECT_EQ(requests(), 1u);  // no room

    drain(false);
    EXPECT_EQ(write(10), IO_OK);
    EXPECT_EQ(requests(), 1u);  // the drain had stopped
}

// A drain that wrote lines looks again by itself: a line that came while it
// lingered, and asked for nothing, reaches the file all the same.
TEST_F(QMKLoggerTest, ALineThatAskedForNoDrainReachesTheFile) {
    auto logger = MakeLogger(65536);
    std::string expected;
    for (int i = 0; i < 20; ++i) {
        const std::string line = NumberedLine(i, 50);
        ASSERT_EQ(logger->WriteAllBytes(line.data(), line.size(), nullptr, nullptr), IO_OK);
        expected += line;
        ASSERT_TRUE(FileHasSize(expected.size())) << "line " << i;
    }
    EXPECT_EQ(readFile(path), expected);
}

TEST_F(QMKLoggerTest, ARingLargerThanTheScratchBufferDrainsInPieces) {
    auto logger = MakeLogger(64);
    DrainGate gate;
    ASSERT_TRUE(gate.Hold(logger->drain_thread()));
    ASSERT_TRUE(logger->ChangeRingSize(4096));
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        const std::string line = NumberedLine(i, 100);
        ASSERT_EQ(logger->WriteAllBytes(line.data(), line.size(), nullptr, nullptr), IO_OK);
        expected += line;
    }
    gate.Open();
    ASSERT_TRUE(FileHasSize(expected.size()));
    EXPECT_EQ(readFile(path), expected);
}

TEST_F(QMKLoggerTest, AFileThatRefusesWritesDoesNotStallTheDrain) {
    std::unique_ptr<QMKLogger> logger(new QMKLogger(256));
    ASSERT_TRUE(logger->OpenFile("/dev/full", "wb"));
    ASSERT_TRUE(logger->MakeUnbuffered());
    const std::string line = NumberedLine(0, 100);
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(WriteWhenRoom(*logger, line));
    }
    EXPECT_TRUE(waitUntil([&] { return Buffered(*logger) == 0; }));
}

TEST_F(QMKLoggerTest, DeletingTheLoggerWritesWhatIsBufferedAndEndsItsThread) {
    auto logger = MakeLogger(65536);
    std::string expected;
    {
        DrainGate gate;
        ASSERT_TRUE(gate.Hold(logger->drain_thread()));
        for (int i = 0; i < 50; ++i) {
            const std::string line = NumberedLine(i, 80);
            ASSERT_EQ(logger->WriteAllBytes(line.data(), line.size(), nullptr, nullptr), IO_OK);
            expected += line;
        }
        // Take the drain request away: only the logger's own teardown can
        // now write these lines.
        logger->drain_thread()->Purge(logger.get(), FIFO_DATA_TO_DRAIN);
    }
    EXPECT_EQ(Buffered(*logger), expected.size());
    const size_t threads_with_logger = testsupport::ThreadCount();
    logger.reset();
    EXPECT_EQ(readFile(path), expected);
    EXPECT_EQ(testsupport::ThreadCount(), threads_with_logger - 1);
}

// A file with a size limit takes whole lines while they fit below it (with
// room kept for one more line), then one line saying later lines are
// dropped, then nothing; a new file starts counting afresh.
TEST_F(QMKLoggerTest, AFileStopsAtItsLimitWithALineSayingSo) {
    auto logger = MakeLogger(65536);
    const size_t kLimit = 4096;
    logger->LimitFileSize(kLimit);
    std::string expected;
    int refused = 0;
    for (int i = 0; i < 100; ++i) {
        const std::string line = NumberedLine(i, 100);
        size_t written = 99;
        const IoResult result = logger->WriteAllBytes(line.data(), line.size(), &written, nullptr);
        if (result == IO_OK) {
            ASSERT_EQ(refused, 0) << "a line was taken after one was dropped";
            expected += line;
        } else {
            EXPECT_EQ(result, IO_END);
            EXPECT_EQ(written, 0u);
            ++refused;
        }
    }
    EXPECT_EQ(expected.size(), 3500u);  // 35 lines leave less than 512 + 100 bytes
    ASSERT_TRUE(waitUntil([&] { return Buffered(*logger) == 0 && readFile(path).size() > expected.size(); }));
    const std::string text = readFile(path);
    EXPECT_LE(text.size(), kLimit);
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    const std::string last = text.substr(expected.size());
    EXPECT_NE(last.find("WARNING(qmklogger.cpp:"), std::string::npos) << last;
    EXPECT_EQ(last.substr(last.find("): ")), "): " + QMKLogger::LimitReachedText(kLimit) + "\n");

    const std::string next = dir.file("next");
    ASSERT_TRUE(logger->OpenFile(next, "wb"));
    ASSERT_TRUE(logger->MakeUnbuffered());
    const std::string line = NumberedLine(100, 100);
    ASSERT_EQ(logger->WriteAllBytes(line.data(), line.size(), nullptr, nullptr), IO_OK);
    ASSERT_TRUE(waitUntil([&] { return readFile(next) == line; }));
}

// The line saying later lines are dropped may find the ring full; it is
// written with a later dropped line instead.
TEST_F(QMKLoggerTest, TheLimitLineWaitsForRoomInTheRing) {
    auto logger = MakeLogger(450);
    logger->LimitFileSize(1000);  // lines up to 488 bytes
    std::string expected;
    {
        DrainGate gate;
        ASSERT_TRUE(gate.Hold(logger->drain_thread()));
        for (int i = 0; i < 5; ++i) {
            const std::string line = NumberedLine(i, 100);
            const IoResult result = logger->WriteAllBytes(line.data(), line.size(), nullptr, nullptr);
            EXPECT_EQ(result, i < 4 ? IO_OK : IO_END) << i;
            if (result == IO_OK) expected += line;
        }
        EXPECT_EQ(Buffered(*logger), expected.size()) << "no room for the limit line";
    }
    ASSERT_TRUE(waitUntil([&] { return Buffered(*logger) == 0; }));
    EXPECT_EQ(readFile(path), expected);
    const std::string line = NumberedLine(5, 100);
    EXPECT_EQ(logger->WriteAllBytes(line.data(), line.size(), nullptr, nullptr), IO_END);
    const std::string ending = QMKLogger::LimitReachedText(1000) + "\n";
    ASSERT_TRUE(waitUntil([&] { return readFile(path).size() > expected.size(); }));
    const std::string text = readFile(path);
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
    EXPECT_LE(text.size(), 1000u);
}

// Fails the first wait it is asked for, then waits for real.
class FailOnceServer : public SocketServer {
public:
    bool WaitForEvents(int32_t wait_ms, bool process_io) override {
        if (!failed_) {
            failed_ = true;
            return false;
        }
        return real_.WaitForEvents(wait_ms, process_io);
    }
    void Interrupt() override { real_.Interrupt(); }

private:
    bool failed_ = false;
    PhysicalSocketServer real_;
};

// Switches the thread it runs on to another server.
class ServerSwitch : public MessageHandler {
public:
    ServerSwitch(Thread* thread, SocketServer* server) : thread_(thread), server_(server) {}
    void HandleMessage(QueuedMessage* message) override {
        delete message->data;
        thread_->UseServer(server_);
        done = true;
    }
    std::atomic<bool> done{false};

private:
    Thread* thread_;
    SocketServer* server_;
};

TEST_F(QMKLoggerTest, AFailedWaitDoesNotEndTheDrain) {
    FailOnceServer failing;  // outlives the logger's thread
    auto logger = MakeLogger(65536);
    ServerSwitch to_failing(logger->drain_thread(), &failing);
    logger->drain_thread()->Enqueue(&to_failing);
    ASSERT_TRUE(waitUntil([&] { return to_failing.done.load(); }));

    const std::string line = NumberedLine(7, 60);
    ASSERT_EQ(logger->WriteAllBytes(line.data(), line.size(), nullptr, nullptr), IO_OK);
    ASSERT_TRUE(FileHasSize(line.size()));
    EXPECT_EQ(readFile(path), line);

    ServerSwitch back(logger->drain_thread(), nullptr);
    logger->drain_thread()->Enqueue(&back);
    ASSERT_TRUE(waitUntil([&] { return back.done.load(); }));
}

TEST_F(QMKLoggerTest, AnEncryptedLogDecryptsToTheLines) {
    testsupport::RsaTestKeys keys;
    ASSERT_TRUE(keys.valid());
    auto logger = MakeLogger(65536);
    ASSERT_TRUE(logger->SetPublicKeyPem(keys.publicPem()));
    logger->encryptWrites = true;
    std::string expected;
    for (int i = 0; i < 30; ++i) {
        const std::string line = NumberedLine(i, 20 + 7 * i);
        ASSERT_EQ(logger->WriteAllBytes(line.data(), line.size(), nullptr, nullptr), IO_OK);
        expected += line;
    }
    logger.reset();
    bool ok = false;
    EXPECT_EQ(keys.decryptBlocks(readFile(path), &ok), expected);
    EXPECT_TRUE(ok);
}

}  // namespace
