/*
 * Puts a private directory of shell scripts first on PATH while the object lives and puts the
 * saved PATH back when it goes. Each script appends its arguments as one record to "<stub>.runs"
 * beside it, and runs() parses that file back into argument lists. A held stub runs flock on a
 * gate file before it exits; the test keeps an exclusive lock on that file through a descriptor
 * stored in gates_, so the stub waits until that descriptor is closed. The destructor closes every
 * gate still held before restoring PATH, so no stub is left waiting on a lock nobody will drop.
 */
#include "support/stub_programs.h"

#include "support/wait_for.h"

#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Each run appends one record: its arguments, one per line, each line
// starting with "a " (an argument may be empty), then "end".
const char* const kRecordArguments =
    "for a in \"$@\"; do printf 'a %s\\n' \"$a\"; done >> \"$0.runs.tmp.$$\"\n"
    "echo end >> \"$0.runs.tmp.$$\"\n"
    "cat \"$0.runs.tmp.$$\" >> \"$0.runs\"; rm -f \"$0.runs.tmp.$$\"\n";

}  // namespace

// The old PATH is kept so the destructor can restore it; because bin_ comes first, a stub shadows
// any real program of the same name.
StubPrograms::StubPrograms() {
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    setenv("PATH", (bin_.path() + ":" + oldPath_).c_str(), 1);
}

StubPrograms::~StubPrograms() {
    while (!gates_.empty()) unlockGate(gates_.begin()->first);
    setenv("PATH", oldPath_.c_str(), 1);
}

void StubPrograms::addScript(const std::string& name, const std::string& script) {
    const std::string file = bin_.file(name);
    // The shebang is added here, so callers pass only the shell body.
    writeFile(file + ".new", "#!/bin/sh\n" + script);
    chmod((file + ".new").c_str(), 0755);
    // Renamed into place, so a run never sees a half-written script.
    if (rename((file + ".new").c_str(), file.c_str()) != 0) throw std::runtime_error("stub rename");
}

void StubPrograms::add(const std::string& name, int status) {
    // For example add("yum", 1) gives a script that records its arguments and ends with "exit 1".
    addScript(name, std::string(kRecordArguments) + "exit " + std::to_string(status) + "\n");
}

void StubPrograms::lockGate(const std::string& gate) {
    // A gate already held is not locked again, so holding twice needs only one release.
    if (gates_.count(gate)) return;
    // O_CLOEXEC keeps the locked descriptor out of programs started meanwhile; a program that
    // inherited it would keep the lock after the test closes its own copy.
    const int fd = open(gate.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) throw std::runtime_error("stub gate");
    gates_[gate] = fd;
}

void StubPrograms::unlockGate(const std::string& gate) {
    const auto found = gates_.find(gate);
    if (found == gates_.end()) return;
    close(found->second);
    gates_.erase(found);
}

void StubPrograms::addHeld(const std::string& name, int status) {
    // The gate is locked before the script exists, so even the first run waits; once released,
    // later runs pass straight through.
    lockGate(bin_.file(name + ".gate"));
    addScript(name, std::string(kRecordArguments) + "flock \"$0.gate\" true\nexit " +
                        std::to_string(status) + "\n");
}

void StubPrograms::release(const std::string& name) { unlockGate(bin_.file(name + ".gate")); }

void StubPrograms::addHeldPerFile(const std::string& name, int status) {
    addScript(name, std::string(kRecordArguments) + "flock \"$0.gate.${1##*/}\" true\nexit " +
                        std::to_string(status) + "\n");
}

void StubPrograms::holdFile(const std::string& name, const std::string& fileName) {
    lockGate(bin_.file(name + ".gate." + fileName));
}

void StubPrograms::releaseFile(const std::string& name, const std::string& fileName) {
    unlockGate(bin_.file(name + ".gate." + fileName));
}

std::string StubPrograms::record(const std::string& name) const { return bin_.file(name) + ".runs"; }

std::vector<std::vector<std::string>> StubPrograms::runs(const std::string& name) const {
    // Lines starting "a " add an argument, "end" closes a record and other lines are skipped; "a
    // -y\na \nend\n" gives {{"-y", ""}}, and a record without "end" yet is not returned.
    const std::string text = readFile(record(name));
    std::vector<std::vector<std::string>> all;
    std::vector<std::string> current;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line == "end") {
            all.push_back(current);
            current.clear();
        } else if (line.compare(0, 2, "a ") == 0) {
            current.push_back(line.substr(2));
        }
        start = end + 1;
    }
    return all;
}

bool StubPrograms::waitForRuns(const std::string& name, size_t count, int timeoutMs) const {
    // Each poll rereads and reparses the whole record file.
    return waitUntil([&] { return runs(name).size() >= count; }, std::chrono::milliseconds(timeoutMs));
}

}  // namespace testsupport
