/*
 * Writes one passwd line and one group line with the process's real uid and gid, and throws when
 * either stream fails to flush.
 */
#include "support/user_database.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace testsupport {

void writeUserDatabase(const std::string& root, const std::string& home) {
    std::ofstream passwd(root + "/passwd");
    passwd << "tester:x:" << getuid() << ":" << getgid() << ":Tester:" << home << ":/bin/sh\n";
    std::ofstream group(root + "/group");
    group << "testers:x:" << getgid() << ":\n";
    if (!passwd.flush() || !group.flush()) throw std::runtime_error("cannot write the user database in " + root);
}

}  // namespace testsupport
