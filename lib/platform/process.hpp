#pragma once
// Child processes without a shell: start from an argument list, watch, find by command line,
// end. Every start closes the parent's descriptors above standard error, so a child never
// keeps a listening socket or a lock file of the parent open.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {

struct SpawnOptions {
    // Working folder of the child; empty keeps the parent's.
    std::filesystem::path cwd;
    // Environment changes: a value sets the variable, nullopt removes it.
    std::map<std::string, std::optional<std::string>> env;
    // A session of its own, so the child outlives the parent and its terminal.
    bool detach = false;
    // Standard input, output and error on /dev/null (else inherited).
    bool null_stdio = false;
    // Standard output and error into this file, created or emptied; standard input from
    // /dev/null. Takes precedence over null_stdio.
    std::filesystem::path output_file;
    // Standard output into a pipe that `Child::read_output` reads; standard input and
    // error on /dev/null. Takes precedence over the two above.
    bool capture_output = false;
};

// A started child. Not copyable; the process is not ended when the handle goes.
class Child {
  public:
    explicit Child(pid_t pid, int output_fd = -1) : pid_(pid), output_fd_(output_fd) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&& o) noexcept
        : pid_(o.pid_), exited_(o.exited_), status_(o.status_), output_fd_(o.output_fd_) {
        o.pid_ = -1;
        o.output_fd_ = -1;
    }
    ~Child();

    pid_t pid() const { return pid_; }
    // Reaps the child when it has ended.
    bool running();
    // Waits for the end; the exit status, or 128 + signal.
    int wait();
    // Waits at most `seconds` for the end; true when the child has ended.
    bool wait_for(double seconds);
    // With `capture_output`: everything the child writes to standard output, read until
    // it closes it (usually its end). "" otherwise.
    std::string read_output();

  private:
    pid_t pid_;
    bool exited_ = false;
    int status_ = 0;
    int output_fd_ = -1;
};

// Starts argv[0] (searched on PATH when it has no slash). Throws std::system_error when the
// program cannot be started (missing, not executable).
Child spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});

// Full path under which PATH finds an executable `name`.
std::optional<std::filesystem::path> find_on_path(const std::string& name);

// Ids of all processes whose command line (arguments joined by blanks) contains `needle`,
// without the calling process.
std::set<pid_t> pids_with_cmdline_containing(const std::string& needle);

// Sends `sig`; a process that has gone already is no error.
void send_signal(pid_t pid, int sig);

}  // namespace platform
