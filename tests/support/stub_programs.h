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
    // A stub running `script` (sh text; "$@" are its arguments).
    void addScript(const std::string& name, const std::string& script);

    // The argument lists of the runs of `name` so far, in order.
    std::vector<std::vector<std::string>> runs(const std::string& name) const;
    // Blocks until `name` has run `count` times; false after `timeoutMs`.
    bool waitForRuns(const std::string& name, size_t count, int timeoutMs = 10000) const;

    const std::string& dir() const { return bin_.path(); }

private:
    std::string record(const std::string& name) const;

    TempDir bin_;
    std::string oldPath_;
    std::map<std::string, int> gates_;  // held stub -> the locked gate
};

}  // namespace testsupport
