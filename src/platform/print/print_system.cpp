/*
 * Talks to a CUPS server: it lists print queues, describes one queue's media, trays, sides,
 * resolution and colour, and sends a PDF as a print job. Each operation opens its own connection
 * through Connect, which looks up the server anew each time. libcups handles are held in
 * unique_ptr with their matching free function, so they are released when an EPrintError is
 * thrown. PrintJob keeps the connection, the destination and the destination info in its TState
 * for the whole job: the constructor creates the job and starts one PDF document, Write streams
 * bytes, Finish closes the document, and Cancel or the destructor cancels a job that has not
 * finished.
 */
#include "platform/print/print_system.h"

#include "platform/core/errors.h"

#include <cups/cups.h>

// After the headers: calls to the functions they declare go through the library
// opened on first use.
#include "platform/print/cups_library.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace korvex {

namespace {

// How long a connection or an answer may take before the server counts as unreachable.
constexpr int kTimeoutMilliseconds = 10000;

// The deleters give each libcups object back to its matching free function when its owner goes out
// of scope, including during an exception.
struct THttpClose {
    void operator()(http_t* http) const {
        if (http)
            httpClose(http);
    }
};
using THttp = std::unique_ptr<http_t, THttpClose>;

// cupsGetNamedDest yields a single destination, so it is freed as an array of one.
struct TDestFree {
    void operator()(cups_dest_t* dest) const {
        if (dest)
            cupsFreeDests(1, dest);
    }
};
using TDest = std::unique_ptr<cups_dest_t, TDestFree>;

struct TDestInfoFree {
    void operator()(cups_dinfo_t* info) const {
        if (info)
            cupsFreeDestInfo(info);
    }
};
using TDestInfo = std::unique_ptr<cups_dinfo_t, TDestInfoFree>;

// Null becomes an empty string, so absent options and messages compare as empty.
std::string Text(const char* s) {
    return s ? std::string(s) : std::string();
}

// Prefers the message libcups recorded; when that is empty, it falls back to the name of the last
// status code.
std::string LastCupsError() {
    std::string text = Text(cupsLastErrorString());
    if (text.empty())
        text = ippErrorString(cupsLastError());
    return text;
}

THttp Connect() {
    const std::string server = PrintSystem::ServerName();
    // Cleared so that a value left over from earlier calls is not taken as the reason for this
    // failure.
    errno = 0;
    // The port and the encryption come from the client configuration; the 1 asks for a blocking
    // connection, limited to kTimeoutMilliseconds.
    http_t* http = httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                kTimeoutMilliseconds, nullptr);
    if (!http) {
        // Saved before any further call can change errno. The reason is libcups' own when it
        // recorded an error status; otherwise errno's text, or libcups' text when errno is 0.
        const int error = errno;
        // libcups records why the connection failed; errno may already be that of a close.
        std::string reason = cupsLastError() > IPP_STATUS_OK_CONFLICTING ? LastCupsError()
                             : error                                     ? std::strerror(error)
                                                                         : LastCupsError();
        // A local socket that is not there says more than what the failed connect left behind.
        std::error_code ignored;
        // A server given as a socket path that does not exist is reported as "no such file",
        // whatever the connect attempt left behind.
        if (!server.empty() && server.front() == '/' && !std::filesystem::exists(server, ignored))
            reason = std::strerror(ENOENT);
        throw EPrintError("Der Druckserver " + server + " ist nicht erreichbar: " + reason);
    }
    // The same limit in seconds (10000 ms gives 10.0) for later reads and writes on the
    // connection.
    httpSetTimeout(http, kTimeoutMilliseconds / 1000.0, nullptr, nullptr);
    return THttp(http);
}

// IPP statuses up to successful-ok-conflicting-attributes count as success, so
// ok-ignored-or-substituted does too.
bool IsError(ipp_status_t status) {
    return status > IPP_STATUS_OK_CONFLICTING;
}

