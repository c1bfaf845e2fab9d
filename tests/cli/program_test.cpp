// Runs the real korvex-cli program.

#include "cli/info.h"

#include "run_cli.h"
#include "test_archive.h"

#include "app/startup.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace korvex {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::RunCli;
using testing::TRunResult;

// Fixture shared by every test here. Each test gets a fresh per-process folder and a newly written
// three-page probe archive, so no test reads files left behind by another.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeKorvex();
        // A fatal assertion in SetUp skips the test body. A missing build therefore fails here
        // with a clear message instead of as a failed process launch later.
        ASSERT_TRUE(fs::exists(KORVEX_CLI_PROGRAM)) << "korvex-cli is not built";
        FFolder = testing::FreshFolder("program");
        // probe.raf is the good input whose described form ExpectProbeDocument pins down.
        FGood = FFolder / "probe.raf";
        testing::WriteThreePageArchive(FGood);
    }
    fs::path FFolder;
    fs::path FGood;
};

// What the three-page probe archive holds, written down from the code that wrote it.
void ExpectProbeDocument(const TJson& doc, const fs::path& file) {
    EXPECT_EQ(doc["file"], file.string());
    EXPECT_EQ(doc["format"], "RAF64");
    EXPECT_EQ(doc["pageCount"], 3);
    // ASSERT, not EXPECT, so the loop below never indexes past the end of the page array.
    ASSERT_EQ(doc["pages"].size(), 3u);
    for (int n = 0; n < 3; ++n) {
        // Absolute page numbers start at 1, so array entry n carries n + 1.
        EXPECT_EQ(doc["pages"][n]["absolutePageNo"], n + 1);
        EXPECT_EQ(doc["pages"][n]["documentName"], "Probe");
    }
    // Only the second page was switched to landscape by WriteThreePageArchive.
    EXPECT_EQ(doc["pages"][1]["printerSetup"]["orientation"], "poLandscape");
    // On page 1 the first draw command is the memo text, which the writer gave the long text and
    // the Times New Roman font. Page 3's first command keeps the "Seite 3" text that AddText gave
    // it.
    const TJson& text = doc["pages"][0]["drawCommands"][0];
    EXPECT_EQ(text["text"], "Ein kurzer Text über zwei Zeilen");
    EXPECT_EQ(text["font"]["name"], "Times New Roman");
    EXPECT_EQ(doc["pages"][2]["drawCommands"][0]["text"], "Seite 3");
}

TEST_F(ProgramTest, GoodAndMissingFile) {
    const std::string missing = (FFolder / "fehlt.raf").string();
    // Exit code 1 means at least one file failed, even though the good file is still described.
    const TRunResult run = RunCli({"info", FGood.string(), missing}, FFolder);
    EXPECT_EQ(run.ExitCode, 1);
    // The good file's document, indented by four; nothing for the other.
    EXPECT_EQ(run.Out.rfind("{\n    \"file\": ", 0), 0u) << run.Out;
    ExpectProbeDocument(TJson::parse(run.Out), FGood);
    // The error line is the file name, a colon, then the message for that file.
    EXPECT_EQ(run.Err, missing + ": Datei : " + missing + " ist nicht zu öffnen.\n");
}

TEST_F(ProgramTest, MissingFileFirstStillDescribesTheNext) {
    const std::string missing = (FFolder / "fehlt.raf").string();
    // The missing file comes first, yet the --pages 2 selection still applies to the following
    // good file, so only its page 2 is described.
    const TRunResult run = RunCli({"info", "--pages", "2", missing, FGood.string()}, FFolder);
    EXPECT_EQ(run.ExitCode, 1);
    const TJson doc = TJson::parse(run.Out);
    EXPECT_EQ(doc["file"], FGood.string());
    ASSERT_EQ(doc["pages"].size(), 1u);
    EXPECT_EQ(doc["pages"][0]["absolutePageNo"], 2);
}

