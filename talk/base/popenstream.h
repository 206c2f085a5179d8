#pragma once
// A file stream over a shell command's pipe (popen): reading gives the
// command's output, writing feeds its input. Closing waits for the command
// and keeps its exit status. Owned by whoever made it; one thread at a time.
#include "talk/base/filestream.h"

namespace talk_base {

class POpenStream : public FileStream {
public:
    POpenStream() = default;
    // Closes the pipe through pclose, so the command is waited for.
    ~POpenStream() override;

    // Runs `command` through the shell with popen's mode ("r" or "w"),
    // closing any earlier pipe first. On failure stores errno in *error.
    bool OpenFile(const std::string& command, const char* mode, int* error = nullptr) override;
    // The same: the share flags have no meaning for a pipe.
    bool OpenFileShared(const std::string& command, const char* mode, int share_flags,
                        int* error = nullptr) override;
    // pclose; its result becomes the exit status.
    void CloseFile() override;

    // What the last pclose answered (a wait status, or -1); 0 before any.
    int ExitStatus() const { return exit_status_; }

private:
    int exit_status_ = 0;
};

}  // namespace talk_base
