/*
 * Starts programs through posix_spawn and follows them by process id. spawn prepares environment,
 * signal state and descriptors, resolves the program and hands the id and perhaps the read end of
 * a pipe to a Child. The Child collects the exit status once and keeps it, so running, wait and
 * wait_for can be mixed in any order. Two further functions find processes through /proc and
 * signal them.
 */
#include "lib/platform/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "lib/platform/read_file.hpp"

extern char** environ;

namespace platform {

namespace fs = std::filesystem;

// Closes only the pipe; the process is neither ended nor waited for.
Child::~Child() {
    if (output_fd_ >= 0) ::close(output_fd_);
}

// Reads until end of file and then closes the pipe, so a second call gives "".
std::string Child::read_output() {
    std::string out;
    if (output_fd_ < 0) return out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(output_fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(output_fd_);
    output_fd_ = -1;
    return out;
}

bool Child::running() {
    if (pid_ <= 0 || exited_) return false;
    int st = 0;
    const pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == 0) return true;
    // Also set when waitpid fails, for example because the child was collected elsewhere; the
    // status then counts as 0. Asking again would be wrong, since the id may by now belong to
    // another process.
    exited_ = true;
    status_ = r == pid_ ? st : 0;
    return false;
}

// An exit with 3 gives 3, an end by SIGKILL (9) gives 137. Later calls return the stored status
// without waiting.
int Child::wait() {
    if (pid_ > 0 && !exited_) {
        int st = 0;
        pid_t r;
        do r = ::waitpid(pid_, &st, 0);
        while (r < 0 && errno == EINTR);
        exited_ = true;
        status_ = r == pid_ ? st : 0;
    }
    if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
    return WEXITSTATUS(status_);
}

bool Child::wait_for(double seconds) {
    // The steady clock keeps the limit independent of changes to the system time. The child is
    // looked at before the limit, so even 0 seconds checks once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // no blocking wait with a limit exists for a child; a short poll keeps the end prompt
    while (running()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

namespace {

// Attr and Actions release their structures on each way out of spawn, exceptions included.
struct Attr {
    posix_spawnattr_t a;
    Attr() { posix_spawnattr_init(&a); }
    ~Attr() { posix_spawnattr_destroy(&a); }
};

struct Actions {
    posix_spawn_file_actions_t f;
    Actions() { posix_spawn_file_actions_init(&f); }
    ~Actions() { posix_spawn_file_actions_destroy(&f); }
};

// Inherited variables named in o.env are left out first, then those with a value are added. With A
// set to "1" and B to nullopt the child gets the new A once and no B.
std::vector<std::string> child_environment(const SpawnOptions& o) {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        const std::string kv = *e;
        const std::string key = kv.substr(0, kv.find('='));
        if (!o.env.count(key)) out.push_back(kv);
    }
    for (const auto& [k, v] : o.env) {
        if (v) out.push_back(k + "=" + *v);
    }
    return out;
}

// The pointers lead into the strings of v, which must stay unchanged until the spawn is done. The
// closing null marks the end of the list.
std::vector<char*> pointers(std::vector<std::string>& v) {
    std::vector<char*> p;
    for (auto& s : v) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace

Child spawn(const std::vector<std::string>& argv_in, const SpawnOptions& o) {
    if (argv_in.empty()) throw std::system_error(EINVAL, std::generic_category(), "spawn");
    std::vector<std::string> argv = argv_in;
    std::vector<std::string> env = child_environment(o);
    Attr attr;
    Actions act;
    // Blocked and ignored signals would pass to the new program, so the child starts with an empty
    // mask and default handling.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (o.detach) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr.a, flags);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr.a, &none);
    posix_spawnattr_setsigdefault(&attr.a, &all);
    int pipe_fds[2] = {-1, -1};
    if (o.capture_output) {
        // Close-on-exec keeps both ends out of programs that other threads start meanwhile. The
        // copy that dup2 puts on descriptor 1 does not carry the flag.
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
            throw std::system_error(errno, std::generic_category(), "pipe");
        posix_spawn_file_actions_addopen(&act.f, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&act.f, pipe_fds[1], 1);
        posix_spawn_file_actions_addopen(&act.f, 2, "/dev/null", O_WRONLY, 0);
    } else if (!o.output_file.empty()) {
        posix_spawn_file_actions_addopen(&act.f, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&act.f, 1, o.output_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Error output shares the open file and its position with standard output, so the two do
        // not overwrite each other.
        posix_spawn_file_actions_adddup2(&act.f, 1, 2);
    } else if (o.null_stdio) {
        posix_spawn_file_actions_addopen(&act.f, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&act.f, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&act.f, 2, "/dev/null", O_WRONLY, 0);
    }
    // Actions run in the order they were added: a relative output_file is opened from the parent's
    // folder, before this change of folder.
    if (!o.cwd.empty()) posix_spawn_file_actions_addchdir_np(&act.f, o.cwd.c_str());
    // Has to come last, because the dup2 above still needs the pipe's descriptor.
    posix_spawn_file_actions_addclosefrom_np(&act.f, 3);

    // the parent's end of the pipe closes on every path out of here but the success
    struct Pipe {
        int (&fd)[2];
        ~Pipe() {
            if (fd[1] >= 0) ::close(fd[1]);
            if (fd[0] >= 0) ::close(fd[0]);
        }
    } pipe_guard{pipe_fds};

    std::string prog = argv[0];
    if (prog.find('/') == std::string::npos) {
        // The search uses the parent's PATH, even if o.env changes it for the child; argv[0] stays
        // as given.
        const auto found = find_on_path(prog);
        if (!found) throw std::system_error(ENOENT, std::generic_category(), prog);
        prog = found->string();
    }
    auto av = pointers(argv);
    auto ev = pointers(env);
    pid_t pid = -1;
    // glibc reports a failed exec here, so a missing program is an error of the start
    const int rc = ::posix_spawn(&pid, prog.c_str(), &act.f, &attr.a, av.data(), ev.data());
    // posix_spawn returns the error code instead of setting errno.
    if (rc != 0) throw std::system_error(rc, std::generic_category(), prog);
    const int read_end = pipe_fds[0];
    // The guard now closes only the write end. If the parent kept that open, read_output would
    // never see the end of the output.
    pipe_fds[0] = -1;  // handed to the child handle
    return Child(pid, read_end);
}

std::optional<fs::path> find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path || name.empty()) return std::nullopt;
    std::string p = path;
    std::size_t start = 0;
    // The <= lets a trailing colon count as a last, empty entry. An empty entry means the current
    // folder: "/usr/bin::/bin" tries "/usr/bin", "." and "/bin".
    while (start <= p.size()) {
        const std::size_t end = p.find(':', start);
        std::string dir =
            p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (dir.empty()) dir = ".";
        const fs::path cand = fs::path(dir) / name;
        std::error_code ec;
        // Folders pass the X_OK test too, hence the check for a regular file.
        if (fs::is_regular_file(cand, ec) && ::access(cand.c_str(), X_OK) == 0) return cand;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

std::set<pid_t> pids_with_cmdline_containing(const std::string& needle) {
    std::set<pid_t> out;
    const pid_t self = ::getpid();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        // Only the entries with purely numeric names are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == self) continue;
        // a process may end while it is read: its file then reads as empty
        std::string cmd = read_file(e.path() / "cmdline").value_or("");
        // The kernel separates the arguments with zero bytes, so "sleep" and "5" become "sleep 5 "
        // with a blank at the end.
        for (char& c : cmd) {
            if (c == '\0') c = ' ';
        }
        if (!cmd.empty() && cmd.find(needle) != std::string::npos) out.insert(pid);
    }
    return out;
}

void send_signal(pid_t pid, int sig) {
    // kill takes 0 and negative ids as process groups or all processes, so these are ignored.
    if (pid > 0) ::kill(pid, sig);
}

}  // namespace platform
