/*
 * Checks the X11 system helpers. The home and user-data paths are read in a child probe that runs
 * against a user database written to a temporary directory and loaded through a preloaded
 * nss_wrapper, so each case decides what the lookup finds. The probe's printed text, with its
 * home: or error: prefix, is compared whole. The temp-dir path and the shared proxy detector are
 * checked inside this process.
 */
#include "PluginCore/X11/SystemHelpers.h"
#include "PluginCore/X11/SystemProxyDetector.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const char* const kNssWrapper = "/usr/lib/x86_64-linux-gnu/libnss_wrapper.so";

// Runs the probe with a user database made of `passwdLines` (nss_wrapper) and
// returns what it printed.
std::string probeHome(const std::string& passwdLines, const std::string& arg = "") {
    // The temporary directory holds the passwd and group files that the wrapper reads in place of
    // the system database.
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("passwd"), passwdLines);
    // A group entry for the current gid, so the gid written into each passwd line has a matching
    // group.
    testsupport::writeFile(dir.file("group"), "probe:x:" + std::to_string(getgid()) + ":\n");

    const char* asan = std::getenv("ASAN_OPTIONS");
    // ASan refuses to start when another library is preloaded ahead of it.
    const std::string asanOptions =
        std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
    // The command is built by joining strings and run through the shell by popen, so the paths and
    // the argument must hold no spaces or quotes.
    const std::string command = "env ASAN_OPTIONS='" + asanOptions + "' LD_PRELOAD=" + kNssWrapper +
                                " NSS_WRAPPER_PASSWD=" + dir.file("passwd") +
                                " NSS_WRAPPER_GROUP=" + dir.file("group") + " " + HOME_DIR_PROBE +
                                (arg.empty() ? "" : " " + arg);
    FILE* out = popen(command.c_str(), "r");
    if (!out) return "popen failed";
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, out)) > 0) text.append(chunk, n);
    pclose(out);
    return text;
}

// One passwd line: name, placeholder password, uid, current gid, gecos, home and shell.
std::string entryFor(uid_t uid, const std::string& home, const std::string& gecos = "Probe") {
    return "probe:x:" + std::to_string(uid) + ":" + std::to_string(getgid()) + ":" + gecos + ":" +
           home + ":/bin/sh\n";
}

TEST(HomeDirPath, ComesFromTheUserDatabaseNotFromHome) {
    // HOME is set here and inherited by the child, so matching the database entry shows that HOME
    // is ignored.
    setenv("HOME", "/not/this/one", 1);
    EXPECT_EQ("home:/home/probe-user", probeHome(entryFor(getuid(), "/home/probe-user")));
}

TEST(HomeDirPath, EntryLongerThanTheSuggestedBufferIsStillRead) {
    // sysconf suggests 1 KiB; this entry needs more than 2 KiB.
    const std::string longHome = "/home/" + std::string(2500, 'h');
    // The 300-character gecos field adds to the long home, so a buffer of the suggested size is
    // too small for the entry.
    EXPECT_EQ("home:" + longHome, probeHome(entryFor(getuid(), longHome, std::string(300, 'g'))));
}

TEST(HomeDirPath, EntryBeyondAnySaneSizeIsAnErrorNotAnEndlessGrowth) {
    const std::string hugeHome = "/home/" + std::string(3 << 20, 'h');
    // The home is 3 << 20, that is 3,145,728 characters. The helper must give up with errno 34,
    // ERANGE, rather than keep enlarging its buffer.
    EXPECT_EQ("error:getpwuid_r error: 34", probeHome(entryFor(getuid(), hugeHome)));
}

// nss_wrapper answers a uid it does not know with ENOENT rather than with no
// error and no entry, so the lookup's own error number is what reaches us.
const char* const kMissingUser = "error:getpwuid_r error: 2";

TEST(HomeDirPath, MissingUserIsReported) {
    // A uid one above ours has no entry in the wrapped database.
    EXPECT_EQ(kMissingUser, probeHome(entryFor(getuid() + 1, "/home/someone-else")));
}

TEST(UserDataDirPath, AppendsDotNameWithoutASeparatorTest) {
    EXPECT_EQ("home:/home/probe-user/.Quillmark", probeHome(entryFor(getuid(), "/home/probe-user"), "Quillmark"));
    // The helper adds a slash and a dot after the home whatever it ends with, so a home of / gives
    // //.app.
    EXPECT_EQ("home://.app", probeHome(entryFor(getuid(), "/"), "app"));
}

TEST(UserDataDirPath, PassesTheHomeDirErrorOn) {
    EXPECT_EQ(kMissingUser, probeHome(entryFor(getuid() + 1, "/x"), "app"));
}

// TMPDIR is returned whenever it is set, even when empty, and /tmp only when it is unset. The
// caller's value is put back at the end if there was one.
TEST(TempDirPath, ReadsTmpdirEvenWhenEmpty) {
    const char* saved = std::getenv("TMPDIR");
    const std::string savedValue = saved ? saved : "";

    setenv("TMPDIR", "/var/scratch", 1);
    EXPECT_EQ("/var/scratch", FB::System::tempDirPath());
    setenv("TMPDIR", "", 1);
    EXPECT_EQ("", FB::System::tempDirPath());
    unsetenv("TMPDIR");
    EXPECT_EQ("/tmp", FB::System::tempDirPath());

    if (saved) setenv("TMPDIR", savedValue.c_str(), 1);
}

TEST(SystemProxyDetector, OneSharedDetectorThatNeverFindsAProxy) {
    FB::SystemProxyDetector* detector = FB::SystemProxyDetector::sharedInstance();
    ASSERT_NE(nullptr, detector);
    EXPECT_EQ(detector, FB::SystemProxyDetector::sharedInstance());

    // The settings start with one entry and must come back unchanged after every lookup.
    std::map<std::string, std::string> settings{{"type", "keep"}};
    for (const char* url : {"http://example.com/", "https://a.b:8443/x", "", "not a url"}) {
        EXPECT_FALSE(detector->lookUpProxy(settings, url)) << url;
    }
    EXPECT_EQ((std::map<std::string, std::string>{{"type", "keep"}}), settings);
}

}  // namespace