// No destination with a success status means the server answered but knows no such queue, so the
// message says "unbekannter Drucker".
TDest NamedDest(http_t* http, const std::string& name) {
    cups_dest_t* dest = cupsGetNamedDest(http, name.c_str(), nullptr);
    if (!dest) {
        std::string reason = LastCupsError();
        if (cupsLastError() <= IPP_STATUS_OK_CONFLICTING)
            reason = "unbekannter Drucker";
        throw EPrintError("Der Drucker " + name + " ist nicht verfügbar: " + reason);
    }
    return TDest(dest);
}

// Built only from the options in the destination list. A missing printer-is-accepting-jobs counts
// as accepting; printer-state 3, 4 and 5 are IPP's idle, processing and stopped.
TPrintDestination ToDestination(const cups_dest_t& dest) {
    auto option = [&](const char* name) {
        return Text(cupsGetOption(name, dest.num_options, dest.options));
    };
    TPrintDestination d;
    d.Name = Text(dest.name);
    d.IsDefault = dest.is_default != 0;
    d.AcceptingJobs = option("printer-is-accepting-jobs") != "false";
    const std::string state = option("printer-state");
    d.State = state == "3"   ? TPrintDestinationState::pdsIdle
              : state == "4" ? TPrintDestinationState::pdsProcessing
              : state == "5" ? TPrintDestinationState::pdsStopped
                             : TPrintDestinationState::pdsUnknown;
    d.StateMessage = option("printer-state-message");
    const std::string reasons = option("printer-state-reasons");
    // The state reasons stand in for a missing message unless they are just "none".
    if (d.StateMessage.empty() && reasons != "none")
        d.StateMessage = reasons;
    d.Info = option("printer-info");
    d.MakeAndModel = option("printer-make-and-model");
    // printer-type is a bit mask; a missing option parses as 0, which means not remote.
    const long type = std::strtol(option("printer-type").c_str(), nullptr, 10);
    d.Remote = (type & CUPS_PRINTER_REMOTE) != 0;
    return d;
}

// The destination's state as the server has it now, with the operator's message (a stopped
// queue's reason), which the destination list does not carry.
void AddLiveState(http_t* http, const cups_dest_t& dest, TPrintDestination& d) {
    // Without printer-uri-supported, the URI is built from the queue name on localhost at the
    // client's IPP port.
    std::string uri = Text(cupsGetOption("printer-uri-supported", dest.num_options, dest.options));
    if (uri.empty()) {
        char buffer[1024];
        httpAssembleURIf(HTTP_URI_CODING_ALL, buffer, sizeof buffer, "ipp", nullptr, "localhost",
                         ippPort(), "/printers/%s", d.Name.c_str());
        uri = buffer;
    }
    // Asks for just the three attributes read below. cupsDoRequest frees the request itself.
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    static const char* const kAttributes[] = {"printer-state", "printer-state-message",
                                              "printer-is-accepting-jobs"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr,
                  kAttributes);
    ipp_t* response = cupsDoRequest(http, request, "/");
    // Without an answer, the values from the destination list stay.
    if (!response)
        return;
    // Each value replaces the list's value only when the server returned it with the expected tag;
    // an empty message keeps the earlier one.
    if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM)) {
        const int state = ippGetInteger(a, 0);
        d.State = state == IPP_PSTATE_IDLE         ? TPrintDestinationState::pdsIdle
                  : state == IPP_PSTATE_PROCESSING ? TPrintDestinationState::pdsProcessing
                  : state == IPP_PSTATE_STOPPED    ? TPrintDestinationState::pdsStopped
                                                   : TPrintDestinationState::pdsUnknown;
    }
    if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT)) {
        const std::string message = Text(ippGetString(a, 0, nullptr));
        if (!message.empty())
            d.StateMessage = message;
    }
    if (ipp_attribute_t* a =
            ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
        d.AcceptingJobs = ippGetBoolean(a, 0) != 0;
    ippDelete(response);
}

