/*
 * Builds the name, encoding and descriptor pieces of PDF font objects from face names, Windows
 * character sets, text metrics and raw font data. Face names are compared after upper-casing, so
 * matching ignores ASCII case. A character set passes through EncodingCharset and then
 * DifferencesCodePage to pick one of the static difference tables, which DifferencesLines folds
 * into runs; SimpleFontCodePage uses the same chain with Windows-1252 as the fallback.
 * ToUnicodeCMap and CIDSetBytes both work from the glyph ids a font uses. No state is kept between
 * calls, apart from the random engine that SubsetTag advances.
 */
#include "pdf/fonts/pdf_font_utils.h"

#include "platform/core/text.h"
#include "stream/idents.h"

#include <algorithm>
#include <cctype>

namespace korvex {

namespace {

// One replaced code of a code page and its glyph name. Each table below lists its entries in
// strictly ascending Code order, which DifferencesLines relies on to join neighbouring codes into
// one run.
struct TDifference {
    uint8_t Code;
    const char* Name;
};

// Codes 128-255 where a Windows code page differs from Windows-1252, with the standard glyph
// names of the code page's characters ("afii" names for Cyrillic, Hebrew and Arabic letters).
// Codes the code page leaves undefined keep the base encoding.
const TDifference kCp1250[] = {
    {140, "Sacute"},    {141, "Tcaron"},       {143, "Zacute"},        {156, "sacute"},
    {157, "tcaron"},    {159, "zacute"},       {161, "caron"},         {162, "breve"},
    {163, "Lslash"},    {165, "Aogonek"},      {170, "Scedilla"},      {175, "Zdotaccent"},
    {178, "ogonek"},    {179, "lslash"},       {185, "aogonek"},       {186, "scedilla"},
    {188, "Lcaron"},    {189, "hungarumlaut"}, {190, "lcaron"},        {191, "zdotaccent"},
    {192, "Racute"},    {195, "Abreve"},       {197, "Lacute"},        {198, "Cacute"},
    {200, "Ccaron"},    {202, "Eogonek"},      {204, "Ecaron"},        {207, "Dcaron"},
    {208, "Dcroat"},    {209, "Nacute"},       {210, "Ncaron"},        {213, "Ohungarumlaut"},
    {216, "Rcaron"},    {217, "Uring"},        {219, "Uhungarumlaut"}, {222, "Tcedilla"},
    {224, "racute"},    {227, "abreve"},       {229, "lacute"},        {230, "cacute"},
    {232, "ccaron"},    {234, "eogonek"},      {236, "ecaron"},        {239, "dcaron"},
    {240, "dcroat"},    {241, "nacute"},       {242, "ncaron"},        {245, "ohungarumlaut"},
    {248, "rcaron"},    {249, "uring"},        {251, "uhungarumlaut"}, {254, "tcedilla"},
    {255, "dotaccent"},
};
const TDifference kCp1251[] = {
    {128, "afii10051"}, {129, "afii10052"}, {131, "afii10100"}, {136, "Euro"},
    {138, "afii10058"}, {140, "afii10059"}, {141, "afii10061"}, {142, "afii10060"},
    {143, "afii10145"}, {144, "afii10099"}, {154, "afii10106"}, {156, "afii10107"},
    {157, "afii10109"}, {158, "afii10108"}, {159, "afii10193"}, {161, "afii10062"},
    {162, "afii10110"}, {163, "afii10057"}, {165, "afii10050"}, {168, "afii10023"},
    {170, "afii10053"}, {175, "afii10056"}, {178, "afii10055"}, {179, "afii10103"},
    {180, "afii10098"}, {184, "afii10071"}, {185, "afii61352"}, {186, "afii10101"},
    {188, "afii10105"}, {189, "afii10054"}, {190, "afii10102"}, {191, "afii10104"},
    {192, "afii10017"}, {193, "afii10018"}, {194, "afii10019"}, {195, "afii10020"},
    {196, "afii10021"}, {197, "afii10022"}, {198, "afii10024"}, {199, "afii10025"},
    {200, "afii10026"}, {201, "afii10027"}, {202, "afii10028"}, {203, "afii10029"},
    {204, "afii10030"}, {205, "afii10031"}, {206, "afii10032"}, {207, "afii10033"},
    {208, "afii10034"}, {209, "afii10035"}, {210, "afii10036"}, {211, "afii10037"},
    {212, "afii10038"}, {213, "afii10039"}, {214, "afii10040"}, {215, "afii10041"},
    {216, "afii10042"}, {217, "afii10043"}, {218, "afii10044"}, {219, "afii10045"},
    {220, "afii10046"}, {221, "afii10047"}, {222, "afii10048"}, {223, "afii10049"},
    {224, "afii10065"}, {225, "afii10066"}, {226, "afii10067"}, {227, "afii10068"},
    {228, "afii10069"}, {229, "afii10070"}, {230, "afii10072"}, {231, "afii10073"},
    {232, "afii10074"}, {233, "afii10075"}, {234, "afii10076"}, {235, "afii10077"},
    {236, "afii10078"}, {237, "afii10079"}, {238, "afii10080"}, {239, "afii10081"},
    {240, "afii10082"}, {241, "afii10083"}, {242, "afii10084"}, {243, "afii10085"},
    {244, "afii10086"}, {245, "afii10087"}, {246, "afii10088"}, {247, "afii10089"},
    {248, "afii10090"}, {249, "afii10091"}, {250, "afii10092"}, {251, "afii10093"},
    {252, "afii10094"}, {253, "afii10095"}, {254, "afii10096"}, {255, "afii10097"},
};
const TDifference kCp1253[] = {
    {161, "dieresistonos"},
    {162, "Alphatonos"},
    {175, "afii00208"},
    {180, "tonos"},
    {184, "Epsilontonos"},
    {185, "Etatonos"},
    {186, "Iotatonos"},
    {188, "Omicrontonos"},
    {190, "Upsilontonos"},
    {191, "Omegatonos"},
    {192, "iotadieresistonos"},
    {193, "Alpha"},
    {194, "Beta"},
    {195, "Gamma"},
    {196, "Deltagreek"},
    {197, "Epsilon"},
    {198, "Zeta"},
    {199, "Eta"},
    {200, "Theta"},
    {201, "Iota"},
    {202, "Kappa"},
    {203, "Lambda"},
    {204, "Mu"},
    {205, "Nu"},
    {206, "Xi"},
    {207, "Omicron"},
    {208, "Pi"},
    {209, "Rho"},
    {211, "Sigma"},
    {212, "Tau"},
    {213, "Upsilon"},
    {214, "Phi"},
    {215, "Chi"},
    {216, "Psi"},
    {217, "Omegagreek"},
    {218, "Iotadieresis"},
    {219, "Upsilondieresis"},
    {220, "alphatonos"},
    {221, "epsilontonos"},
    {222, "etatonos"},
    {223, "iotatonos"},
    {224, "upsilondieresistonos"},
    {225, "alpha"},
    {226, "beta"},
    {227, "gamma"},
    {228, "delta"},
    {229, "epsilon"},
    {230, "zeta"},
    {231, "eta"},
    {232, "theta"},
    {233, "iota"},
    {234, "kappa"},
    {235, "lambda"},
    {236, "mugreek"},
    {237, "nu"},
    {238, "xi"},
    {239, "omicron"},
    {240, "pi"},
    {241, "rho"},
    {242, "sigma1"},
    {243, "sigma"},
    {244, "tau"},
    {245, "upsilon"},
    {246, "phi"},
    {247, "chi"},
    {248, "psi"},
    {249, "omega"},
    {250, "iotadieresis"},
    {251, "upsilondieresis"},
    {252, "omicrontonos"},
    {253, "upsilontonos"},
    {254, "omegatonos"},
};
const TDifference kCp1254[] = {
    {208, "Gbreve"}, {221, "Idotaccent"}, {222, "Scedilla"},
    {240, "gbreve"}, {253, "dotlessi"},   {254, "scedilla"},
};
const TDifference kCp1255[] = {
    {164, "afii57636"}, {170, "multiply"},     {186, "divide"},          {192, "afii57799"},
    {193, "afii57801"}, {194, "afii57800"},    {195, "afii57802"},       {196, "afii57793"},
    {197, "afii57794"}, {198, "afii57795"},    {199, "afii57798"},       {200, "afii57797"},
    {201, "afii57806"}, {203, "afii57796"},    {204, "afii57807"},       {205, "afii57839"},
    {206, "afii57645"}, {207, "afii57841"},    {208, "afii57842"},       {209, "afii57804"},
    {210, "afii57803"}, {211, "afii57658"},    {212, "afii57716"},       {213, "afii57717"},
    {214, "afii57718"}, {215, "gereshhebrew"}, {216, "gershayimhebrew"}, {224, "afii57664"},
    {225, "afii57665"}, {226, "afii57666"},    {227, "afii57667"},       {228, "afii57668"},
    {229, "afii57669"}, {230, "afii57670"},    {231, "afii57671"},       {232, "afii57672"},
    {233, "afii57673"}, {234, "afii57674"},    {235, "afii57675"},       {236, "afii57676"},
    {237, "afii57677"}, {238, "afii57678"},    {239, "afii57679"},       {240, "afii57680"},
    {241, "afii57681"}, {242, "afii57682"},    {243, "afii57683"},       {244, "afii57684"},
    {245, "afii57685"}, {246, "afii57686"},    {247, "afii57687"},       {248, "afii57688"},
    {249, "afii57689"}, {250, "afii57690"},    {253, "afii299"},         {254, "afii300"},
};
const TDifference kCp1256[] = {
    {129, "afii57506"}, {138, "afii57511"}, {141, "afii57507"}, {142, "afii57508"},
    {143, "afii57512"}, {144, "afii57509"}, {152, "uni06A9"},   {154, "afii57513"},
    {157, "afii61664"}, {158, "afii301"},   {159, "afii57514"}, {161, "afii57388"},
    {170, "uni06BE"},   {186, "afii57403"}, {191, "afii57407"}, {192, "haaltonearabic"},
    {193, "afii57409"}, {194, "afii57410"}, {195, "afii57411"}, {196, "afii57412"},
    {197, "afii57413"}, {198, "afii57414"}, {199, "afii57415"}, {200, "afii57416"},
    {201, "afii57417"}, {202, "afii57418"}, {203, "afii57419"}, {204, "afii57420"},
    {205, "afii57421"}, {206, "afii57422"}, {207, "afii57423"}, {208, "afii57424"},
    {209, "afii57425"}, {210, "afii57426"}, {211, "afii57427"}, {212, "afii57428"},
    {213, "afii57429"}, {214, "afii57430"}, {216, "afii57431"}, {217, "afii57432"},
    {218, "afii57433"}, {219, "afii57434"}, {220, "afii57440"}, {221, "afii57441"},
    {222, "afii57442"}, {223, "afii57443"}, {225, "afii57444"}, {227, "afii57445"},
    {228, "afii57446"}, {229, "afii57470"}, {230, "afii57448"}, {236, "afii57449"},
    {237, "afii57450"}, {240, "afii57451"}, {241, "afii57452"}, {242, "afii57453"},
    {243, "afii57454"}, {245, "afii57455"}, {246, "afii57456"}, {248, "afii57457"},
    {250, "afii57458"}, {253, "afii299"},   {254, "afii300"},   {255, "afii57519"},
};
const TDifference kCp1257[] = {
    {141, "dieresis"},   {142, "caron"},     {143, "cedilla"},    {157, "macron"},
    {158, "ogonek"},     {168, "Oslash"},    {170, "Rcedilla"},   {175, "AE"},
    {184, "oslash"},     {186, "rcedilla"},  {191, "ae"},         {192, "Aogonek"},
    {193, "Iogonek"},    {194, "Amacron"},   {195, "Cacute"},     {198, "Eogonek"},
    {199, "Emacron"},    {200, "Ccaron"},    {202, "Zacute"},     {203, "Edotaccent"},
    {204, "Gcedilla"},   {205, "Kcedilla"},  {206, "Imacron"},    {207, "Lcedilla"},
    {208, "Scaron"},     {209, "Nacute"},    {210, "Ncedilla"},   {212, "Omacron"},
    {216, "Uogonek"},    {217, "Lslash"},    {218, "Sacute"},     {219, "Umacron"},
    {221, "Zdotaccent"}, {222, "Zcaron"},    {224, "aogonek"},    {225, "iogonek"},
    {226, "amacron"},    {227, "cacute"},    {230, "eogonek"},    {231, "emacron"},
    {232, "ccaron"},     {234, "zacute"},    {235, "edotaccent"}, {236, "gcedilla"},
    {237, "kcedilla"},   {238, "imacron"},   {239, "lcedilla"},   {240, "scaron"},
    {241, "nacute"},     {242, "ncedilla"},  {244, "omacron"},    {248, "uogonek"},
    {249, "lslash"},     {250, "sacute"},    {251, "umacron"},    {253, "zdotaccent"},
    {254, "zcaron"},     {255, "dotaccent"},
};

// Ties a Windows code page number to its difference entries; a span lets tables of different
// lengths share one type.
struct TDifferenceTable {
    int32_t CodePage;
    std::span<const TDifference> Entries;
};

// The only code pages with a Differences array; 1252 is absent because it is the base encoding
// itself, so DifferencesLines yields nothing for it.
const TDifferenceTable kDifferenceTables[] = {
    {1250, kCp1250}, {1251, kCp1251}, {1253, kCp1253}, {1254, kCp1254},
    {1255, kCp1255}, {1256, kCp1256}, {1257, kCp1257},
};

// Casting to unsigned char keeps bytes of 0x80 and above from reaching toupper as negative values.
std::string UpperAscii(std::string_view text) {
    std::string result(text);
    for (char& ch : result)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return result;
}

bool IsLowerAscii(char ch) {
    return ch >= 'a' && ch <= 'z';
}

const char kHexDigits[] = "0123456789ABCDEF";

// Appends the low 16 bits of value as four upper-case hex digits, high nibble first; 0x1F gives
// "001F", and bits above 16 are dropped.
void AppendHex4(std::string& out, uint32_t value) {
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kHexDigits[(value >> shift) & 0xF];
}

// Windows-1252 characters of the bytes 0x80-0x9F.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Reads a big-endian 32-bit value; the caller must have checked that pos + 4 does not pass the end
// of data.
uint32_t ReadU32(std::span<const uint8_t> data, size_t pos) {
    return uint32_t(data[pos]) << 24 | uint32_t(data[pos + 1]) << 16 |
           uint32_t(data[pos + 2]) << 8 | uint32_t(data[pos + 3]);
}

} // namespace

// Strips characters that are not kept in a PDF name, escapes parentheses and adds the style suffix
// for TrueType faces, or maps other faces to a standard base font.
std::string TppPDFFontUtils::ProcessFontName(std::string_view faceName, bool bold, bool italic,
                                             bool trueType) {
    if (trueType) {
        std::string name(faceName);
        // Capitalises only names that contain a space and start with a lower-case letter, so
        // "times new roman" becomes "Times New Roman" while "Arial Black" and "arial" stay as they
        // are.
        if (name.find(' ') != std::string::npos && !name.empty() && IsLowerAscii(name[0])) {
            bool capitalize = true;
            for (char& ch : name) {
                if (capitalize && IsLowerAscii(ch))
                    ch = char(ch - 'a' + 'A');
                // The letter after each space or underscore is raised; the flag is reset on every
                // character, so only the first letter of a word changes.
                capitalize = ch == ' ' || ch == '_';
            }
        }
        std::string result;
        for (char ch : name) {
            // Spaces and brackets are dropped, while parentheses become #28 and #29, the hex
            // escapes of a PDF name. For example, "Arial (Bold)" gives "Arial#28Bold#29".
            if (ch == ' ' || ch == '[' || ch == ']')
                continue;
            if (ch == '(')
                result += "#28";
            else if (ch == ')')
                result += "#29";
            else
                result += ch;
        }
        // Names that arrive fully upper-case are given the usual mixed-case spelling for these two
        // faces only.
        if (result == "TIMESNEWROMAN")
            result = "TimesNewRoman";
        else if (result == "ARIAL")
            result = "Arial";
        if (bold && italic)
            result += ",BoldItalic";
        else if (bold)
            result += ",Bold";
        else if (italic)
            result += ",Italic";
        return result;
    }
    // The checks run in order, so a name containing both COURIER and ARIAL maps to Courier.
    // WINGDINGS returns before the style is applied, and any unmatched face falls back to the
    // Times family.
    const std::string upper = UpperAscii(faceName);
    const char* const* names = nullptr;
    static const char* const kCourier[] = {"Courier", "Courier-Bold", "Courier-Oblique",
                                           "Courier-BoldOblique"};
    static const char* const kHelvetica[] = {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique",
                                             "Helvetica-BoldOblique"};
    static const char* const kTimes[] = {"Times-Roman", "Times-Bold", "Times-Italic",
                                         "Times-BoldItalic"};
    if (upper.find("COURIER") != std::string::npos)
        names = kCourier;
    else if (upper.find("WINGDINGS") != std::string::npos)
        return "ZapfDingbats";
    else if (upper.find("ARIAL") != std::string::npos || upper == "MS SANS SERIF")
        names = kHelvetica;
    else
        names = kTimes;
    // The index is 1 for bold and 2 for italic, added together; bold italic Courier gives index 3,
    // "Courier-BoldOblique".
    return names[(bold ? 1 : 0) + (italic ? 2 : 0)];
}

// An exact, case-insensitive match only; "Courier New" or "Times New Roman" returns false.
bool TppPDFFontUtils::IsStandardFont(std::string_view faceName) {
    const std::string upper = UpperAscii(faceName);
    return upper == "COURIER" || upper == "TIMES" || upper == "MS SANS SERIF";
}

bool TppPDFFontUtils::IsNonTrueTypeFace(std::string_view faceName) {
    static const char* const kFaces[] = {
        "COURIER",  "TIMES",  "MS SANS SERIF", "MS SERIF", "SMALL FONTS", "SYSTEM", "TERMINAL",
        "FIXEDSYS", "MODERN", "ROMAN",         "SCRIPT",   "HELV",        "TMS RMN"};
    // Compares whole names after upper-casing, so "helv" matches but "Helvetica" does not.
    const std::string upper = UpperAscii(faceName);
    return std::find(std::begin(kFaces), std::end(kFaces), upper) != std::end(kFaces);
}

std::string TppPDFFontUtils::TrueTypeEquivalent(std::string_view faceName) {
    struct TEquivalent {
        const char* Face;
        const char* TrueType;
    };
    static const TEquivalent kEquivalents[] = {{"COURIER", "Courier New"},
                                               {"TIMES", "Times New Roman"},
                                               {"MS SANS SERIF", "Microsoft Sans Serif"},
                                               {"MS SERIF", "Times New Roman"},
                                               {"SMALL FONTS", "Arial"},
                                               {"SYSTEM", "Arial"},
                                               {"TERMINAL", "Courier New"},
                                               {"FIXEDSYS", "Courier New"},
                                               {"MODERN", "Arial"},
                                               {"ROMAN", "Times New Roman"},
                                               {"SCRIPT", "Arial"},
                                               {"HELV", "Arial"},
                                               {"TMS RMN", "Times New Roman"}};
    // A linear search over the table; an unmatched face is returned in its original case, not
    // upper-cased.
    const std::string upper = UpperAscii(faceName);
    for (const TEquivalent& equivalent : kEquivalents)
        if (upper == equivalent.Face)
            return equivalent.TrueType;
    return std::string(faceName);
}

// Any charset other than DEFAULT_CHARSET is returned unchanged. DEFAULT_CHARSET is resolved from
// the ANSI code page, so with the default 1252 it becomes ANSI_CHARSET.
uint8_t TppPDFFontUtils::EncodingCharset(uint8_t charset, int32_t ansiCodePage) {
    if (charset != DEFAULT_CHARSET)
        return charset;
    switch (ansiCodePage) {
    // These seven values are exactly the ones DifferencesCodePage maps back, so a code page of
    // 1251 turns into 204 and then back into 1251.
    case 1250:
        return 238;
    case 1251:
        return 204;
    case 1253:
        return 161;
    case 1254:
        return 162;
    case 1255:
        return 177;
    case 1256:
        return 178;
    case 1257:
        return 186;
    default:
        return ANSI_CHARSET;
    }
}

// Returns 0 for every charset without a difference table, including ANSI_CHARSET, which
// DifferencesLines and SimpleFontCodePage treat as "none".
int32_t TppPDFFontUtils::DifferencesCodePage(uint8_t charset) {
    switch (charset) {
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 238:
        return 1250;
    default:
        return 0;
    }
}

int32_t TppPDFFontUtils::SimpleFontCodePage(uint8_t charset) {
    // EncodingCharset runs with its default ANSI code page, so DEFAULT_CHARSET resolves to ANSI
    // and ends at 1252. Charset 204 gives 1251.
    const int32_t codePage = DifferencesCodePage(EncodingCharset(charset));
    return codePage != 0 ? codePage : 1252;
}

// Emits nothing when no table's code page matches, including when DifferencesCodePage returns 0.
std::vector<std::string> TppPDFFontUtils::DifferencesLines(uint8_t charset) {
    const int32_t codePage = DifferencesCodePage(charset);
    std::vector<std::string> lines;
    for (const TDifferenceTable& table : kDifferenceTables) {
        if (table.CodePage != codePage)
            continue;
        lines.push_back("/Differences [");
        // Starting at -1 forces the first entry to open a new line. After that, a code equal to
        // the previous one plus 1 joins the current line. For the 1254 table this gives "208
        // /Gbreve", "221 /Idotaccent /Scedilla", "240 /gbreve" and "253 /dotlessi /scedilla".
        int32_t next = -1;
        for (const TDifference& entry : table.Entries) {
            if (entry.Code != next) {
                lines.push_back(std::to_string(entry.Code));
            }
            lines.back() += std::string(" /") + entry.Name;
            next = entry.Code + 1;
        }
        lines.push_back("]");
    }
    return lines;
}

// Builds the flags as a sum of bits. 1 is added when the kTmpfFixedPitch bit is clear, 2 when bit
// 0x10 of the pitch and family is set, and 8 when bit 0x40 is set. Exactly one of 4 (symbol
// charset) and 32 (any other) is added, and 64 when the font is italic. An italic, non-symbol font
// with bit 0x10 set and kTmpfFixedPitch set gives 2 + 32 + 64 = 98.
int32_t TppPDFFontUtils::DescriptorFlags(const TTextMetric& metric) {
    int32_t flags = 0;
    if ((metric.tmPitchAndFamily & kTmpfFixedPitch) == 0)
        flags += 1;
    if ((metric.tmPitchAndFamily / 16) % 2 == 1)
        flags += 2;
    if (metric.tmCharSet == SYMBOL_CHARSET)
        flags += 4;
    else
        flags += 32;
    if ((metric.tmPitchAndFamily / 64) % 2 == 1)
        flags += 8;
    if (metric.tmItalic != 0)
        flags += 64;
    return flags;
}

std::string TppPDFFontUtils::ToUnicodeCMap(int32_t objectNumber, std::span<const uint16_t> glyphs,
                                           std::u32string_view chars) {
    // Extra glyphs or characters beyond the shorter list are ignored.
    const size_t count = std::min(glyphs.size(), chars.size());
    std::string text;
    // A rough size estimate: a fixed header and trailer plus about one line per mapped glyph.
    text.reserve(300 + count * 22);
    auto line = [&text](std::string_view piece) {
        text += piece;
        text += "\r\n";
    };
    line("/CIDInit /ProcSet findresource begin");
    line("12 dict begin");
    line("begincmap");
    line("/CMapType 2 def");
    line("/CMapName/R" + std::to_string(objectNumber) + " def");
    line("1 begincodespacerange");
    line("<0000><FFFF>");
    line("endcodespacerange");
    // Each glyph gets a range of its own, with equal start and end, so the range count equals the
    // pair count.
    line(std::to_string(count) + " beginbfrange");
    for (size_t i = 0; i < count; ++i) {
        std::string entry = "<";
        AppendHex4(entry, glyphs[i]);
        entry += "><";
        AppendHex4(entry, glyphs[i]);
        entry += "><";
        char32_t ch = chars[i];
        // Characters above the BMP are written as a UTF-16 surrogate pair. For U+1F600, ch -
        // 0x10000 = 0xF600, which gives D800 + 0x3D = D83D and DC00 + 0x200 = DE00, so the entry
        // is <D83DDE00>.
        if (ch >= 0x10000 && ch <= 0x10FFFF) {
            ch -= 0x10000;
            AppendHex4(entry, 0xD800 + (ch >> 10));
            AppendHex4(entry, 0xDC00 + (ch & 0x3FF));
        } else {
            // Values past U+10FFFF are replaced by U+FFFD; all other values fit in four hex
            // digits.
            AppendHex4(entry, ch > 0xFFFF ? 0xFFFD : ch);
        }
        entry += ">";
        line(entry);
    }
    line("endbfrange");
    line("endcmap");
    line("CMapName currentdict /CMap defineresource pop");
    line("end");
    line("end");
    return text;
}

std::vector<uint8_t> TppPDFFontUtils::CIDSetBytes(uint32_t glyphCount,
                                                  std::span<const uint16_t> glyphs,
                                                  bool allGlyphs) {
    // The bit count is capped at 65536 from glyphCount, then raised to cover the highest glyph
    // used. With glyphCount 10 and glyphs {3, 17}, that gives 18 bits in 3 bytes.
    uint32_t bits = std::min<uint32_t>(glyphCount, 0x10000);
    for (uint16_t glyph : glyphs)
        bits = std::max<uint32_t>(bits, uint32_t(glyph) + 1);
    std::vector<uint8_t> bytes((bits + 7) / 8, 0);
    if (allGlyphs) {
        // With allGlyphs, every bit up to the count is set, so 18 bits give the bytes FF FF C0.
        for (uint32_t bit = 0; bit < bits; ++bit)
            bytes[bit / 8] |= uint8_t(0x80 >> (bit % 8));
        return bytes;
    }
    // Glyph 3 sets 0x10 in byte 0 and glyph 17 sets 0x40 in byte 2, because bit 0 is the most
    // significant bit of each byte.
    for (uint16_t glyph : glyphs)
        bytes[glyph / 8] |= uint8_t(0x80 >> (glyph % 8));
    return bytes;
}

std::string TppPDFFontUtils::SubsetTag(std::mt19937& random) {
    // The range 0 to 24 yields letters A to Y. Each call draws six values, advancing the engine,
    // so a fixed seed repeats the same tags.
    std::uniform_int_distribution<int> letter(0, 24);
    std::string tag;
    for (int i = 0; i < 6; ++i)
        tag += char('A' + letter(random));
    return tag;
}

uint32_t TppPDFFontUtils::MaxpGlyphCount(std::span<const uint8_t> data) {
    // Twelve bytes cover the table directory header whose table count is read below.
    if (data.size() < 12)
        return 0;
    size_t offset = 0;
    if (ReadU32(data, 0) == 0x74746366) { // "ttcf": the first face's table directory
        if (data.size() < 16)
            return 0;
        // In a collection, the 32-bit value at byte 12 is the offset of the first face's
        // directory. The check keeps that directory's 12-byte header inside the data.
        offset = ReadU32(data, 12);
        if (offset > data.size() - 12)
            return 0;
    }
    // The table count is the big-endian 16-bit value at directory offset 4; each 16-byte record
    // follows the 12-byte header.
    const uint32_t tableCount = uint32_t(data[offset + 4]) << 8 | data[offset + 5];
    for (uint32_t i = 0; i < tableCount; ++i) {
        const size_t record = offset + 12 + size_t(i) * 16;
        // The comparisons are written as subtractions from the size so that a huge offset cannot
        // overflow the addition.
        if (record > data.size() || data.size() - record < 16)
            return 0;
        if (ReadU32(data, record) != 0x6D617870) // "maxp"
            continue;
        // The table's offset sits at byte 8 of its record, and numGlyphs is the 16-bit value at
        // byte 4 of the table, so 6 bytes must remain.
        const size_t table = ReadU32(data, record + 8);
        if (table > data.size() || data.size() - table < 6)
            return 0;
        return uint32_t(data[table + 4]) << 8 | data[table + 5];
    }
    return 0;
}

std::u32string TppPDFFontUtils::Utf8ToUtf32(std::string_view utf8) {
    std::u32string result;
    // Reserves one code point per input byte.
    result.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        const uint8_t lead = uint8_t(utf8[pos]);
        const size_t start = pos;
        char32_t ch = DecodeUtf8(utf8, pos);
        // A one-byte U+FFFD marks a byte that DecodeUtf8 could not decode, which is then read as
        // Windows-1252: 0x80 to 0x9F go through kCp1252High and higher bytes keep their own value.
        // A correctly encoded U+FFFD spans three bytes and is kept as it is.
        if (ch == 0xFFFD && pos - start == 1) // not UTF-8: the byte is a character of Windows-1252
            ch = lead >= 0x80 && lead < 0xA0 ? kCp1252High[lead - 0x80] : lead;
        result += ch;
    }
    return result;
}

