/*
 * Implements the script functions that work on files: reading a text file as CR LF lines, the
 * packed DOS time of a file, file and folder tests, the temporary folder and saving a string list.
 * LoadTextLines does the reading for TLoadFromFileFunction. It checks the opened descriptor with
 * fstat before reading, so the type and size limits apply to what is actually read, and then picks
 * the decoder from a byte order mark. PackedFileAge serves TFileAgeFunction. Each ExecuteFunction
 * reads its arguments through the param_access helpers and writes its answer into the last slot
 * with SetResult.
 */
#include "script/file_functions.h"

#include "script/param_access.h"
#include "script/script_dialogs.h"
#include "script/script_functions.h"
#include "script/script_objects.h"

#include "platform/core/text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex {

namespace fs = std::filesystem;

namespace {

// Pairs the bytes into 16-bit units: for little endian the first byte of each pair is the low
// byte, and for big endian it is the second. Because units holds size()/2 entries, an odd trailing
// byte is dropped. Example: the bytes 41 00 read as little endian give unit 0x0041.
std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        const auto lo = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 1 : 0)]);
        const auto hi = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 0 : 1)]);
        units[i] = char16_t(lo | (hi << 8));
    }
    return Utf16ToUtf8(units);
}

// Closes the descriptor when it goes.
struct TFileDescriptor {
    // -1 means no descriptor. When open fails it returns -1, which is stored here, so the
    // destructor then does nothing.
    int Fd = -1;
    ~TFileDescriptor() {
        if (Fd >= 0)
            close(Fd);
    }
};

} // namespace

