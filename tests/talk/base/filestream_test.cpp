/*
 * Checks FileStream on real files: reading to the end, a closed stream refusing every operation,
 * reopening, close-on-exec, write errors, exclusive locks and encrypted writes. With encryption
 * on, each piece of at most 110 input bytes becomes one 128-byte block that RsaTestKeys decrypts
 * again. FileSizeLimit lowers the file size limit for a scope so that a write is cut off partway,
 * showing that the stream drops the partial block. Each test works in its own TempDir.
 */
#include "talk/base/filestream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "rsa_test_keys.h"
#include "support/temp_dir.h"

namespace {

using namespace talk_base;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// Exposes the FILE* so that tests can look at its descriptor.
class InspectableFileStream : public FileStream {
public:
    using FileStream::file;
};

TEST(FileStream, ReadsWhatIsThereThenReportsTheEnd) {
    TempDir dir;
    writeFile(dir.file("four"), "abcd");
    FileStream stream;
    ASSERT_TRUE(stream.OpenFile(dir.file("four"), "rb"));
    EXPECT_EQ(stream.CurrentState(), PHASE_OPEN);
    size_t available = 0;
    ASSERT_TRUE(stream.BytesAvailable(&available));
    EXPECT_EQ(available, 4u);
    char buffer[10];
    size_t read = 0;
    EXPECT_EQ(stream.ReadBytes(buffer, sizeof(buffer), &read, nullptr), IO_OK);
    EXPECT_EQ(std::string(buffer, read), "abcd");
    EXPECT_EQ(stream.ReadBytes(buffer, sizeof(buffer), &read, nullptr), IO_END);
    // Seeking still works after IO_END; from position 1 three of the four bytes remain.
    ASSERT_TRUE(stream.SeekTo(1));
    size_t position = 0;
    ASSERT_TRUE(stream.TellPosition(&position));
    EXPECT_EQ(position, 1u);
    ASSERT_TRUE(stream.BytesAvailable(&available));
    EXPECT_EQ(available, 3u);
}

TEST(FileStream, AClosedStreamEndsEveryTransfer) {
    FileStream stream;
    char byte = 'x';
    size_t count = 99;
    EXPECT_EQ(stream.CurrentState(), PHASE_CLOSED);
    EXPECT_EQ(stream.ReadBytes(&byte, 1, &count, nullptr), IO_END);
    EXPECT_EQ(stream.WriteBytes(&byte, 1, &count, nullptr), IO_END);
    // A transfer on a closed stream leaves the caller's count untouched.
    EXPECT_EQ(count, 99u);
    EXPECT_FALSE(stream.SeekTo(0));
    EXPECT_FALSE(stream.TotalSize(&count));
    EXPECT_FALSE(stream.MakeUnbuffered());
    EXPECT_FALSE(stream.Flush());
    EXPECT_FALSE(stream.TryLockFile());
}

TEST(FileStream, OpeningAgainClosesTheFirstFileEvenWhenTheSecondOpenFails) {
    TempDir dir;
    FileStream stream;
    ASSERT_TRUE(stream.OpenFile(dir.file("first"), "wb"));
    ASSERT_EQ(stream.WriteAllBytes("kept", 4, nullptr, nullptr), IO_OK);
    int error = 0;
    // The directory "missing" does not exist, so the open fails with ENOENT, yet the first file is
    // closed all the same.
    EXPECT_FALSE(stream.OpenFile(dir.file("missing/second"), "wb", &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(stream.CurrentState(), PHASE_CLOSED);
    EXPECT_EQ(readFile(dir.file("first")), "kept");  // flushed by the close
    size_t size = 0;
    ASSERT_TRUE(FileStream::SizeOfFile(dir.file("first"), &size));
    EXPECT_EQ(size, 4u);
    EXPECT_FALSE(FileStream::SizeOfFile(dir.file("missing/second"), &size));
}

TEST(FileStream, FilesAreClosedOnExec) {
    TempDir dir;
    // The glibc "e" mode flag already asks for close-on-exec; the other modes show that the stream
    // sets it itself.
    for (const char* mode : {"wb", "rb", "ab+", "wbe"}) {
        InspectableFileStream stream;
        ASSERT_TRUE(stream.OpenFile(dir.file("f"), mode)) << mode;
        const int flags = fcntl(fileno(stream.file()), F_GETFD);
        EXPECT_TRUE(flags & FD_CLOEXEC) << mode;
    }
}

TEST(FileStream, AFailedWriteReportsTheSystemErrorAndEnds) {
    FileStream stream;
    ASSERT_TRUE(stream.OpenFile("/dev/full", "wb"));
    // Unbuffered, the failure shows at this write instead of at a later flush; /dev/full fails
    // every write with ENOSPC.
    ASSERT_TRUE(stream.MakeUnbuffered());
    size_t written = 77;
    int error = 0;
    EXPECT_EQ(stream.WriteAllBytes("line\n", 5, &written, &error), IO_ERROR);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(error, ENOSPC);
}

TEST(FileStream, AnExclusiveLockIsHeldAgainstASecondStream) {
    TempDir dir;
    writeFile(dir.file("locked"), "");
    FileStream first, second;
    ASSERT_TRUE(first.OpenFile(dir.file("locked"), "rb"));
    // Both streams open the same file through separate descriptors, so the first one's lock
    // refuses the second until it is unlocked.
    ASSERT_TRUE(second.OpenFile(dir.file("locked"), "rb"));
    EXPECT_TRUE(first.TryLockFile());
    EXPECT_FALSE(second.TryLockFile());
    EXPECT_TRUE(first.UnlockFile());
    EXPECT_TRUE(second.TryLockFile());
}

class EncryptingFileStream : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(keys.valid());
        ASSERT_TRUE(stream.OpenFile(dir.file("log"), "wb"));
        stream.encryptWrites = true;
    }
    std::string contents() {
        // Closing first makes sure buffered blocks have reached the file before it is read.
        stream.CloseStream();
        return readFile(dir.file("log"));
    }

    TempDir dir;
    testsupport::RsaTestKeys keys;
    FileStream stream;
};

TEST_F(EncryptingFileStream, TheFileDecryptsToWhatWasWritten) {
    ASSERT_TRUE(stream.SetPublicKeyPem(keys.publicPem()));
    std::string input;
    // Each block carries at most 110 input bytes: 109 and 110 take one block each, 111 takes two,
    // 330 takes three and 1 takes one, eight blocks in all.
    for (size_t length : {109u, 110u, 111u, 330u, 1u}) {
        const std::string piece(length, static_cast<char>('a' + length % 26));
        size_t written = 0;
        ASSERT_EQ(stream.WriteAllBytes(piece.data(), piece.size(), &written, nullptr), IO_OK);
        EXPECT_EQ(written, length);
        input += piece;
    }
    const std::string file = contents();
    EXPECT_EQ(file.size(), (1 + 1 + 2 + 3 + 1) * 128u);
    bool ok = false;
    EXPECT_EQ(keys.decryptBlocks(file, &ok), input);
    EXPECT_TRUE(ok);
}

// No key is set here, yet the write is still encrypted: six bytes give one 128-byte block.
TEST_F(EncryptingFileStream, WithTheProductKeyEachPieceIsOneBlock) {
    size_t written = 0;
    ASSERT_EQ(stream.WriteBytes("secret", 6, &written, nullptr), IO_OK);
    EXPECT_EQ(written, 6u);
    const std::string file = contents();
    EXPECT_EQ(file.size(), 128u);
    EXPECT_EQ(file.find("secret"), std::string::npos);
}

TEST_F(EncryptingFileStream, WithoutAUsableKeyNothingIsWritten) {
    // A key that does not parse is refused, and from then on every write fails, even an empty one.
    EXPECT_FALSE(stream.SetPublicKeyPem("-----BEGIN PUBLIC KEY-----\nbroken\n-----END PUBLIC KEY-----\n"));
    size_t written = 5;
    int error = 0;
    EXPECT_EQ(stream.WriteAllBytes("secret line\n", 12, &written, &error), IO_ERROR);
    EXPECT_EQ(written, 0u);
    EXPECT_NE(error, 0);
    EXPECT_EQ(stream.WriteBytes("", 0, nullptr, nullptr), IO_ERROR);
    EXPECT_EQ(contents(), "");
}

// Lowers the file size limit while it lives, with the signal for passing it
// ignored, so that a write fails with EFBIG after the file took part of it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // SIGXFSZ is ignored so that passing the limit makes the write fail with EFBIG instead of
        // ending the process.
        previous_ = signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered = {bytes, saved_.rlim_max};
        // ok_ is true only when both the signal change and the lowered limit took effect.
        ok_ = previous_ != SIG_ERR && setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        // Restores the limit first, then the signal handler.
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }
    bool ok() const { return ok_; }

