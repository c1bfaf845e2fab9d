// korvex-cli call on a dialog function, run as a user runs it: with a display, the dialog opens
// (through the desktop program), the user answers it, and the answer is printed. The display is
// a private Xvfb server; xdotool plays the user.
#include "support/tool_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using korvex::test::RunTool;
using korvex::test::TToolRun;
using korvex::test::TToolSetup;

// Starts the X server in the background (it outlives one program run, so it is not run
// through the tool runner).
pid_t StartServer(const std::string& display) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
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
            FServer = StartServer(name);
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
    }

    // xdotool against the private display; fails the test when it fails or is missing.
    void Xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        TToolSetup setup;
        setup.Env = {{"DISPLAY", FDisplay}};
        setup.Timeout = 20s;
        const TToolRun run = RunTool(arguments, setup);
        EXPECT_EQ(run.ExitCode, 0) << "xdotool " << arguments[1] << ": " << run.Err;
    }

    static inline pid_t FServer = -1;
    static inline std::string FDisplay;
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
    TToolSetup setup;
    setup.Env = {{"DISPLAY", FDisplay},
                 {"QT_QPA_PLATFORM", "xcb"},
                 {"LSAN_OPTIONS", "suppressions=" KORVEX_SOURCE_DIR "/tests/ui/lsan-dbus.supp"}};
    setup.Timeout = 30s;
    bool answered = false;
    // The user answers once the dialog is there: keys are typed into the focused dialog through
    // the keyboard, as a user types (events sent to a window that the key closes would fail).
    setup.WhileRunning = [&](pid_t, const std::string&) {
        if (answered)
            return;
        answered = true;
        for (const std::vector<std::string>& keys : c.Keys) {
            Xdotool({"search", "--sync", "--onlyvisible", "--name", c.Title, "windowfocus",
                     "--sync", "%1"});
            Xdotool(keys);
        }
    };
    const TToolRun run = RunTool(argv, setup);
    EXPECT_TRUE(answered);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, c.Out);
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
    TToolSetup setup;
    setup.Env = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    setup.Timeout = 20s;
    const TToolRun run = RunTool({KORVEX_CLI_PROGRAM, "call", "StringInput", "Name?", "x"}, setup);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find("keine Fenster"), std::string::npos) << run.Err;
}

} // namespace
