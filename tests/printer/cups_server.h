#pragma once

// A private CUPS server for the printing tests (private_cups.sh next to this file), and what
// the tests read from captured jobs with poppler.

#include "support/tool_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace korvex::test {

struct TPageSize {
    double Width = 0, Height = 0;
};

// Page sizes in points as pdfinfo reports them.
inline std::vector<TPageSize> PdfPageSizes(const std::string& pdf) {
    const std::string info = ToolOutput({"pdfinfo", "-f", "1", "-l", "100000", pdf});
    std::vector<TPageSize> sizes;
    std::istringstream lines(info);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find(" size:");
        if (line.rfind("Page", 0) != 0 || at == std::string::npos)
            continue;
        TPageSize s;
        std::istringstream(line.substr(at + 6)) >> s.Width;
        const size_t x = line.find(" x ", at);
        if (x != std::string::npos)
            std::istringstream(line.substr(x + 3)) >> s.Height;
        sizes.push_back(s);
    }
    return sizes;
}

inline std::string PdfPageText(const std::string& pdf, int page) {
    return ToolOutput(
        {"pdftotext", "-layout", "-f", std::to_string(page), "-l", std::to_string(page), pdf, "-"});
}

// The words of a text with runs of blanks and line ends made one blank.
inline std::string Words(const std::string& text) {
    std::istringstream in(text);
    std::string word, out;
    while (in >> word)
        out += (out.empty() ? "" : " ") + word;
    return out;
}

// The server: started in a folder of its own in the constructor, stopped in the destructor.
// CUPS_SERVER points at it meanwhile, so libcups and the command-line tools talk to it alone.
class TPrivateCupsServer {
public:
    TPrivateCupsServer() {
        // A short folder of its own under /tmp: the server's socket path must stay within the
        // 107 bytes a Unix socket address holds, wherever the build folder is.
        char folder[] = "/tmp/kxcups-XXXXXX";
        if (!mkdtemp(folder)) {
            ADD_FAILURE() << "no folder for the private CUPS server";
            return;
        }
        FDir = folder;
        const TToolRun started = RunTool({"bash", Script(), "start", FDir.string()});
        const int status = started.ExitCode;
        std::string socket = started.Out;
        while (!socket.empty() && (socket.back() == '\n' || socket.back() == '\r'))
            socket.pop_back();
        if (status != 0 || socket.empty()) {
            ADD_FAILURE() << "the private CUPS server did not start (are cups and cups-client "
                             "installed?): status "
                          << status << ": " << started.Err;
            return;
        }
        FSocket = socket;
        setenv("CUPS_SERVER", FSocket.c_str(), 1);
    }
    ~TPrivateCupsServer() {
        RunTool({"bash", Script(), "stop", FDir.string()});
        std::error_code ignored;
        std::filesystem::remove_all(FDir, ignored);
    }
    bool Running() const { return !FSocket.empty(); }
    const std::filesystem::path& Dir() const { return FDir; }

    // A CUPS command-line tool against this server.
    std::string Admin(const std::vector<std::string>& argv) { return ToolOutput(argv); }

    // The captured jobs (.prn files), sorted by job number.
    std::vector<std::filesystem::path> CapturedJobs() const {
        std::set<int> numbers;
        for (const auto& e : std::filesystem::directory_iterator(FDir / "out")) {
            const std::string name = e.path().filename().string();
            if (name.rfind("job-", 0) == 0 && e.path().extension() == ".prn")
                numbers.insert(std::atoi(name.c_str() + 4));
        }
        std::vector<std::filesystem::path> jobs;
        for (int n : numbers)
            jobs.push_back(FDir / "out" / ("job-" + std::to_string(n) + ".prn"));
        return jobs;
    }
    // Waits (at most 20 s) until count jobs were captured; returns the captured jobs.
    std::vector<std::filesystem::path> WaitForJobs(size_t count) const {
        for (int i = 0; i < 200; ++i) {
            std::vector<std::filesystem::path> jobs = CapturedJobs();
            if (jobs.size() >= count) {
                std::filesystem::path options = jobs.back();
                options.replace_extension(".options");
                if (std::filesystem::exists(options))
                    return jobs;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return CapturedJobs();
    }
    // The options line the back end was given for a job.
    static std::string Options(const std::filesystem::path& job) {
        std::filesystem::path p = job;
        p.replace_extension(".options");
        std::ifstream in(p);
        std::string line;
        std::getline(in, line);
        return line;
    }
    // The jobs the server still holds (not completed, cancelled or aborted).
    std::string ActiveJobs() { return ToolOutput({"lpstat", "-o"}); }

private:
    static std::string Script() { return KORVEX_SOURCE_DIR "/tests/printer/private_cups.sh"; }
    std::filesystem::path FDir;
    std::string FSocket;
};

} // namespace korvex::test