TEST_F(ProgramTest, UndecodablePageReportsTheStreamErrorAndGoesOn) {
    // The first page stream loses its signature "TPF0".
    std::string bytes = ReadText(FGood);
    // Bytes 5 and 6 are read as a little-endian 16-bit header size. For example, 0x20 and 0x00
    // give 32, so the first page stream would start at offset 32.
    const size_t headerSize = size_t(uint8_t(bytes[5]) | uint8_t(bytes[6]) << 8);
    // Check that the offset really points at the stream signature before changing it. Otherwise
    // the test would damage some other byte and pass or fail for the wrong reason.
    ASSERT_EQ(bytes.substr(headerSize, 4), "TPF0");
    bytes[headerSize] = 'X';
    const fs::path broken = FFolder / "kaputt.raf";
    // The temporary stream is flushed and closed when this statement ends, before the program
    // reads the file.
    std::ofstream(broken, std::ios::binary) << bytes;

    const TRunResult run = RunCli({"info", broken.string(), FGood.string()}, FFolder);
    EXPECT_EQ(run.ExitCode, 1);
    // Only the broken file's error reaches stderr. The good file after it is still described on
    // stdout.
    EXPECT_EQ(run.Err, broken.string() + ": Ungültiges Stream-Format\n");
    EXPECT_EQ(TJson::parse(run.Out)["file"], FGood.string());
}

TEST_F(ProgramTest, AllGoodFilesExitZeroWithOneDocumentEach) {
    const TRunResult run = RunCli({"info", FGood.string(), FGood.string()}, FFolder);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Err, "");
    // Two documents, one after the other, each the same.
    const size_t second = run.Out.find("}\n{");
    ASSERT_NE(second, std::string::npos) << run.Out;
    const std::string first = run.Out.substr(0, second + 2);
    EXPECT_EQ(run.Out.substr(second + 2), first);
    ExpectProbeDocument(TJson::parse(first), FGood);
}

TEST_F(ProgramTest, MalformedPageListIsRefusedInGerman) {
    // Each list is refused for a different reason: an empty item, page 0, a descending range, and
    // a word that is not a number.
    for (const char* list : {"1,,3", "0", "7-2", "x"}) {
        SCOPED_TRACE(list);
        const TRunResult run = RunCli({"info", "--pages", list, FGood.string()}, FFolder);
        EXPECT_NE(run.ExitCode, 0);
        // The refusal happens before any file is described, so stdout stays empty.
        EXPECT_EQ(run.Out, "");
        EXPECT_NE(run.Err.find("in der Seitenliste \"" + std::string(list) + "\""),
                  std::string::npos)
            << run.Err;
    }
}

TEST_F(ProgramTest, MissingSubcommandOrFileIsAUsageError) {
    // Running with no arguments at all must fail. "info" with no file must fail too and report a
    // command-line error.
    EXPECT_NE(RunCli({}, FFolder).ExitCode, 0);
    const TRunResult run = RunCli({"info"}, FFolder);
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_NE(run.Err.find("Fehler in der Befehlszeile"), std::string::npos) << run.Err;
}

TEST_F(ProgramTest, MergeJoinsArchivesAndReportsAMissingSource) {
    const fs::path merged = FFolder / "zusammen.raf";
    TRunResult run =
        RunCli({"merge", "--out", merged.string(), FGood.string(), FGood.string()}, FFolder);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // The merged file is read back in-process, not through the program. Two copies of the
    // three-page probe give six pages, and the last page is renumbered 6 of 6.
    const TJson doc = DescribeArchive(merged.string());
    EXPECT_EQ(doc["pageCount"], 6);
    EXPECT_EQ(doc["pages"][5]["pageNo"], 6);
    EXPECT_EQ(doc["pages"][5]["pageCount"], 6);

    const std::string missing = (FFolder / "fehlt.raf").string();
    const fs::path failed = FFolder / "kaputt.raf";
    // A merge with one missing source fails as a whole: no output file is left behind and the good
    // source remains.
    run = RunCli({"merge", "--out", failed.string(), FGood.string(), missing}, FFolder);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("Datei : " + missing + " ist nicht zu öffnen."), std::string::npos)
        << run.Err;
    EXPECT_FALSE(fs::exists(failed));
    EXPECT_TRUE(fs::exists(FGood)) << "sources are kept";
}

