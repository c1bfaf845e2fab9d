#pragma once

// Runs an outside program with an argument vector, never through a shell, and captures what it
// printed. Free of any test framework, so that the Qt tests use it too; GoogleTest programs use
// the checked form in tool_runner.h.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvex::test {

enum class TErrorOutput {
    eoCaptured, // standard error goes into TToolRun::Err
    eoTerminal, // standard error is a terminal (progress output); what it showed is in Err
};

struct TToolSetup {
    std::string Input;                                    // written to standard input
    std::vector<std::pair<std::string, std::string>> Env; // set in the program's environment
    std::string WorkingDirectory;                         // empty: the test's own
    std::chrono::milliseconds Timeout = std::chrono::minutes(4);
    TErrorOutput Errors = TErrorOutput::eoCaptured;
    // Called every few milliseconds while the program runs, with its process id and what it
    // has written to standard error so far.
    std::function<void(pid_t, const std::string& errorsSoFar)> WhileRunning;
};

struct TToolRun {
    int ExitCode = -1;     // the exit status; -1 when the program did not exit normally
    int Signal = 0;        // the signal that ended it, if one did
    bool TimedOut = false; // killed after TToolSetup::Timeout
    std::string Problem;   // why the program could not be started; empty when it ran
    std::string Out;
    std::string Err;

    bool Ok() const { return Problem.empty() && !TimedOut && ExitCode == 0; }
    std::string Output() const { return Out + Err; }
};

// The Debian package that brings a program the tests run.
inline std::string PackageOfTool(std::string_view tool) {
    static const std::map<std::string_view, std::string_view> kPackages = {
        {"qpdf", "qpdf"},
        {"pdftotext", "poppler-utils"},
        {"pdftoppm", "poppler-utils"},
        {"pdffonts", "poppler-utils"},
        {"pdfinfo", "poppler-utils"},
        {"pdfimages", "poppler-utils"},
        {"pdfdetach", "poppler-utils"},
        {"pdfsig", "poppler-utils"},
        {"zbarimg", "zbar-tools"},
        {"ZXingReader", "zxing-cpp-tools"},
        {"dmtxread", "dmtx-utils"},
        {"xmllint", "libxml2-utils"},
        {"emf2svg-conv", "emf2svg"},
        {"cupsd", "cups"},
        {"lpstat", "cups-client"},
        {"lpadmin", "cups-client"},
        {"lp", "cups-client"},
        {"openssl", "openssl"},
        {"bash", "bash"},
        {"date", "coreutils"},
        {"Xvfb", "xvfb"},
        {"xdotool", "xdotool"},
    };
    const size_t slash = tool.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? tool : tool.substr(slash + 1);
    const auto found = kPackages.find(name);
    if (found != kPackages.end())
        return std::string(found->second);
    if (name.rfind("korvex", 0) == 0)
        return "none: it is built with the project (build the target first)";
    return "unknown: add it to scripts/install-deps.sh and to PackageOfTool";
}