// Every value of an attribute as text; a null attribute gives an empty vector, and a value without
// text gives an empty string through Text.
std::vector<std::string> Strings(ipp_attribute_t* attribute) {
    std::vector<std::string> values;
    if (!attribute)
        return values;
    const int count = ippGetCount(attribute);
    for (int i = 0; i < count; ++i)
        values.push_back(Text(ippGetString(attribute, i, nullptr)));
    return values;
}

// The size and margins are copied in the units of cups_size_t (hundredths of a millimetre); the
// keyword stands in for a missing localized name.
TPrintMedia ToMedia(const cups_size_t& size, const std::string& displayName) {
    TPrintMedia m;
    m.Name = Text(size.media);
    m.DisplayName = displayName.empty() ? m.Name : displayName;
    m.Width = size.width;
    m.Length = size.length;
    m.MarginLeft = size.left;
    m.MarginTop = size.top;
    m.MarginRight = size.right;
    m.MarginBottom = size.bottom;
    return m;
}

} // namespace

// rfind at position 0 is a prefix test, so "two-sided-long-edge" and "two-sided-short-edge" both
// count.
bool TPrinterDescription::Duplex() const {
    return std::any_of(Sides.begin(), Sides.end(),
                       [](const std::string& s) { return s.rfind("two-sided", 0) == 0; });
}

std::string PrintSystem::ServerName() {
    // libcups keeps the server it found first; forgetting it makes a changed environment
    // (CUPS_SERVER, client.conf) count from the next connection on.
    cupsSetServer(nullptr);
    return Text(cupsServer());
}

// The array from cupsGetDests2 is freed as a whole with its count. List entries get no
// AddLiveState, unlike Destination.
std::vector<TPrintDestination> PrintSystem::Destinations() {
    THttp http = Connect();
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(http.get(), &dests);
    std::vector<TPrintDestination> result;
    for (int i = 0; i < count; ++i) {
        // Instances are option sets of a queue, not separate queues, so they are skipped.
        if (dests[i].instance)
            continue; // instances are option sets of a queue, not queues
        result.push_back(ToDestination(dests[i]));
    }
    cupsFreeDests(count, dests);
    return result;
}

// One queue, with the list's values refreshed by a request to the server.
TPrintDestination PrintSystem::Destination(const std::string& name) {
    THttp http = Connect();
    TDest dest = NamedDest(http.get(), name);
    TPrintDestination d = ToDestination(*dest);
    AddLiveState(http.get(), *dest, d);
    return d;
}