private:
    rlimit saved_ = {};
    sighandler_t previous_ = SIG_DFL;
    bool ok_ = false;
};

size_t FileSize(const std::string& path) {
    struct stat info;
    // A file that cannot be stat'ed counts as size 0.
    return stat(path.c_str(), &info) == 0 ? static_cast<size_t>(info.st_size) : 0;
}

// The file takes three blocks and a part of the fourth of a five-block
// write: the write fails with the system's error, the part block is gone,
// and the next write goes on at the block boundary, so that the whole file
// still decrypts. Alike whether the stream buffers or not.
TEST_F(EncryptingFileStream, AWriteTheFileTakesOnlyInPartLeavesWholeBlocks) {
    ASSERT_TRUE(stream.SetPublicKeyPem(keys.publicPem()));
    for (bool unbuffered : {true, false}) {
        SCOPED_TRACE(unbuffered ? "unbuffered" : "buffered");
        const std::string path = dir.file(unbuffered ? "unbuffered" : "buffered");
        // The same stream is reopened for each path; OpenFile closes the previous file.
        ASSERT_TRUE(stream.OpenFile(path, "wb"));
        if (unbuffered) {
            ASSERT_TRUE(stream.MakeUnbuffered());
        }
        std::string input(500, 'x');
        for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>('a' + i % 26);
        size_t written = 0;
        int error = 0;
        {
            // 3 * 128 + 50 = 434 bytes: the first three blocks (384 bytes) fit and the fourth gets
            // only 50 of its 128; the 500-byte input would need five blocks of up to 110 bytes.
            FileSizeLimit limit(3 * 128 + 50);
            ASSERT_TRUE(limit.ok());
            EXPECT_EQ(stream.WriteBytes(input.data(), input.size(), &written, &error), IO_ERROR);
        }
        EXPECT_EQ(error, EFBIG);
        // 330 = 3 blocks x 110 input bytes.
        EXPECT_EQ(written, 330u);  // the pieces of the three whole blocks
        // The 50 bytes of the cut-off block were taken off again, leaving exactly three blocks.
        EXPECT_EQ(FileSize(path), 3 * 128u);

        // The new write starts at byte 384, so the closed file holds four whole blocks, 512 bytes.
        ASSERT_EQ(stream.WriteBytes("after", 5, &written, nullptr), IO_OK);
        stream.CloseStream();
        const std::string file = readFile(path);
        EXPECT_EQ(file.size(), 4 * 128u);
        bool ok = false;
        EXPECT_EQ(keys.decryptBlocks(file, &ok), input.substr(0, 330) + "after");
        EXPECT_TRUE(ok);
    }
}

}  // namespace