TEST_F(ProgramTest, PrintingWithoutAPrintServerSaysWhyAndFails) {
    // The print server named by the environment does not exist.
    const std::string socket = (FFolder / "kein-server.sock").string();
    // setenv may invalidate the pointer getenv returned, so the old value is copied into previous
    // before the variable is changed.
    const char* saved = getenv("CUPS_SERVER");
    const std::string previous = saved ? saved : "";
    // CUPS_SERVER names a socket path in the fresh folder where nothing listens, so no print
    // server can answer.
    setenv("CUPS_SERVER", socket.c_str(), 1);
    const TRunResult run = RunCli({"print", "--quiet", FGood.string()}, FFolder);
    // The old value is restored right after the run and before any check, so later tests see the
    // original environment.
    if (saved)
        setenv("CUPS_SERVER", previous.c_str(), 1);
    else
        unsetenv("CUPS_SERVER");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find(FGood.string() + ": Keine Drucker installiert: "), std::string::npos)
        << run.Err;
    // The error must name the socket path that was tried.
    EXPECT_NE(run.Err.find(socket), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "");
}

// libcrypto, libxml2 and cairo (with what they load in turn) are opened when a run first needs
// them: a plain export starts without them, an encrypted one opens libcrypto, and drawing PNG
// pages opens cairo. The loader's own record of the files it loads is the witness.
TEST_F(ProgramTest, OpensTheLibrariesARunNeedsOnlyWhenItNeedsThem) {
    // Each name in Loaded must appear in the loader record, and each name in NotLoaded must be
    // absent from it.
    struct TCase {
        std::string Name;
        std::vector<std::string> Arguments;
        std::vector<std::string> Loaded;
        std::vector<std::string> NotLoaded;
    };
    const std::string out = (FFolder / "bibliotheken").string();
    fs::create_directories(out);
    const std::vector<TCase> cases{
        {"plain PDF",
         {"pdf", "--quiet", "--out-dir", out, FGood.string()},
         {},
         {"libcrypto.so", "libxml2.so", "libcairo.so"}},
        {"encrypted PDF",
         {"pdf", "--quiet", "--encrypt", "aes-256", "--password-owner", "chef", "--out-dir", out,
          FGood.string()},
         {"libcrypto.so"},
         {"libxml2.so", "libcairo.so"}},
        {"PNG pages",
         {"render", "--quiet", "--pages", "1", "--out-dir", out, FGood.string()},
         {"libcairo.so"},
         {"libcrypto.so", "libxml2.so"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // LD_DEBUG=files makes the glibc dynamic loader log every object it opens, and
        // LD_DEBUG_OUTPUT sends that log to files named after this path.
        const fs::path log = FFolder / "geladen";
        test::TToolSetup setup;
        setup.Env = {{"LD_DEBUG", "files"}, {"LD_DEBUG_OUTPUT", log.string()}};
        const TRunResult run = RunCli(c.Arguments, FFolder, setup);
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        // The loader writes its record to <log>.<process id>.
        std::string loaded;
        // Every record file is gathered and deleted, so the next case starts with no records left
        // over from this one.
        for (const auto& entry : fs::directory_iterator(FFolder)) {
            if (entry.path().filename().string().rfind("geladen.", 0) == 0) {
                loaded += ReadText(entry.path());
                fs::remove(entry.path());
            }
        }
        // libc.so.6 appears in the record of any dynamically linked run. Its absence means no
        // record was written, not that a library was skipped.
        ASSERT_NE(loaded.find("file=libc.so.6"), std::string::npos) << "no loader record";
        for (const std::string& name : c.Loaded)
            EXPECT_NE(loaded.find("file=" + name), std::string::npos) << name << " not loaded";
        for (const std::string& name : c.NotLoaded)
            EXPECT_EQ(loaded.find("file=" + name), std::string::npos) << name << " loaded";
    }
}

} // namespace
} // namespace korvex