std::string TppPDFFontUtils::Utf32ToUtf8(std::u32string_view text) {
    std::string result;
    for (char32_t ch : text) {
        // Uses the one- to four-byte UTF-8 forms by range; U+20AC, for example, takes the
        // three-byte branch and gives E2 82 AC.
        if (ch < 0x80) {
            result += char(ch);
        } else if (ch < 0x800) {
            result += char(0xC0 | (ch >> 6));
            result += char(0x80 | (ch & 0x3F));
        } else if (ch < 0x10000) {
            result += char(0xE0 | (ch >> 12));
            result += char(0x80 | ((ch >> 6) & 0x3F));
            result += char(0x80 | (ch & 0x3F));
        } else {
            result += char(0xF0 | (ch >> 18));
            result += char(0x80 | ((ch >> 12) & 0x3F));
            result += char(0x80 | ((ch >> 6) & 0x3F));
            result += char(0x80 | (ch & 0x3F));
        }
    }
    return result;
}

std::string TppPDFFontUtils::EscapeLiteral(std::string_view bytes) {
    std::string result = "(";
    for (char ch : bytes) {
        // Only the two parentheses and the backslash get a preceding backslash, so "a(b" gives
        // "(a\(b)"; all other bytes pass through unchanged.
        if (ch == '(' || ch == ')' || ch == '\\')
            result += '\\';
        result += ch;
    }
    result += ')';
    return result;
}

} // namespace korvex