std::string LoadTextLines(const std::string& fileName) {
    // Opened without blocking so that a FIFO cannot make us wait; only regular files are read.
    TFileDescriptor file{open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    // The wrapper exists before this check, so every later throw in this function closes the
    // descriptor.
    if (file.Fd < 0)
        throw EScriptError("Datei " + fileName +
                           " kann nicht gelesen werden: " + std::strerror(errno));
    struct stat info {};
    // fstat on the open descriptor, not stat on the name, so the type and size checked belong to
    // the file that is read even if the name is replaced meanwhile.
    if (fstat(file.Fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw EScriptError("Datei " + fileName + " ist keine gewöhnliche Datei.");
    // The message gives the limit in whole MB: 16 * 1024 * 1024 / (1024 * 1024) = 16.
    if (uint64_t(info.st_size) > kMaxLoadFromFileSize)
        throw EScriptError("Datei " + fileName + " ist zu groß (mehr als " +
                           IntToStr(int64_t(kMaxLoadFromFileSize / (1024 * 1024))) + " MB).");
    std::string bytes;
    char buffer[65536];
    for (;;) {
        // EINTR retries the read; any other error aborts with the system's message for errno.
        const ssize_t got = read(file.Fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw EScriptError("Datei " + fileName +
                               " kann nicht gelesen werden: " + std::strerror(errno));
        }
        if (got == 0)
            break;
        // The file may grow while we read it.
        if (bytes.size() + size_t(got) > kMaxLoadFromFileSize)
            throw EScriptError("Datei " + fileName + " ist zu groß (mehr als " +
                               IntToStr(int64_t(kMaxLoadFromFileSize / (1024 * 1024))) + " MB).");
        bytes.append(buffer, size_t(got));
    }
    std::string text;
    const std::string_view view = bytes;
    // Only one mark is taken. A UTF-8 mark is cut off and the rest kept as it is; the UTF-16 marks
    // choose the byte order; text without a mark is converted from Windows-1252. A text shorter
    // than a mark simply compares unequal, because substr shortens.
    if (view.substr(0, 3) == "\xEF\xBB\xBF")
        text = bytes.substr(3);
    else if (view.substr(0, 2) == "\xFF\xFE")
        text = Utf16BytesToUtf8(view.substr(2), false);
    else if (view.substr(0, 2) == "\xFE\xFF")
        text = Utf16BytesToUtf8(view.substr(2), true);
    else
        text = Cp1252ToUtf8(view);
    std::string result;
    // One sixteenth extra leaves room for LF or CR endings that grow to CR LF.
    result.reserve(text.size() + text.size() / 16);
    size_t start = 0;
    // Each line is copied without its ending and given CR LF. A final line without an ending gets
    // one too, and an empty text gives an empty result. A text that already ends in a break gains
    // no extra empty line; for example "a\nb" gives "a\r\nb\r\n".
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            result.append(text, start).append("\r\n");
            break;
        }
        result.append(text, start, end - start).append("\r\n");
        // CR LF counts as one ending, while a lone CR or LF ends a line on its own. So "a\r\rb"
        // gives "a\r\n\r\nb\r\n", keeping an empty line.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return result;
}

int64_t PackedFileAge(const std::string& fileName) {
    struct stat info {};
    // A folder gives -1, just like a file that cannot be found.
    if (stat(fileName.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return -1;
    std::tm local{};
    if (!localtime_r(&info.st_mtime, &local))
        return -1;
    const int year = local.tm_year + 1900;
    // The year takes 7 bits as year - 1980, so only 0 to 127 (1980 to 2107) fit.
    if (year < 1980 || year > 2107)
        return -1;
    // The bits are: year offset 25..31, month 1..12 21..24, day 16..20, hour 11..15, minute 5..10
    // and seconds/2 0..4. Example: 1980-01-01 00:00:00 gives (1 << 21) | (1 << 16) = 2162688.
    return (int64_t(year - 1980) << 25) | (int64_t(local.tm_mon + 1) << 21) |
           (int64_t(local.tm_mday) << 16) | (int64_t(local.tm_hour) << 11) |
           (int64_t(local.tm_min) << 5) | int64_t(local.tm_sec / 2);
}

void TFileExistsFunction::ExecuteFunction(TraParamList& params) const {
    struct stat info {};
    const std::string name = StringParam(params, 0);
    // An empty name gives false without calling stat. stat follows symbolic links, so a link to a
    // file counts and a link to a folder does not.
    SetResult(params, !name.empty() && stat(name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode));
}

void TFileAgeFunction::ExecuteFunction(TraParamList& params) const {
    SetResult(params, double(PackedFileAge(StringParam(params, 0))));
}

void TForceDirFunction::ExecuteFunction(TraParamList& params) const {
    const std::string folder = StringParam(params, 0);
    if (folder.empty())
        throw EScriptError("Verzeichnis kann nicht erstellt werden: kein Name angegeben.");
    std::error_code error;
    // Errors from create_directories go into error and are not thrown. The result is whether the
    // folder exists afterwards, so a folder that already existed gives true.
    fs::create_directories(fs::path(folder), error);
    SetResult(params, fs::is_directory(fs::path(folder), error));
}

void TTempDirFunction::ExecuteFunction(TraParamList& params) const {
    // The folder for temporary files, as every program on the system finds it.
    const char* variable = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string folder = variable && *variable ? variable : "/tmp";
    // Trailing slashes are removed, then exactly one is added. "/var/tmp//" becomes "/var/tmp/",
    // and "///" shrinks to "/" and stays "/".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder != "/")
        folder += '/';
    SetResult(params, folder);
}

void TLoadFromFileFunction::ExecuteFunction(TraParamList& params) const {
    const std::string name = StringParam(params, 0);
    std::error_code error;
    // A missing name shows a dialog and returns empty text instead of raising. A file that exists
    // but cannot be read still raises through LoadTextLines.
    if (name.empty() || !fs::exists(fs::path(name), error)) {
        ScriptDialogs().ShowError("Datei " + name + " nicht gefunden");
        SetResult(params, std::string());
        return;
    }
    SetResult(params, LoadTextLines(name));
}

void TSaveStringListFunction::ExecuteFunction(TraParamList& params) const {
    // ObjectParam gives nullptr for a missing argument or one of another class, and that is
    // refused below.
    const auto* list = ObjectParam<TScriptStrings>(params, 0);
    const std::string name = StringParam(params, 1);
    if (!list)
        throw EScriptError("SaveToFile: keine Textliste angegeben.");
    // The text starts with a UTF-8 mark and ends every item with CR LF, so LoadTextLines reads
    // items without line breaks back as the same lines.
    std::string text = "\xEF\xBB\xBF";
    for (const std::string& line : list->Items)
        text.append(line).append("\r\n");
    // Written beside the target and renamed into place, so that a failed write never leaves a
    // half-written file or destroys the old one.
    const fs::path target(name);
    // The temporary name adds the process id to the target name. O_EXCL makes open fail rather
    // than reuse an existing file of that name.
    const fs::path temporary = target.string() + ".tmp" + IntToStr(getpid());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        throw EScriptError("Datei " + name +
                           " kann nicht erstellt werden: " + std::strerror(errno));
    size_t written = 0;
    while (written < text.size()) {
        // Short writes continue from where they stopped and EINTR retries. A zero result or any
        // other error leaves written short of the size.
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += size_t(n);
    }
    const bool complete = written == text.size();
    // errno from the write loop is kept before close can change it.
    const int writeError = errno;
    const bool closed = close(fd) == 0;
    if (!complete || !closed || rename(temporary.c_str(), target.c_str()) != 0) {
        const std::string reason = std::strerror(complete ? errno : writeError);
        // The temporary file is removed on any failure, and a failed rename leaves the old target
        // as it was.
        unlink(temporary.c_str());
        throw EScriptError("Datei " + name + " kann nicht geschrieben werden: " + reason);
    }
}

} // namespace korvex
