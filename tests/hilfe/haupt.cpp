// The entry point of every test program: each runs with a home folder of its own, so no test
// reads or writes the developer's real password key, data-folder pointer or settings, and with
// a temporary folder inside it, so what a test or a program it starts leaves there (a draft
// mail, the folder of a helper server in a test that aborts) goes with the home at the end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    namespace fs = std::filesystem;
    std::string muster = (fs::temp_directory_path() / "tavelund-test-XXXXXX").string();
    if (!::mkdtemp(muster.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path heim = muster;
    ::setenv("HOME", heim.c_str(), 1);
    // these point the key and data-folder lookup elsewhere on other systems
    ::unsetenv("LOCALAPPDATA");
    ::unsetenv("APPDATA");
    ::setenv("XDG_CONFIG_HOME", (heim / ".config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (heim / ".cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (heim / ".local/share").c_str(), 1);
    // open like /tmp: a helper server that runs as another user (dovecot as root's "nobody")
    // reaches its folder in it
    const fs::path tmp = heim / "tmp";
    fs::create_directory(tmp);
    fs::permissions(heim, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    const int ergebnis = RUN_ALL_TESTS();
    std::error_code ec;
    fs::remove_all(heim, ec);
    return ergebnis;
}
