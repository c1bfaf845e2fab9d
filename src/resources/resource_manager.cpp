/*
 * Keeps the process-wide language state behind one mutex and answers string lookups from it.
 * Module files are read whole by ReadModuleFile and parsed with no identifier offset. They are
 * kept per base name in registration order: SetLanguage rebuilds that list for a new extension,
 * while RegisterFileName and UnregisterFileName add or drop single entries. LoadStr searches the
 * loaded modules first and falls back to the compiled-in table outside the lock.
 */
#include "resources/messages.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex {

namespace {

const std::string kDefaultExtension = "dft";

// Module files come from outside; anything larger is not a language module.
constexpr size_t kMaxModuleFileSize = 4 * 1024 * 1024;

// Reads a whole regular file of at most kMaxModuleFileSize bytes; false otherwise. Opens
// without blocking so that a FIFO or device under the module's name cannot stall the caller.
bool ReadModuleFile(const std::string& fileName, std::string& data) {
    const int handle = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (handle < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(handle, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              uint64_t(st.st_size) <= kMaxModuleFileSize;
    if (ok) {
        // One byte more than fstat reported shows a file that grew while being read.
        const size_t expected = size_t(st.st_size);
        // Asking for expected + 1 bytes lets a file that grew after fstat show itself: done then
        // exceeds expected and the read fails.
        data.assign(expected + 1, '\0');
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::read(handle, data.data() + done, data.size() - done);
            // An interrupted read is retried; end of file (0) or any other error ends the loop
            // with what was read so far.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        data.resize(done);
        ok = done <= expected;
    }
    ::close(handle);
    return ok;
}

} // namespace

TppResourceManager& TppResourceManager::Instance() {
    static TppResourceManager instance;
    return instance;
}

bool TppResourceManager::LoadModule(const std::string& baseName, const std::string& extension,
                                    TLoadedModule& module) const {
    // An empty module path leaves a bare "<base>.<ext>", resolved against the current directory; a
    // path of "/" already ends in the separator and gets no second one.
    std::string fileName = FModulePath;
    if (!fileName.empty() && fileName.back() != '/')
        fileName += '/';
    fileName += baseName + "." + extension;
    std::string data;
    if (!ReadModuleFile(fileName, data))
        return false;
    // Offset 0: module lines carry complete string identifiers such as 43005, not message numbers.
    TMessageParseResult parsed = ParseMessageLines(data, 0);
    if (parsed.Entries.empty())
        return false;
    module.BaseName = baseName;
    module.Strings = std::move(parsed.Entries);
    return true;
}

bool TppResourceManager::SetLanguage(const std::string& name, const std::string& extension) {
    std::lock_guard lock(FLock);
    // A new extension needs its own modules; the current state changes only on success.
    if (!FLoaded || extension != FLanguageExtension) {
        // Load into a fresh list first: a language that fails leaves the current one in place.
        std::vector<TLoadedModule> modules;
        // Files are read with the lock held, so lookups from other threads wait until loading
        // ends.
        for (const std::string& baseName : FFileNames) {
            TLoadedModule module;
            if (LoadModule(baseName, extension, module))
                modules.push_back(std::move(module));
        }
        // Example: switching from "eng" to "fra" with no readable .fra file returns false here,
        // before FModules, name or extension change; the default extension succeeds with an empty
        // list, and lookups then use the own table.
        if (extension != kDefaultExtension && modules.empty())
            return false;
        FModules = std::move(modules);
        FLoaded = true;
    } else if (extension != kDefaultExtension && FModules.empty()) {
        return false;
    }
    FLanguageName = name;
    FLanguageExtension = extension;
    return true;
}

std::string TppResourceManager::LanguageName() const {
    std::lock_guard lock(FLock);
    return FLanguageName;
}

std::string TppResourceManager::LanguageExtension() const {
    std::lock_guard lock(FLock);
    return FLanguageExtension;
}

void TppResourceManager::RegisterFileName(const std::string& baseName) {
    std::lock_guard lock(FLock);
    for (const std::string& listed : FFileNames) {
        if (listed == baseName)
            return;
    }
    FFileNames.push_back(baseName);
    TLoadedModule module;
    // A name listed before returned above without reloading; a new one is loaded for the current
    // extension, even before any SetLanguage.
    if (LoadModule(baseName, FLanguageExtension, module))
        FModules.push_back(std::move(module));
}

void TppResourceManager::UnregisterFileName(const std::string& baseName) {
    std::lock_guard lock(FLock);
    std::erase_if(FModules, [&](const TLoadedModule& m) { return m.BaseName == baseName; });
    std::erase(FFileNames, baseName);
}

std::vector<std::string> TppResourceManager::FileNames() const {
    std::lock_guard lock(FLock);
    return FFileNames;
}

void TppResourceManager::SetModulePath(const std::string& folder) {
    std::string path = folder;
    // Trailing slashes are trimmed before taking the lock, but a lone "/" is kept so the root
    // stays a folder.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::lock_guard lock(FLock);
    FModulePath = std::move(path);
}

std::string TppResourceManager::ModulePath() const {
    std::lock_guard lock(FLock);
    return FModulePath;
}

int TppResourceManager::LoadedModuleCount() const {
    std::lock_guard lock(FLock);
    return int(FModules.size());
}

bool TppResourceManager::Loaded() const {
    std::lock_guard lock(FLock);
    return FLoaded;
}

std::string TppResourceManager::LoadStr(int identifier) const {
    {
        std::lock_guard lock(FLock);
        for (const TLoadedModule& module : FModules) {
            const auto found = module.Strings.find(identifier);
            // An empty text in a module is not a hit: the search goes on with the next module and
            // then the own table.
            if (found != module.Strings.end() && !found->second.empty())
                return found->second;
        }
    }
    // The own table is read after the lock is released; it is built once and not changed
    // afterwards.
    const TMessageMap& own = OwnMessageTable();
    const auto found = own.find(identifier);
    return found == own.end() ? std::string() : found->second;
}

} // namespace korvex
