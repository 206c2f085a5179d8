#pragma once
// A byte stream over a standard FILE*, with an optional write path that
// RSA-encrypts everything it writes (see rsaencrypt.h for the block format).
// Files are opened close-on-exec, so that programs the process starts do not
// inherit them.
#include <cstdio>
#include <string>

#include "talk/base/stream.h"

namespace talk_base {

class RsaPublicKey;

class FileStream : public StreamInterface {
public:
    FileStream();
    ~FileStream() override;

    StreamPhase CurrentState() override;
    IoResult ReadBytes(void* buffer, size_t length, size_t* read, int* error) override;
    IoResult WriteBytes(const void* data, size_t length, size_t* written, int* error) override;
    void CloseStream() override;
    bool SeekTo(size_t position) override;
    bool TellPosition(size_t* position) override;
    bool TotalSize(size_t* size) override;
    bool BytesAvailable(size_t* count) override;

    // Closes the stream first (even when the new open then fails); `mode` is
    // that of fopen. On failure stores errno in *error when given.
    virtual bool OpenFile(const std::string& path, const char* mode, int* error = nullptr);
    // The same; the share flags have no meaning here.
    virtual bool OpenFileShared(const std::string& path, const char* mode, int share_flags,
                                int* error = nullptr);
    virtual bool MakeUnbuffered();
    virtual void CloseFile();

    bool UnlockFile();
    bool TryLockFile();  // exclusive, without waiting
    bool Flush();
    static bool SizeOfFile(const std::string& path, size_t* size);

    // The public key that encrypting writes use, as PEM text; the product's
    // own key unless replaced. False when the text is no usable key: the
    // stream then has no key, and encrypting writes fail until one is given.
    bool SetPublicKeyPem(const std::string& pem);

    // When set, WriteBytes writes the RSA blocks of the data instead of the
    // data, and each write reaches the file at once (buffered output is
    // flushed). A write that cannot be encrypted writes nothing and fails;
    // one that the file takes only in part (disk full, file size limit)
    // fails, and the file is cut back to the last whole block it took, so
    // that everything in it can still be decrypted.
    bool encryptWrites;

protected:
    FILE* file() const { return file_; }
    // For streams that open their FILE* another way: takes it as the open
    // file (closed later through CloseFile).
    void AdoptFile(FILE* file) { file_ = file; }

private:
    IoResult EncryptAndWrite(const void* data, size_t length, size_t* written, int* error);
    // After a write of blocks from `start` on that failed part-way: drops
    // what the stream still buffers, cuts the file back to the last whole
    // block and goes there. Returns the bytes of whole blocks kept.
    size_t KeepWholeBlocks(long long start);

    FILE* file_;
    std::string key_pem_;
    RsaPublicKey* key_;  // parsed from key_pem_ on the first encrypting write
};

}  // namespace talk_base
