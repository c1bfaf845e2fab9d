#pragma once

#include "resources/message_table.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

// Message texts.
//
// Every user-visible text of the output layer is a numbered message: message n is the string
// with identifier 43000 + n. The program carries its own (German) table, compiled in from
// messages.de.txt. Language modules loaded by TppResourceManager take precedence over it.
//
// Language module files
// ---------------------
// A language module is a UTF-8 text file named "<base>.<extension>" (for example
// "kxPrint.eng"), looked up in the module folder when one is set, else relative to the current
// directory. Each line is
//
//     <identifier><TAB><text>
//
// where <identifier> is the decimal string identifier (0..65535, so message n is 43000 + n) and
// <text> is the rest of the line, taken verbatim (it may contain further tabs; it cannot contain
// a line break). Lines end in LF or CR LF; a UTF-8 byte order mark at the start is ignored;
// empty lines and lines starting with '#' are skipped. A line that does not follow this form,
// whose text is not valid UTF-8, or whose identifier was listed before, is skipped. Texts are
// cut to 1,024 UTF-16 code units (never inside a surrogate pair). A file that is not a regular
// file, is larger than 4 MiB, or holds no usable line is not a module and is not loaded.

// The string with this identifier: the first non-empty text of the loaded language modules in
// registration order, else the program's own table; "" when no source holds it.
std::string LoadStr(int identifier);

// The program's own texts beyond the numbered messages of the output layer.
inline constexpr int kMsgMergeNoPages = 9001;        // merge: no source has pages
inline constexpr int kMsgMergeIncomplete = 9002;     // merge: <filename> <count> <pagecount>
inline constexpr int kMsgRunNoPages = 9003;          // run log: <filename> had no pages
inline constexpr int kMsgRunCancelled = 9004;        // run log: <filename>, file job cancelled
inline constexpr int kMsgRunPrintCancelled = 9005;   // run log: <filename>, print job cancelled
inline constexpr int kMsgCodabarInnerLetters = 9050; // follows the Codabar start/stop message
inline constexpr int kMsgNoticePage = 9006;          // output notices: "Seite <page>" before ": "
inline constexpr int kMsgPreviewUnavailable = 9007;  // a program without a preview window

// Message messageNo: LoadStr(43000 + messageNo).
std::string ppLoadStr(int messageNo);

// Replaces every placeholder of the fixed list ("<page>", "<pagecount>", "<documentname>", ...),
// one list entry after the other, by "%s".
std::string ppConvertPlaceholders(std::string_view text);

// Looks up message n, converts placeholders and fills the %s in order with params (missing params
// -> empty, surplus ignored; a literal % not followed by s stays).
std::string ppFormatMessage(int messageNo, const std::vector<std::string>& params);

// Registers the resource modules of the output layer ("kxPrint"). Called once at start-up.
void RegisterResourceModules();

// The process-wide language state. Changed from the user-interface thread; lookups may come from
// any thread. Every member takes the internal lock.
class TppResourceManager {
public:
    static TppResourceManager& Instance();

    TppResourceManager(const TppResourceManager&) = delete;
    TppResourceManager& operator=(const TppResourceManager&) = delete;

    // Stores name and extension; when the extension changed, the modules of every registered base
    // name are loaded for it. True when the extension is the default one ("dft") or at least one
    // module is loaded. When false, the previous name, extension and modules stay in effect.
    bool SetLanguage(const std::string& name, const std::string& extension);
    std::string LanguageName() const;
    std::string LanguageExtension() const;

    // Adds the base name unless listed already and loads its module for the current extension.
    void RegisterFileName(const std::string& baseName);
    // Releases the base name's module and removes the name.
    void UnregisterFileName(const std::string& baseName);
    std::vector<std::string> FileNames() const;

    // The folder that holds the module files; stored without a trailing '/'. Takes effect with
    // the next load.
    void SetModulePath(const std::string& folder);
    std::string ModulePath() const;

    int LoadedModuleCount() const;
    bool Loaded() const;

    std::string LoadStr(int identifier) const;

private:
    struct TLoadedModule {
        std::string BaseName;
        TMessageMap Strings;
    };

    TppResourceManager() = default;

    // Loads "<base>.<extension>" from the module folder; false when it is not a usable module.
    bool LoadModule(const std::string& baseName, const std::string& extension,
                    TLoadedModule& module) const;

    mutable std::mutex FLock;
    std::string FLanguageName = "Default";
    std::string FLanguageExtension = "dft";
    std::vector<std::string> FFileNames;
    std::vector<TLoadedModule> FModules; // loaded modules, in registration order
    bool FLoaded = false;
    std::string FModulePath;
};

} // namespace korvex
