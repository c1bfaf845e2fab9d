/*
 * Implements the "printers" subcommand, which lists the print system's destinations in German with
 * their state, description and model. For each destination the printer list also knows, it adds
 * the papers, bins, duplex and resolution. AddPrintersCommand returns a closure that the main
 * program calls after parsing; the closure answers -1 unless this subcommand was given.
 */
#include "cli/printers_command.h"

#include "printer/printer.h"
#include "printer/printer_list.h"

#include "resources/messages.h"

#include <iostream>

namespace korvex {

namespace {

// Sizes arrive in tenths of a millimetre and are shown with a German decimal comma, leaving out a
// zero fraction: 2100 gives "210" and 2794 gives "279,4".
std::string Millimetres(int32_t tenths) {
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10)
        text += "," + std::to_string(tenths % 10);
    return text;
}

// The state word comes first, then the refusal of jobs, then the system's own message in
// parentheses, e.g. "angehalten, nimmt keine Aufträge an (message)".
std::string StateText(const TPrintDestination& d) {
    std::string text;
    switch (d.State) {
    case TPrintDestinationState::pdsIdle:
        text = "bereit";
        break;
    case TPrintDestinationState::pdsProcessing:
        text = "druckt";
        break;
    case TPrintDestinationState::pdsStopped:
        text = "angehalten";
        break;
    case TPrintDestinationState::pdsUnknown:
        text = "unbekannt";
        break;
    }
    if (!d.AcceptingJobs)
        text += ", nimmt keine Aufträge an";
    if (!d.StateMessage.empty())
        text += " (" + d.StateMessage + ")";
    return text;
}

// A failure to list destinations is reported on err with status 1. An empty list is not an error:
// a text from the program's message table goes to out and the status is 0.
int RunPrinters(std::ostream& out, std::ostream& err) {
    std::vector<TPrintDestination> destinations;
    try {
        destinations = PrintSystem::Destinations();
    } catch (const std::exception& e) {
        err << "korvex-cli printers: " << e.what() << '\n';
        return 1;
    }
    if (destinations.empty()) {
        out << ppLoadStr(1095) << '\n';
        return 0;
    }
    TppPrinterList& list = TppPrinterList::Instance();
    list.Refresh();
    for (const TPrintDestination& d : destinations) {
        out << d.Name << (d.IsDefault ? " (Standarddrucker)" : "") << '\n';
        if (!d.Info.empty() && d.Info != d.Name)
            out << "  Beschreibung: " << d.Info << '\n';
        out << "  Zustand: " << StateText(d) << '\n';
        if (!d.MakeAndModel.empty())
            out << "  Modell: " << d.MakeAndModel << '\n';
        TppPrinterInfo* info = list.FindPrinterInfo(d.Name);
        // A destination the refreshed list does not know still gets its name, description, state
        // and model lines, but no capability lines.
        if (!info)
            continue;
        const TppPrinterCapabilities& caps = info->Capabilities();
        const std::string error = info->CapabilitiesError();
        if (!error.empty())
            out << "  Fehler: " << error << '\n';
        out << "  Papier:";
        for (const TppPaper& p : caps.FPapers) {
            // A paper named "Custom" is not listed under its name; the single "Benutzerdefiniert"
            // line written after the loop stands for it on every printer.
            if (p.Name == "Custom")
                continue;
            out << "\n    " << p.Name << " (" << Millimetres(p.Width) << " x "
                << Millimetres(p.Height) << " mm"
                << (p.Keyword == caps.FDefaultPaperKeyword ? ", Vorgabe" : "") << ")";
        }
        out << "\n    Benutzerdefiniert\n";
        out << "  Fächer:";
        if (caps.FBins.empty())
            out << " keine Angabe";
        for (const TppBin& b : caps.FBins)
            out << "\n    " << b.Name << (b.Number == caps.FDefaultBin ? " (Vorgabe)" : "");
        out << '\n';
        out << "  Duplex: " << (caps.FDuplex ? "ja" : "nein") << '\n';
        // A horizontal resolution of 0 or less counts as unknown, and the line names
        // kDefaultPrinterResolution instead, the resolution printing falls back to.
        if (caps.FResolutionX > 0)
            out << "  Auflösung: " << caps.FResolutionX << " x " << caps.FResolutionY << " dpi\n";
        else
            out << "  Auflösung: keine Angabe (gedruckt wird mit " << kDefaultPrinterResolution
                << " dpi)\n";
    }
    return 0;
}

} // namespace

std::function<int()> AddPrintersCommand(CLI::App& app) {
    CLI::App* command = app.add_subcommand(
        "printers", "Die Drucker des Drucksystems mit Standarddrucker, Papier, Fächern und Duplex");
    command->group("Befehle");
    command->set_help_flag("-h,--help", "Diese Hilfe anzeigen und beenden");
    return [command]() -> int {
        if (!command->parsed())
            return -1;
        return RunPrinters(std::cout, std::cerr);
    };
}

} // namespace korvex
