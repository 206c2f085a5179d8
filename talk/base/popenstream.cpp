#include "talk/base/popenstream.h"

#include <cerrno>
#include <cstdio>

namespace talk_base {

POpenStream::~POpenStream() {
    // The base destructor would close the pipe with fclose (by then this
    // class's CloseFile is gone), leaving the command unwaited for.
    CloseStream();
}

bool POpenStream::OpenFile(const std::string& command, const char* mode, int* error) {
    CloseStream();
    // Close-on-exec, as for files: another program started later must not
    // inherit our end of the pipe (and so keep the command from ending).
    std::string cloexec_mode = mode ? mode : "";
    if (cloexec_mode.find('e') == std::string::npos) cloexec_mode += 'e';
    FILE* pipe = popen(command.c_str(), cloexec_mode.c_str());
    if (!pipe) {
        if (error) *error = errno;
        return false;
    }
    AdoptFile(pipe);
    return true;
}

bool POpenStream::OpenFileShared(const std::string& command, const char* mode, int, int* error) {
    return OpenFile(command, mode, error);
}

void POpenStream::CloseFile() {
    if (file()) exit_status_ = pclose(file());
}

}  // namespace talk_base