// Gathers everything from the destination info; each part that the printer does not report stays
// at TPrinterDescription's default.
TPrinterDescription PrintSystem::Describe(const std::string& name) {
    THttp http = Connect();
    TDest dest = NamedDest(http.get(), name);
    TDestInfo info(cupsCopyDestInfo(http.get(), dest.get()));
    if (!info)
        throw EPrintError("Keine Angaben vom Drucker " + name + ": " + LastCupsError());
    TPrinterDescription d;
    const unsigned flags = CUPS_MEDIA_FLAGS_DEFAULT;
    const int mediaCount = cupsGetDestMediaCount(http.get(), dest.get(), info.get(), flags);
    for (int i = 0; i < mediaCount; ++i) {
        cups_size_t size{};
        if (!cupsGetDestMediaByIndex(http.get(), dest.get(), info.get(), i, flags, &size))
            continue;
        // Sizes without a positive width and length are skipped.
        if (size.width <= 0 || size.length <= 0)
            continue;
        const std::string display =
            Text(cupsLocalizeDestMedia(http.get(), dest.get(), info.get(), flags, &size));
        d.Media.push_back(ToMedia(size, display));
    }
    const std::vector<std::string> defaultMedia =
        Strings(cupsFindDestDefault(http.get(), dest.get(), info.get(), CUPS_MEDIA));
    cups_size_t defaultSize{};
    // The configured default media comes first; otherwise libcups' own choice of default size is
    // used.
    if (!defaultMedia.empty())
        d.DefaultMedia = defaultMedia.front();
    else if (cupsGetDestMediaDefault(http.get(), dest.get(), info.get(), flags, &defaultSize))
        d.DefaultMedia = Text(defaultSize.media);

    for (const std::string& keyword :
         Strings(cupsFindDestSupported(http.get(), dest.get(), info.get(), CUPS_MEDIA_SOURCE))) {
        const std::string display = Text(cupsLocalizeDestValue(http.get(), dest.get(), info.get(),
                                                               CUPS_MEDIA_SOURCE, keyword.c_str()));
        d.Trays.push_back(TPrintTray{keyword, display.empty() ? keyword : display});
    }
    const std::vector<std::string> defaultTray =
        Strings(cupsFindDestDefault(http.get(), dest.get(), info.get(), CUPS_MEDIA_SOURCE));
    if (!defaultTray.empty())
        d.DefaultTray = defaultTray.front();
    d.Sides = Strings(cupsFindDestSupported(http.get(), dest.get(), info.get(), CUPS_SIDES));

    // The default resolution, or else the first supported one.
    ipp_attribute_t* resolution =
        cupsFindDestDefault(http.get(), dest.get(), info.get(), "printer-resolution");
    if (!resolution)
        resolution =
            cupsFindDestSupported(http.get(), dest.get(), info.get(), "printer-resolution");
    if (resolution && ippGetValueTag(resolution) == IPP_TAG_RESOLUTION &&
        ippGetCount(resolution) > 0) {
        ipp_res_t units = IPP_RES_PER_INCH;
        int y = 0;
        const int x = ippGetResolution(resolution, 0, &y, &units);
        // Dots per centimetre become dots per inch: 118 per cm gives 299.72, rounded to 300.
        // Values above 9600 dpi are ignored.
        const double factor = units == IPP_RES_PER_CM ? 2.54 : 1.0;
        // Resolutions beyond this are not printers; they would only blow up the page grid.
        if (x > 0 && y > 0 && x * factor <= 9600 && y * factor <= 9600) {
            d.ResolutionX = int32_t(x * factor + 0.5);
            d.ResolutionY = int32_t(y * factor + 0.5);
        }
    }
    const std::vector<std::string> colorModes =
        Strings(cupsFindDestSupported(http.get(), dest.get(), info.get(), CUPS_PRINT_COLOR_MODE));
    // Color is set only when the printer lists colour modes: true when "color" is among them, so a
    // list of just "monochrome" gives false.
    if (!colorModes.empty())
        d.Color = std::find(colorModes.begin(), colorModes.end(), "color") != colorModes.end();
    return d;
}

// Members are destroyed in reverse order, so Info and Dest are freed before the connection in Http
// is closed. Finished and Cancelled are final states. LastError keeps the first write failure and
// blocks later writes.
struct PrintJob::TState {
    THttp Http;
    TDest Dest;
    TDestInfo Info;
    std::string DestinationName;
    int JobId = 0;
    bool Finished = false;
    bool Cancelled = false;
    std::string LastError;
};

