// What encryption and signing cost on top of a plain PDF export: the 500-page demo class list
// written unencrypted and with AES-256 (revision 6) in alternating rounds, and one file
// written with and without a signature. Prints the medians and the ratios; a round is one
// whole run of the archive reader into a file.
//
//   bench_pdf_security [ROUNDS]   (default 7)
//
// The signing certificate is made with the openssl command in a temporary folder; without
// the command the program stops with status 2.

#include "app/startup.h"
#include "archive/archive_reader.h"
#include "output/pdf_settings.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace korvex;

namespace {

// Milliseconds of processor time used by the whole process (all its threads) so far.
double CpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Wall-clock and processor milliseconds of one export.
struct TTimes {
    double Wall, Cpu;
};

TTimes ExportMilliseconds(const std::string& sample, const fs::path& pdf,
                          const std::function<void(TppPDFSettings&)>& configure) {
    TppArchiveReader reader;
    reader.SetArchiveFileName(std::string(KORVEX_SOURCE_DIR) + "/samples/" + sample);
    reader.SetDeviceType("PDF");
    reader.SetTextFileName(pdf.string());
    reader.ShowPrintDialog = false;
    reader.ShowCancelDialog = false;
    if (configure)
        configure(reader.PDFSettings());
    const double cpu = CpuMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    reader.Print();
    return {
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
        CpuMilliseconds() - cpu};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The same pair of exports in alternating order, so that a slower phase of the machine hits
// both alike; the first round of each only warms the caches. Medians of wall-clock and
// processor time (the latter is steadier on a machine that others share).
struct TPair {
    TTimes Base, Other;
};
TPair Compare(int rounds, const std::string& sample, const fs::path& dir,
              const std::function<void(TppPDFSettings&)>& configure) {
    std::vector<double> baseWall, baseCpu, otherWall, otherCpu;
    for (int round = 0; round <= rounds; ++round) {
        const TTimes a = ExportMilliseconds(sample, dir / "ohne.pdf", nullptr);
        const TTimes b = ExportMilliseconds(sample, dir / "mit.pdf", configure);
        if (round > 0) {
            baseWall.push_back(a.Wall);
            baseCpu.push_back(a.Cpu);
            otherWall.push_back(b.Wall);
            otherCpu.push_back(b.Cpu);
        }
    }
    return {{Median(baseWall), Median(baseCpu)}, {Median(otherWall), Median(otherCpu)}};
}

void Report(const char* what, const char* without, const char* with, const TPair& pair) {
    std::printf("%s: %s %.1f ms (processor %.1f), %s %.1f ms (processor %.1f); adds %.1f ms "
                "(processor %.1f), ratio %.3f (processor %.3f)\n",
                what, without, pair.Base.Wall, pair.Base.Cpu, with, pair.Other.Wall, pair.Other.Cpu,
                pair.Other.Wall - pair.Base.Wall, pair.Other.Cpu - pair.Base.Cpu,
                pair.Other.Wall / pair.Base.Wall, pair.Other.Cpu / pair.Base.Cpu);
}

bool MakeCertificate(const fs::path& dir, const std::string& password) {
    const std::string key = (dir / "schluessel.pem").string();
    const std::string certificate = (dir / "zertifikat.pem").string();
    const std::string p12 = (dir / "zertifikat.p12").string();
    const std::string request =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Korvex Bench' -keyout '" +
        key + "' -out '" + certificate + "' >/dev/null 2>&1";
    const std::string exported = "openssl pkcs12 -export -inkey '" + key + "' -in '" + certificate +
                                 "' -out '" + p12 + "' -passout pass:" + password +
                                 " >/dev/null 2>&1";
    return std::system(request.c_str()) == 0 && std::system(exported.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    InitializeKorvex();
    const fs::path dir = fs::temp_directory_path() / "korvex-bench-pdf-security";
    fs::remove_all(dir);
    fs::create_directories(dir);

    const auto aes256 = [](TppPDFSettings& settings) {
        TppPDFEncryptSettings& e = settings.EncryptSettings();
        e.SetKeyLength(TppPDFKeyLength::kl256Bit);
        e.SetEncryptionType(TppPDFEncryptionType::etAES);
        e.SetUserPassword("lesen");
        e.SetOwnerPassword("verwalten");
        e.SetEnabled(true);
    };
    Report("class list, 500 pages (target ratio <= 1.15)", "plain", "AES-256",
           Compare(rounds, "klassenliste.raf", dir, aes256));
    // A one-page letter shows the fixed part: the revision-6 password hashes of every file.
    Report("letter, 1 page", "plain", "AES-256", Compare(rounds, "brief.raf", dir, aes256));

    if (!MakeCertificate(dir, "geheim")) {
        std::fprintf(stderr, "openssl could not make the test certificate\n");
        return 2;
    }
    const auto sign = [&](TppPDFSettings& settings) {
        TppPDFDigitalSignatureSettings& s = settings.DigitalSignatureSettings();
        s.SetSignatureFile((dir / "zertifikat.p12").string());
        s.SetSignaturePassword("geheim");
        s.SetSignPDF(true);
    };
    Report("letter, 1 page (target: adds <= 50 ms)", "unsigned", "signed",
           Compare(rounds, "brief.raf", dir, sign));
    Report("class list, 500 pages (target: adds <= 50 ms)", "unsigned", "signed",
           Compare(rounds, "klassenliste.raf", dir, sign));
    fs::remove_all(dir);
    return 0;
}