namespace detail {

inline void CloseIfOpen(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Appends what is ready on fd; false once the other end is closed.
inline bool Drain(int fd, std::string& into) {
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into.append(buffer, size_t(n));
        return true;
    }
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

} // namespace detail

// Runs argv[0] (looked up on PATH unless it holds a slash) and waits for it. Never touches
// the test's result: see RunTool for the checked form.
inline TToolRun RunProgram(const std::vector<std::string>& argv, const TToolSetup& setup = {}) {
    TToolRun run;
    if (argv.empty()) {
        run.Problem = "no program given";
        return run;
    }
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, exec[2] = {-1, -1};
    int master = -1, slave = -1;
    const bool terminal = setup.Errors == TErrorOutput::eoTerminal;
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(exec, O_CLOEXEC) != 0 ||
        (terminal ? ::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0
                  : ::pipe2(err, O_CLOEXEC) != 0)) {
        run.Problem = std::string("cannot make pipes: ") + std::strerror(errno);
        for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1], &exec[0], &exec[1],
                        &master, &slave})
            detail::CloseIfOpen(*fd);
        return run;
    }
    if (terminal) {
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    }
    // Everything the child needs is prepared before fork: it only calls async-signal-safe
    // functions.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        bool replaced = false;
        for (const auto& [name, value] : setup.Env)
            replaced |= entry.size() > name.size() && entry.substr(0, name.size()) == name &&
                        entry[name.size()] == '=';
        if (!replaced)
            envStrings.emplace_back(entry);
    }
    for (const auto& [name, value] : setup.Env)
        envStrings.push_back(name + "=" + value);
    std::vector<char*> env;
    for (std::string& e : envStrings)
        env.push_back(e.data());
    env.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(terminal ? slave : err[1], 2);
        int code = 0;
        if (!setup.WorkingDirectory.empty() && ::chdir(setup.WorkingDirectory.c_str()) != 0)
            code = errno;
        if (code == 0) {
            ::execvpe(args[0], args.data(), env.data());
            code = errno;
        }
        (void)!::write(exec[1], &code, sizeof code);
        ::_exit(127);
    }
    for (int* fd : {&in[0], &out[1], &err[1], &exec[1], &slave})
        detail::CloseIfOpen(*fd);
    if (pid < 0) {
        run.Problem = std::string("cannot start a process: ") + std::strerror(errno);
        for (int* fd : {&in[1], &out[0], &err[0], &exec[0], &master})
            detail::CloseIfOpen(*fd);
        return run;
    }
    int startError = 0;
    const bool failedToStart = ::read(exec[0], &startError, sizeof startError) == sizeof startError;
    detail::CloseIfOpen(exec[0]);

    // Feed standard input and collect both outputs together, so that neither pipe fills up.
    const int errFd = terminal ? master : err[0];
    ::fcntl(in[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    if (setup.Input.empty() || failedToStart)
        detail::CloseIfOpen(in[1]);
    signal(SIGPIPE, SIG_IGN);
    const auto deadline = std::chrono::steady_clock::now() + setup.Timeout;
    bool outOpen = true, errOpen = true;
    int status = 0;
    bool exited = false;
    while (outOpen || errOpen || !exited) {
        pollfd fds[3];
        int count = 0;
        if (outOpen)
            fds[count++] = {out[0], POLLIN, 0};
        if (errOpen)
            fds[count++] = {errFd, POLLIN, 0};
        if (in[1] >= 0)
            fds[count++] = {in[1], POLLOUT, 0};
        ::poll(fds, nfds_t(count), 10);
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0)
                continue;
            if (fds[i].fd == out[0])
                outOpen = detail::Drain(out[0], run.Out);
            else if (fds[i].fd == errFd)
                errOpen = detail::Drain(errFd, run.Err);
            else {
                const ssize_t n =
                    ::write(in[1], setup.Input.data() + written, setup.Input.size() - written);
                if (n > 0)
                    written += size_t(n);
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == setup.Input.size())
                    detail::CloseIfOpen(in[1]);
            }
        }
        if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            // A terminal reports no end of file while its master is open; take what is left.
            if (terminal) {
                while (errOpen) {
                    pollfd last{master, POLLIN, 0};
                    errOpen = ::poll(&last, 1, 50) > 0 && detail::Drain(master, run.Err);
                }
            }
        }
        if (!exited && setup.WhileRunning)
            setup.WhileRunning(pid, run.Err);
        if (!exited && std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            run.TimedOut = true;
        }
    }
    for (int* fd : {&in[1], &out[0], &err[0], &master})
        detail::CloseIfOpen(*fd);
    if (failedToStart) {
        run.Problem = argv[0] + ": " + std::strerror(startError);
        return run;
    }
    if (WIFEXITED(status))
        run.ExitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.Signal = WTERMSIG(status);
    return run;
}

} // namespace korvex::test