// When the constructor throws, the destructor does not run, but FState is destroyed and frees
// whatever handles were already set.
PrintJob::PrintJob(const std::string& destination, const std::string& title,
                   const TPrintOptions& options)
    : FState(std::make_unique<TState>()) {
    TState& s = *FState;
    s.DestinationName = destination;
    s.Http = Connect();
    s.Dest = NamedDest(s.Http.get(), destination);
    s.Info.reset(cupsCopyDestInfo(s.Http.get(), s.Dest.get()));
    if (!s.Info)
        throw EPrintError("Keine Angaben vom Drucker " + destination + ": " + LastCupsError());
    int optionCount = 0;
    cups_option_t* cupsOptions = nullptr;
    for (const auto& [name, value] : options)
        optionCount = cupsAddOption(name.c_str(), value.c_str(), optionCount, &cupsOptions);
    const ipp_status_t created =
        cupsCreateDestJob(s.Http.get(), s.Dest.get(), s.Info.get(), &s.JobId, title.c_str(),
                          optionCount, cupsOptions);
    // The options are needed only for creating the job, so they are freed whatever the result.
    cupsFreeOptions(optionCount, cupsOptions);
    if (IsError(created) || s.JobId <= 0) {
        s.JobId = std::max(s.JobId, 0);
        throw EPrintError("Der Drucker " + destination +
                          " nimmt den Druckauftrag nicht an: " + LastCupsError());
    }
    // A single PDF document, marked as the job's last one, with no document options.
    const http_status_t started =
        cupsStartDestDocument(s.Http.get(), s.Dest.get(), s.Info.get(), s.JobId, title.c_str(),
                              CUPS_FORMAT_PDF, 0, nullptr, 1);
    if (started != HTTP_STATUS_CONTINUE) {
        // The reason is read first, because Cancel's second connection can overwrite libcups' last
        // error. Cancelling keeps a created job with no document from staying on the server.
        const std::string reason = LastCupsError();
        Cancel();
        throw EPrintError("Der Drucker " + destination + " nimmt das Dokument nicht an: " + reason);
    }
}

PrintJob::~PrintJob() {
    // Has no effect after a successful Finish or an earlier Cancel.
    Cancel();
}

int PrintJob::JobId() const {
    return FState->JobId;
}

const std::string& PrintJob::LastError() const {
    return FState->LastError;
}

bool PrintJob::Write(const void* data, size_t size) {
    TState& s = *FState;
    // Once the job is finished or cancelled, or a write has failed, every later write fails; a
    // zero size succeeds without a call.
    if (s.Finished || s.Cancelled || !s.LastError.empty())
        return false;
    if (size == 0)
        return true;
    const http_status_t status =
        cupsWriteRequestData(s.Http.get(), static_cast<const char*>(data), size);
    if (status != HTTP_STATUS_CONTINUE) {
        // a broken connection says why in errno; an answer of the server in its status
        const int error = httpError(s.Http.get());
        s.LastError = error ? std::strerror(error) : Text(httpStatus(status));
        if (s.LastError.empty())
            s.LastError = LastCupsError();
        return false;
    }
    return true;
}

// Calling it again after it succeeds has no effect. After a write error or a Cancel it skips the
// server, cancels and throws; for example, after Cancel() the reason is "der Auftrag wurde
// abgebrochen".
void PrintJob::Finish() {
    TState& s = *FState;
    if (s.Finished)
        return;
    std::string reason = s.LastError;
    if (reason.empty() && !s.Cancelled) {
        const ipp_status_t status =
            cupsFinishDestDocument(s.Http.get(), s.Dest.get(), s.Info.get());
        if (!IsError(status)) {
            s.Finished = true;
            return;
        }
        reason = LastCupsError();
    }
    if (reason.empty())
        reason = "der Auftrag wurde abgebrochen";
    // Cancel does nothing when the job is already cancelled; otherwise it withdraws the job before
    // the throw.
    Cancel();
    throw EPrintError("Der Druckauftrag " + std::to_string(s.JobId) + " auf " + s.DestinationName +
                      " ist fehlgeschlagen: " + reason);
}

void PrintJob::Cancel() {
    TState& s = *FState;
    if (s.Finished || s.Cancelled)
        return;
    // Set first, so a repeated call and the destructor do nothing. JobId 0 means no job was ever
    // created.
    s.Cancelled = true;
    if (s.JobId <= 0)
        return;
    // The job's own connection may be in the middle of the document; a second one cancels it,
    // then the first is dropped.
    try {
        THttp http = Connect();
        cupsCancelDestJob(http.get(), s.Dest.get(), s.JobId);
    } catch (const EPrintError&) {
        // the server is gone: dropping the connection below leaves it an incomplete document,
        // which it discards
    }
    // Dropping the job's connection ends any document still being sent.
    s.Http.reset();
}

} // namespace korvex
