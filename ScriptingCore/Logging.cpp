/*
 * Defines every logging entry point with an empty body, so a call costs only building its
 * arguments and nothing is written or kept.
 */
#include "ScriptingCore/Logging.h"

namespace FB {

void logSetUp() {}

void logTearDown() {}

void logTrace(const std::string&, const std::string&, const char*, unsigned int, const char*) {}

void logInfo(const std::string&, const std::string&, const char*, unsigned int, const char*) {}

void logWarning(const std::string&, const std::string&, const char*, unsigned int, const char*) {}

void logError(const std::string&, const std::string&, const char*, unsigned int, const char*) {}

}  // namespace FB
