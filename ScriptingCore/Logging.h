#pragma once
// The framework's logging facade. Every framework log line passes through
// these entry points, tagged with a category such as "NPAPI" or "PluginCore".
// In this plug-in they write nothing and keep no state: the application logs
// through talk_base instead. Callers still build their messages, so keep them
// cheap.
#include <string>

namespace FB {

void logSetUp();
void logTearDown();

void logTrace(const std::string& category, const std::string& message, const char* file,
              unsigned int line, const char* function);
void logInfo(const std::string& category, const std::string& message, const char* file,
             unsigned int line, const char* function);
void logWarning(const std::string& category, const std::string& message, const char* file,
                unsigned int line, const char* function);
void logError(const std::string& category, const std::string& message, const char* file,
              unsigned int line, const char* function);

}  // namespace FB
