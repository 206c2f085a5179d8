/*
 * Implements FileStream on stdio calls. Plain writes go straight to fwrite. With encryptWrites
 * set, EncryptAndWrite parses the key on first use, writes whole RSA blocks and flushes them. On a
 * partial write, KeepWholeBlocks purges the stdio buffer and truncates the file to the last whole
 * block, so the file stays decryptable. Positions, sizes and locks come from ftell, fstat and
 * flock on the same FILE*.
 */
#include "talk/base/filestream.h"

#include <sys/file.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "talk/base/productkey.h"
#include "talk/base/rsaencrypt.h"

namespace talk_base {

namespace {

void StoreError(int* error, int value) {
    if (error) *error = value;
}

}  // namespace

FileStream::FileStream()
    : encryptWrites(false), file_(nullptr), key_pem_(kProductPublicKeyPem), key_(nullptr) {}

FileStream::~FileStream() {
    FileStream::CloseStream();
    delete key_;
}

StreamPhase FileStream::CurrentState() { return file_ ? PHASE_OPEN : PHASE_CLOSED; }

bool FileStream::OpenFile(const std::string& path, const char* mode, int* error) {
    CloseStream();
    std::string cloexec_mode = mode ? mode : "";
    // 'e' is the glibc fopen flag for O_CLOEXEC; it is added once, whatever mode was given.
    if (cloexec_mode.find('e') == std::string::npos) cloexec_mode += 'e';
    file_ = fopen64(path.c_str(), cloexec_mode.c_str());
    if (!file_) StoreError(error, errno);
    return file_ != nullptr;
}

bool FileStream::OpenFileShared(const std::string& path, const char* mode, int, int* error) {
    CloseStream();
    return OpenFile(path, mode, error);
}

bool FileStream::MakeUnbuffered() { return file_ && setvbuf(file_, nullptr, _IONBF, 0) == 0; }

void FileStream::CloseFile() {
    if (file_) fclose(file_);
}

void FileStream::CloseStream() {
    if (!file_) return;
    CloseFile();
    file_ = nullptr;
}

IoResult FileStream::ReadBytes(void* buffer, size_t length, size_t* read, int* error) {
    if (!file_) return IO_END;
    const size_t count = fread(buffer, 1, length, file_);
    // A zero-length read succeeds with 0; otherwise zero bytes means end of file or an error.
    if (count > 0 || length == 0) {
        if (read) *read = count;
        return IO_OK;
    }
    if (feof(file_)) return IO_END;
    StoreError(error, errno);
    return IO_ERROR;
}

IoResult FileStream::WriteBytes(const void* data, size_t length, size_t* written, int* error) {
    if (!file_) return IO_END;
    if (encryptWrites) return EncryptAndWrite(data, length, written, error);
    const size_t count = fwrite(data, 1, length, file_);
    // A short fwrite still counts as success, with *written telling how much went.
    if (count == 0 && length > 0) {
        StoreError(error, errno);
        return IO_ERROR;
    }
    if (written) *written = count;
    return IO_OK;
}

IoResult FileStream::EncryptAndWrite(const void* data, size_t length, size_t* written, int* error) {
    // While the PEM text is non-empty, a failed parse is retried on each write. SetPublicKeyPem
    // clears the text on failure, so its bad key is not retried.
    if (!key_ && !key_pem_.empty()) key_ = RsaPublicKey::FromPem(key_pem_.c_str());
    std::string blocks;
    if (!key_ || !key_->EncryptPieces(data, length, &blocks)) {
        // Nothing reaches the file: a plain-text fallback would leak what the
        // caller asked to keep secret, and a half block would corrupt the format.
        StoreError(error, EINVAL);
        return IO_ERROR;
    }
    const long long start = ftello64(file_);
    // Cleared so that a failure which sets no errno can be told apart and reported as EIO.
    errno = 0;
    // Flushed at once: a buffered block that failed later, at some flush
    // nobody looks at, could no longer be cut off.
    if (fwrite(blocks.data(), 1, blocks.size(), file_) == blocks.size() && fflush(file_) == 0) {
        if (written) *written = length;
        return IO_OK;
    }
    const int failure = errno != 0 ? errno : EIO;
    // Each whole block stands for kRsaPieceSize input bytes: two blocks kept count as 2 *
    // kRsaPieceSize written, capped at length.
    const size_t covered = KeepWholeBlocks(start) / kRsaBlockSize * kRsaPieceSize;
    if (written) *written = covered < length ? covered : length;
    StoreError(error, failure);
    return IO_ERROR;
}

size_t FileStream::KeepWholeBlocks(long long start) {
    // Drops unwritten buffered bytes, so no later flush can append a part block after the cut.
    __fpurge(file_);
    clearerr(file_);
    const int fd = fileno(file_);
    const off64_t reached = lseek64(fd, 0, SEEK_CUR);
    // A pipe, or a position that is not known: there is nothing to cut.
    if (start < 0 || reached < start) return 0;
    // Rounds down to a block boundary counted from start. Were blocks 256 bytes, start 1000 and
    // reached 1600 would give 600 / 256 = 2 blocks and boundary 1512.
    const off64_t boundary = start + (reached - start) / static_cast<off64_t>(kRsaBlockSize) *
                                         static_cast<off64_t>(kRsaBlockSize);
    struct stat64 info;
    // Only a part block that this write added at the end can be taken back.
    if (boundary != reached && fstat64(fd, &info) == 0 && info.st_size == reached &&
        ftruncate64(fd, boundary) != 0) {
        // The cut failed, so no block is counted as kept.
        return 0;
    }
    // Writing resumes at the boundary, so the next blocks follow the last whole one.
    fseeko64(file_, boundary, SEEK_SET);
    return static_cast<size_t>(boundary - start);
}

bool FileStream::SetPublicKeyPem(const std::string& pem) {
    delete key_;
    key_pem_ = pem;
    key_ = RsaPublicKey::FromPem(key_pem_.c_str());
    if (!key_) key_pem_.clear();
    return key_ != nullptr;
}

bool FileStream::SeekTo(size_t position) {
    // fseek takes a long, so larger positions are refused rather than wrapped.
    if (!file_ || position > static_cast<size_t>(LONG_MAX)) return false;
    return fseek(file_, static_cast<long>(position), SEEK_SET) == 0;
}

bool FileStream::TellPosition(size_t* position) {
    if (!file_) return false;
    const long at = ftell(file_);
    if (at < 0) return false;
    if (position) *position = static_cast<size_t>(at);
    return true;
}

bool FileStream::TotalSize(size_t* size) {
    struct stat info;
    if (!file_ || fstat(fileno(file_), &info) != 0) return false;
    if (size) *size = static_cast<size_t>(info.st_size);
    return true;
}

bool FileStream::BytesAvailable(size_t* count) {
    size_t size = 0, position = 0;
    if (!TotalSize(&size) || !TellPosition(&position)) return false;
    // Zero when the position is at or past the end.
    if (count) *count = size > position ? size - position : 0;
    return true;
}

bool FileStream::UnlockFile() { return file_ && flock(fileno(file_), LOCK_UN) == 0; }

bool FileStream::TryLockFile() { return file_ && flock(fileno(file_), LOCK_EX | LOCK_NB) == 0; }

bool FileStream::Flush() { return file_ && fflush(file_) == 0; }

bool FileStream::SizeOfFile(const std::string& path, size_t* size) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    if (size) *size = static_cast<size_t>(info.st_size);
    return true;
}

}  // namespace talk_base
