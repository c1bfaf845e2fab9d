// korvex-cli: the program's runs and inspections without a window.

#include "cli/info.h"

#include "app/startup.h"

#include "platform/core/errors.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kExitFileFailed = 1;
constexpr int kExitUsage = 2;

int RunInfo(const std::vector<std::string>& files, const std::string& pageList) {
    korvex::TPageSelection selection;
    if (!pageList.empty()) {
        try {
            selection = korvex::ParsePageList(pageList);
        } catch (const korvex::EKorvexError& e) {
            std::cerr << "korvex-cli info: " << e.what() << '\n';
            return kExitUsage;
        }
    }
    int status = 0;
    for (const std::string& file : files) {
        try {
            korvex::WriteArchiveDescription(std::cout, file, selection);
        } catch (const korvex::EKorvexError& e) {
            std::cout.flush();
            std::cerr << file << ": " << e.what() << '\n';
            status = kExitFileFailed;
        }
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Korvex: Berichtsarchive (.raf) ausgeben und untersuchen.", "korvex-cli"};
    app.set_help_flag("-h,--help", "Diese Hilfe anzeigen und beenden");
    app.require_subcommand(1);
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return std::string("Fehler in der Befehlszeile: ") + e.what() +
               "\nWeitere Informationen mit --help.\n";
    });

    CLI::App* info = app.add_subcommand(
        "info",
        "Kopf, Seiten, Seiteneinrichtung und Zeichenbefehle eines Archivs als JSON ausgeben");
    info->set_help_flag("-h,--help", "Diese Hilfe anzeigen und beenden");
    std::string pageList;
    std::vector<std::string> files;
    info->add_option("--pages", pageList,
                     "Nur diese Seiten ausgeben, zum Beispiel 1,3,5-7 (Vorgabe: alle Seiten)")
        ->option_text("LISTE");
    info->add_option("FILE", files, "Archivdateien (.raf)")->required()->option_text("DATEI...");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }

    try {
        korvex::InitializeKorvex();
        if (info->parsed())
            return RunInfo(files, pageList);
    } catch (const std::exception& e) {
        std::cerr << "korvex-cli: " << e.what() << '\n';
        return kExitFileFailed;
    }
    return 0;
}
