#pragma once
// A byte stream that collects what is written to it, for watching log lines.
// It may accept only a few bytes per write call, so that a line reaches it
// in several pieces, and it can count its own deletion.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "talk/base/stream.h"

class StringSink : public talk_base::StreamInterface {
public:
    explicit StringSink(size_t bytesPerWrite = SIZE_MAX, int* deletions = nullptr)
        : bytesPerWrite_(bytesPerWrite), deletions_(deletions) {}
    ~StringSink() override {
        if (deletions_) ++*deletions_;
    }

    talk_base::StreamPhase CurrentState() override { return talk_base::PHASE_OPEN; }
    talk_base::IoResult ReadBytes(void*, size_t, size_t*, int*) override { return talk_base::IO_END; }
    talk_base::IoResult WriteBytes(const void* data, size_t length, size_t* written,
                                   int*) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (length > bytesPerWrite_) length = bytesPerWrite_;
        text_.append(static_cast<const char*>(data), length);
        ++writes_;
        if (written) *written = length;
        return talk_base::IO_OK;
    }
    void CloseStream() override {}

    std::string text() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    int writes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return writes_;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
    int writes_ = 0;
    size_t bytesPerWrite_;
    int* deletions_;
};
