#pragma once
// Stand-ins for the external programs the plug-in runs ("yum",
// "gpk-install-local-file", ...): shell scripts in a private directory that
// is put first on PATH for as long as the object lives. Each run of a stub
// appends its arguments to a record and exits with the status the test
// chose; a stub can also be made to wait until the test releases it.
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace testsupport {

class StubPrograms {
public:
    StubPrograms();
    ~StubPrograms();
    StubPrograms(const StubPrograms&) = delete;
    StubPrograms& operator=(const StubPrograms&) = delete;

    // Makes (or remakes) the stub `name`, exiting with `status`.
    void add(const std::string& name, int status = 0);
    // Makes the stub `name` that, once it has recorded its arguments, waits
    // until release(name) before it exits with `status`.
    void addHeld(const std::string& name, int status = 0);
    // Lets every waiting and later run of a held stub go.
    void release(const std::string& name);
    // Makes the stub `name` whose run on a file (its first argument) waits
    // while the test holds that file's name, then exits with `status`.
    void addHeldPerFile(const std::string& name, int status = 0);
    // Holds the runs of `name` on files named `fileName` (they wait) until
    // releaseFile lets them go; a file's name can be held again later.
    void holdFile(const std::string& name, const std::string& fileName);
    void releaseFile(const std::string& name, const std::string& fileName);
    // A stub running `script` (sh text; "$@" are its arguments).
    void addScript(const std::string& name, const std::string& script);

    // The argument lists of the runs of `name` so far, in order.
    std::vector<std::vector<std::string>> runs(const std::string& name) const;
    // Blocks until `name` has run `count` times; false after `timeoutMs`.
    bool waitForRuns(const std::string& name, size_t count, int timeoutMs = 10000) const;

    const std::string& dir() const { return bin_.path(); }

private:
    std::string record(const std::string& name) const;
    // A gate is a file the test holds an exclusive lock on; a held stub
    // waits to take it.
    void lockGate(const std::string& gate);
    void unlockGate(const std::string& gate);

    TempDir bin_;
    std::string oldPath_;
    std::map<std::string, int> gates_;  // gate file -> its locked descriptor
};

}  // namespace testsupport
