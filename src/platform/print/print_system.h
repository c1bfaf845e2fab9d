#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvex {

// One paper size a destination offers. Lengths are in hundredths of a millimetre, as IPP
// states them; Name is the PWG media keyword (iso_a4_210x297mm), DisplayName the server's text.
struct TPrintMedia {
    std::string Name;
    std::string DisplayName;
    int32_t Width = 0;
    int32_t Length = 0;
    int32_t MarginLeft = 0;
    int32_t MarginTop = 0;
    int32_t MarginRight = 0;
    int32_t MarginBottom = 0;
};

// An input tray: the IPP keyword (tray-1, manual) and the server's text for it.
struct TPrintTray {
    std::string Keyword;
    std::string DisplayName;
};

enum class TPrintDestinationState { pdsIdle, pdsProcessing, pdsStopped, pdsUnknown };

// A destination (queue) as the server lists it.
struct TPrintDestination {
    std::string Name;
    bool IsDefault = false;
    bool AcceptingJobs = true;
    TPrintDestinationState State = TPrintDestinationState::pdsUnknown;
    // printer-state-message, else printer-state-reasons; empty when nothing is reported.
    std::string StateMessage;
    std::string Info;
    std::string MakeAndModel;
    bool Remote = false;
};

// What a destination can do: its media, trays, sides and resolution.
struct TPrinterDescription {
    std::vector<TPrintMedia> Media;
    std::string DefaultMedia;
    std::vector<TPrintTray> Trays;
    std::string DefaultTray;
    std::vector<std::string> Sides;
    int32_t ResolutionX = 0; // 0 when the destination states none
    int32_t ResolutionY = 0;
    bool Color = true;
    bool Duplex() const;
};

// The spooler: the CUPS server the user's environment names (CUPS_SERVER, client.conf, or the
// local one). Every call opens its own connection, with a time limit, so that an unreachable
// server fails with its reason instead of hanging. Failures throw EPrintError carrying CUPS's
// own text. Nothing outside this folder includes a CUPS header.
class PrintSystem {
public:
    // The destinations; throws when the server cannot be reached.
    static std::vector<TPrintDestination> Destinations();
    // The destination of that name, freshly asked; throws when it does not exist (any more).
    static TPrintDestination Destination(const std::string& name);
    static TPrinterDescription Describe(const std::string& name);
    // Where the server is: a socket path or host name.
    static std::string ServerName();
};

using TPrintOptions = std::vector<std::pair<std::string, std::string>>;

// One spool job with one PDF document, written as it is produced. The job is created and its
// document started by the constructor; Write streams bytes; Finish closes the document and
// reports the server's verdict. A job that is destroyed or cancelled before Finish succeeded is
// cancelled on the server, so nothing half-spooled is ever printed.
class PrintJob {
public:
    // Throws EPrintError with the server's reason when the job cannot be created.
    PrintJob(const std::string& destination, const std::string& title,
             const TPrintOptions& options);
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    int JobId() const;
    // False once a write failed; LastError() then says why.
    bool Write(const void* data, size_t size);
    // Throws EPrintError (and cancels the job) when the server does not accept the document.
    void Finish();
    // Cancels the job on the server; nothing when it is finished or cancelled already.
    void Cancel();
    const std::string& LastError() const;

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

} // namespace korvex
