// korvex-cli call on a dialog function, run as a user runs it: with a display, the dialog opens
// (through the desktop program), the user answers it, and the answer is printed. The display is
// a private Xvfb server; xdotool plays the user.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starts argv with the given environment additions and standard output/error in files.
pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const fs::path& out, const fs::path& err) {
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    for (const std::string& entry : environment)
        putenv(const_cast<char*>(entry.c_str()));
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(outFd, 1);
    dup2(errFd, 2);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// The exit status, or -1 when the process has not ended within the time (it is then killed).
int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(20ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A private X server for the whole suite; its display name goes to DISPLAY of the programs.
class CallWithDisplay : public ::testing::Test {
protected:
    // Takes a display number that no other X server holds, starting from one derived from the
    // process id so that test programs running side by side do not race for the same number.
    static void SetUpTestSuite() {
        const int first = 1000 + int(getpid() % 20000);
        for (int number = first; number < first + 50 && FDisplay.empty(); ++number) {
            const std::string name = ":" + std::to_string(number);
            if (fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
                continue;
            FServer = Start({"Xvfb", name, "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {},
                            "/dev/null", "/dev/null");
            const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(number);
            const auto end = std::chrono::steady_clock::now() + 10s;
            bool alive = true;
            while (!fs::exists(socket) && (alive = waitpid(FServer, nullptr, WNOHANG) == 0) &&
                   std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(20ms);
            // The socket may belong to another server that took the number first: ours then
            // ends on its own.
            std::this_thread::sleep_for(100ms);
            alive = alive && waitpid(FServer, nullptr, WNOHANG) == 0;
            if (alive && fs::exists(socket)) {
                FDisplay = name;
            } else if (alive) {
                kill(FServer, SIGKILL);
                waitpid(FServer, nullptr, 0);
            }
        }
    }
    static void TearDownTestSuite() {
        if (FServer > 0) {
            kill(FServer, SIGTERM);
            waitpid(FServer, nullptr, 0);
        }
    }
    void SetUp() override {
        ASSERT_FALSE(FDisplay.empty()) << "Xvfb did not start (Debian package xvfb)";
        FDir = fs::temp_directory_path() / ("call-dialog-" + std::to_string(getpid()));
        fs::create_directories(FDir);
    }
    void TearDown() override { fs::remove_all(FDir); }

    // xdotool against the private display; fails the test when it fails or is missing.
    void Xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        const pid_t pid =
            Start(arguments, {"DISPLAY=" + FDisplay}, FDir / "xdo.out", FDir / "xdo.err");
        const int status = WaitFor(pid, 20s);
        ASSERT_EQ(status, 0) << "xdotool (Debian package xdotool) " << arguments[1] << ": "
                             << ReadFile(FDir / "xdo.err");
    }

    static inline pid_t FServer = -1;
    static inline std::string FDisplay;
    fs::path FDir;
};

struct TDialogCase {
    const char* Name;
    std::vector<std::string> Call;              // function and arguments
    const char* Title;                          // part of the dialog's window title
    std::vector<std::vector<std::string>> Keys; // xdotool commands sent to the dialog window
    const char* Out;                            // what korvex-cli prints
};
void PrintTo(const TDialogCase& c, std::ostream* os) {
    *os << c.Name;
}

class CallDialog : public CallWithDisplay, public ::testing::WithParamInterface<TDialogCase> {};

TEST_P(CallDialog, OpensTheDialogAndPrintsTheAnswer) {
    const TDialogCase& c = GetParam();
    std::vector<std::string> argv{KORVEX_CLI_PROGRAM, "call"};
    argv.insert(argv.end(), c.Call.begin(), c.Call.end());
    const pid_t cli = Start(argv, {"DISPLAY=" + FDisplay, "QT_QPA_PLATFORM=xcb"}, FDir / "out.txt",
                            FDir / "err.txt");
    Xdotool({"search", "--sync", "--onlyvisible", "--name", c.Title});
    for (const std::vector<std::string>& keys : c.Keys) {
        // Typed into the focused dialog through the keyboard, as a user types (events sent to
        // a window that the key closes would fail).
        Xdotool({"search", "--sync", "--onlyvisible", "--name", c.Title, "windowfocus", "--sync",
                 "%1"});
        Xdotool(keys);
    }
    const int status = WaitFor(cli, 20s);
    EXPECT_EQ(status, 0) << ReadFile(FDir / "err.txt");
    EXPECT_EQ(ReadFile(FDir / "out.txt"), c.Out);
}

INSTANTIATE_TEST_SUITE_P(
    Functions, CallDialog,
    ::testing::Values(TDialogCase{"StringInputOk",
                                  {"StringInput", "Wie heißt das Fach?", "Mathe"},
                                  "Texteingabe",
                                  {{"key", "ctrl+a"}, {"type", "Erdkunde 7b"}, {"key", "Return"}},
                                  "Erdkunde 7b\n"},
                      TDialogCase{"ConfirmNo",
                                  {"Bestaetigung", "Alle Zeugnisse drucken?"},
                                  "Bestätigung",
                                  {{"key", "Escape"}},
                                  "false\n"},
                      TDialogCase{"ConfirmYes",
                                  {"Bestaetigung", "Alle Zeugnisse drucken?"},
                                  "Bestätigung",
                                  {{"key", "alt+j"}},
                                  "true\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Without a display nothing is started: the function fails with the message that says why.
TEST(CallDialogWithoutDisplay, FailsWithAClearMessage) {
    const fs::path dir = fs::temp_directory_path() / ("call-nodisplay-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const pid_t cli = Start({KORVEX_CLI_PROGRAM, "call", "StringInput", "Name?", "x"},
                            {"DISPLAY=", "WAYLAND_DISPLAY="}, dir / "out.txt", dir / "err.txt");
    EXPECT_EQ(WaitFor(cli, 20s), 1);
    EXPECT_EQ(ReadFile(dir / "out.txt"), "");
    EXPECT_NE(ReadFile(dir / "err.txt").find("keine Fenster"), std::string::npos);
    fs::remove_all(dir);
}

} // namespace
