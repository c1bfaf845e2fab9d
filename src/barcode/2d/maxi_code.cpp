#include "barcode/2d/maxi_code.h"
#include "platform/core/units.h"

#include "barcode/2d/barcode_2d_encoder.h"
#include "barcode/2d/reed_solomon.h"
#include "platform/canvas/canvas.h"
#include "stream/idents.h"

#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace korvex {

namespace {

// Code set values that are functions rather than characters.
enum : int16_t {
    kEci = -2,
    kNs = -3,
    kPad = -4,
    kShiftA = -5,
    kShiftB = -6,
    kShiftC = -7,
    kShiftD = -8,
    kShiftE = -9,
    kLatchA = -10,
    kLatchB = -11,
    kLock = -12,
    kTwoShiftA = -13,
    kThreeShiftA = -14,
};

enum TCodeSet : int32_t { csA, csB, csC, csD, csE, csCount };

using TSetTable = std::array<int16_t, 64>;

// A code set: value 0 is `first`, values 1 to 26 run up from `run`, values 27 to 63 are `tail`.
constexpr TSetTable MakeSet(int16_t first, int16_t run, const std::array<int16_t, 37>& tail) {
    TSetTable t{};
    t[0] = first;
    for (int16_t i = 1; i <= 26; ++i)
        t[size_t(i)] = int16_t(run + i - 1);
    for (size_t i = 0; i < tail.size(); ++i)
        t[27 + i] = tail[i];
    return t;
}

constexpr TSetTable kSetA = MakeSet(
    13, 'A', {kEci, 28,  29,  30,  kNs, ' ', kPad,    '"',     '#',     '$',     '%',    '&', '\'',
              '(',  ')', '*', '+', ',', '-', '.',     '/',     '0',     '1',     '2',    '3', '4',
              '5',  '6', '7', '8', '9', ':', kShiftB, kShiftC, kShiftD, kShiftE, kLatchB});
constexpr TSetTable kSetB =
    MakeSet('`', 'a',
            {kEci,         28,   29,      30,      kNs,     '{',     kPad,   '}', '~',  127,
             ';',          '<',  '=',     '>',     '?',     '[',     '\\',   ']', '^',  '_',
             ' ',          ',',  '.',     '/',     ':',     '@',     '!',    '|', kPad, kTwoShiftA,
             kThreeShiftA, kPad, kShiftA, kShiftC, kShiftD, kShiftE, kLatchA});
constexpr TSetTable kSetC =
    MakeSet(0xC0, 0xC1, {kEci, 28,      29,   30,    kNs,     0xDB,    0xDC,   0xDD, 0xDE, 0xDF,
                         0xAA, 0xAC,    0xB1, 0xB2,  0xB3,    0xB5,    0xB9,   0xBA, 0xBC, 0xBD,
                         0xBE, 0x80,    0x81, 0x82,  0x83,    0x84,    0x85,   0x86, 0x87, 0x88,
                         0x89, kLatchA, ' ',  kLock, kShiftD, kShiftE, kLatchB});
constexpr TSetTable kSetD =
    MakeSet(0xE0, 0xE1, {kEci, 28,      29,   30,      kNs,   0xFB,    0xFC,   0xFD, 0xFE, 0xFF,
                         0xA1, 0xA8,    0xAB, 0xAF,    0xB0,  0xB4,    0xB7,   0xB8, 0xBB, 0xBF,
                         0x8A, 0x8B,    0x8C, 0x8D,    0x8E,  0x8F,    0x90,   0x91, 0x92, 0x93,
                         0x94, kLatchA, ' ',  kShiftC, kLock, kShiftE, kLatchB});
constexpr TSetTable kSetE = MakeSet(
    0, 1, {kEci, kPad, kPad, 27,   kNs,  28,      29,   30,      31,      0x9F,  0xA0,   0xA2, 0xA3,
           0xA4, 0xA5, 0xA6, 0xA7, 0xA9, 0xAD,    0xAE, 0xB6,    0x95,    0x96,  0x97,   0x98, 0x99,
           0x9A, 0x9B, 0x9C, 0x9D, 0x9E, kLatchA, ' ',  kShiftC, kShiftD, kLock, kLatchB});

constexpr std::array<TSetTable, csCount> kSets = {kSetA, kSetB, kSetC, kSetD, kSetE};

// For each byte its value in each code set, -1 where the set lacks it.
struct TByteValues {
    std::array<std::array<int8_t, csCount>, 256> Value{};
    constexpr TByteValues() {
        for (auto& v : Value)
            v.fill(-1);
        for (int32_t set = 0; set < csCount; ++set)
            for (int32_t code = 0; code < 64; ++code) {
                const int16_t ch = kSets[size_t(set)][size_t(code)];
                if (ch >= 0 && Value[size_t(ch)][size_t(set)] < 0)
                    Value[size_t(ch)][size_t(set)] = int8_t(code);
            }
    }
};

constexpr TByteValues kByteValues{};

int32_t ValueIn(uint8_t ch, int32_t set) {
    return kByteValues.Value[ch][size_t(set)];
}

// The value of a function character in a set; every function the encoder emits exists there.
int32_t FunctionIn(int16_t function, int32_t set) {
    const TSetTable& t = kSets[size_t(set)];
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i] == function)
            return int32_t(i);
    throw E2DBarcodeError("Invalid Codeword");
}

int32_t FirstSetOf(uint8_t ch) {
    for (int32_t set = 0; set < csCount; ++set)
        if (ValueIn(ch, set) >= 0)
            return set;
    return csA; // every byte is in some set
}

constexpr int16_t kShiftTo[csCount] = {kShiftA, kShiftB, kShiftC, kShiftD, kShiftE};

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// Turns the data into code set values: greedy, staying in the current set while it holds the
// characters, shifting for single characters and latching (or locking) for runs.
// `closingLatch` tells whether the last value is a latch back to set A that only padding needs.
std::vector<uint8_t> EncodeText(std::string_view text, bool& closingLatch) {
    std::vector<uint8_t> out;
    const size_t n = text.size();
    auto at = [&](size_t i) { return uint8_t(text[i]); };
    int32_t current = csA;
    size_t i = 0;
    while (i < n) {
        // Nine digits in a row go as a numeric shift and a 30-bit number.
        if (i + 9 <= n) {
            bool digits = true;
            for (size_t k = i; k < i + 9 && digits; ++k)
                digits = IsDigit(at(k));
            if (digits) {
                uint32_t number = 0;
                for (size_t k = i; k < i + 9; ++k)
                    number = number * 10 + uint32_t(at(k) - '0');
                out.push_back(uint8_t(FunctionIn(kNs, current)));
                for (int32_t shift = 24; shift >= 0; shift -= 6)
                    out.push_back(uint8_t((number >> shift) & 0x3F));
                i += 9;
                continue;
            }
        }
        const uint8_t c = at(i);
        // In set B a character that set A also has (space, some punctuation) joins a run of
        // set A that follows it directly.
        const bool joinsA = current == csB && ValueIn(c, csA) >= 0 && i + 1 < n &&
                            ValueIn(at(i + 1), csB) < 0 && ValueIn(at(i + 1), csA) >= 0;
        if (ValueIn(c, current) >= 0 && !joinsA) {
            out.push_back(uint8_t(ValueIn(c, current)));
            ++i;
            continue;
        }
        const int32_t target = joinsA ? csA : FirstSetOf(c);
        // Length of the run of characters from here that need the target set.
        auto runLength = [&](size_t limit) {
            size_t run = 0;
            while (i + run < n && run < limit && ValueIn(at(i + run), target) >= 0 &&
                   (ValueIn(at(i + run), current) < 0 || (current == csB && target == csA)))
                ++run;
            return run;
        };
        if (current == csB && target == csA) {
            // Up to three characters of set A are shifted; a longer run, or one that ends the
            // data, latches.
            const size_t run = runLength(4);
            if (run >= 4 || i + run == n) {
                out.push_back(uint8_t(FunctionIn(kLatchA, current)));
                current = csA;
                continue;
            }
            out.push_back(uint8_t(
                FunctionIn(run == 1 ? kShiftA : (run == 2 ? kTwoShiftA : kThreeShiftA), current)));
            for (size_t k = 0; k < run; ++k)
                out.push_back(uint8_t(ValueIn(at(i + k), csA)));
            i += run;
            continue;
        }
        if (target == csA || target == csB) {
            // A single character of set B before more of set A is shifted; a run, or one at
            // the end of the data, latches (sets C to E always latch back).
            // Characters of both sets in between decide nothing.
            size_t next = i + 1;
            while (next < n && ValueIn(at(next), csA) >= 0 && ValueIn(at(next), csB) >= 0)
                ++next;
            const bool single = next < n && ValueIn(at(next), csB) < 0;
            if (current >= csC || !single) {
                out.push_back(uint8_t(FunctionIn(target == csA ? kLatchA : kLatchB, current)));
                current = target;
                continue;
            }
            out.push_back(uint8_t(FunctionIn(kShiftB, current)));
            out.push_back(uint8_t(ValueIn(c, csB)));
            ++i;
            continue;
        }
        // Sets C to E: a shift for each of up to three characters, shift and lock for a longer
        // run.
        out.push_back(uint8_t(FunctionIn(kShiftTo[target], current)));
        if (runLength(4) >= 4) {
            out.push_back(uint8_t(FunctionIn(kLock, target)));
            current = target;
            continue;
        }
        out.push_back(uint8_t(ValueIn(c, target)));
        ++i;
    }
    // Padding is a character of sets A and B: a locked set C to E returns to set A first.
    closingLatch = current >= csC;
    if (closingLatch)
        out.push_back(uint8_t(FunctionIn(kLatchA, current)));
    return out;
}

constexpr std::string_view kInvalidPostalCode = "Invalid Postal Code";

// The 60 bits of the structured carrier message, spread over the ten primary codewords.
void StructuredCarrier(const TMaxiCodeOptions& options, std::span<uint8_t, 10> primary) {
    const int32_t country = options.CarrierCountryCode;
    const int32_t service = options.CarrierServiceClass;
    if (country < 0 || country > 999)
        throw E2DBarcodeError("Invalid Country Code");
    if (service < 0 || service > 999)
        throw E2DBarcodeError("Invalid Service Class");
    uint32_t postal = 0;
    uint32_t postalLength = 0;
    std::array<uint32_t, 6> alpha{};
    const std::string& code = options.CarrierPostalCode;
    if (options.Mode == 2) {
        if (code.empty() || code.size() > 9)
            throw E2DBarcodeError(std::string(kInvalidPostalCode));
        for (char ch : code) {
            if (!IsDigit(uint8_t(ch)))
                throw E2DBarcodeError(std::string(kInvalidPostalCode));
            postal = postal * 10 + uint32_t(ch - '0');
        }
        postalLength = uint32_t(code.size());
    } else {
        if (code.empty())
            throw E2DBarcodeError(std::string(kInvalidPostalCode));
        for (size_t k = 0; k < alpha.size(); ++k) {
            uint8_t ch = k < code.size() ? uint8_t(code[k]) : uint8_t(' ');
            if (ch >= 'a' && ch <= 'z')
                ch = uint8_t(ch - 'a' + 'A');
            const int32_t value = ValueIn(ch, csA);
            if (value < 0)
                throw E2DBarcodeError(std::string(kInvalidPostalCode));
            alpha[k] = uint32_t(value);
        }
    }
    const uint32_t mode = uint32_t(options.Mode);
    const uint32_t c = uint32_t(country), s = uint32_t(service);
    if (options.Mode == 2) {
        primary[0] = uint8_t(((postal & 0x03) << 4) | mode);
        primary[1] = uint8_t((postal >> 2) & 0x3F);
        primary[2] = uint8_t((postal >> 8) & 0x3F);
        primary[3] = uint8_t((postal >> 14) & 0x3F);
        primary[4] = uint8_t((postal >> 20) & 0x3F);
        primary[5] = uint8_t(((postal >> 26) & 0x0F) | ((postalLength & 0x03) << 4));
        primary[6] = uint8_t(((postalLength >> 2) & 0x0F) | ((c & 0x03) << 4));
    } else {
        primary[0] = uint8_t(((alpha[5] & 0x03) << 4) | mode);
        primary[1] = uint8_t(((alpha[4] & 0x03) << 4) | (alpha[5] >> 2));
        primary[2] = uint8_t(((alpha[3] & 0x03) << 4) | (alpha[4] >> 2));
        primary[3] = uint8_t(((alpha[2] & 0x03) << 4) | (alpha[3] >> 2));
        primary[4] = uint8_t(((alpha[1] & 0x03) << 4) | (alpha[2] >> 2));
        primary[5] = uint8_t(((alpha[0] & 0x03) << 4) | (alpha[1] >> 2));
        primary[6] = uint8_t((alpha[0] >> 2) | ((c & 0x03) << 4));
    }
    primary[7] = uint8_t((c >> 2) & 0x3F);
    primary[8] = uint8_t(((c >> 8) & 0x03) | ((s & 0x0F) << 2));
    primary[9] = uint8_t((s >> 4) & 0x3F);
}

// The standard's module placement map: for each grid position (row, column) the bit it carries,
// numbered codeword * 6 + bit with bit 0 the most significant; -1 a module that is always light
// (the odd rows' last position and the finder area), -2 one that is always dark. The orientation
// modules around the finder are among the fixed ones.
// clang-format off
constexpr int16_t kModuleMap[kMaxiCodeRows][kMaxiCodeColumns] = {
    { 121,  120,  127,  126,  133,  132,  139,  138,  145,  144,  151,  150,  157,  156,  163,
      162,  169,  168,  175,  174,  181,  180,  187,  186,  193,  192,  199,  198,   -2,   -2},
    { 123,  122,  129,  128,  135,  134,  141,  140,  147,  146,  153,  152,  159,  158,  165,
      164,  171,  170,  177,  176,  183,  182,  189,  188,  195,  194,  201,  200,  816,   -1},
    { 125,  124,  131,  130,  137,  136,  143,  142,  149,  148,  155,  154,  161,  160,  167,
      166,  173,  172,  179,  178,  185,  184,  191,  190,  197,  196,  203,  202,  818,  817},
    { 283,  282,  277,  276,  271,  270,  265,  264,  259,  258,  253,  252,  247,  246,  241,
      240,  235,  234,  229,  228,  223,  222,  217,  216,  211,  210,  205,  204,  819,   -1},
    { 285,  284,  279,  278,  273,  272,  267,  266,  261,  260,  255,  254,  249,  248,  243,
      242,  237,  236,  231,  230,  225,  224,  219,  218,  213,  212,  207,  206,  821,  820},
    { 287,  286,  281,  280,  275,  274,  269,  268,  263,  262,  257,  256,  251,  250,  245,
      244,  239,  238,  233,  232,  227,  226,  221,  220,  215,  214,  209,  208,  822,   -1},
    { 289,  288,  295,  294,  301,  300,  307,  306,  313,  312,  319,  318,  325,  324,  331,
      330,  337,  336,  343,  342,  349,  348,  355,  354,  361,  360,  367,  366,  824,  823},
    { 291,  290,  297,  296,  303,  302,  309,  308,  315,  314,  321,  320,  327,  326,  333,
      332,  339,  338,  345,  344,  351,  350,  357,  356,  363,  362,  369,  368,  825,   -1},
    { 293,  292,  299,  298,  305,  304,  311,  310,  317,  316,  323,  322,  329,  328,  335,
      334,  341,  340,  347,  346,  353,  352,  359,  358,  365,  364,  371,  370,  827,  826},
    { 409,  408,  403,  402,  397,  396,  391,  390,   79,   78,   -2,   -2,   13,   12,   37,
       36,   -1,   -1,   44,   43,  109,  108,  385,  384,  379,  378,  373,  372,  828,   -1},
    { 411,  410,  405,  404,  399,  398,  393,  392,   81,   80,   40,   -2,   15,   14,   39,
       38,    3,   -1,    2,   45,  111,  110,  387,  386,  381,  380,  375,  374,  830,  829},
    { 413,  412,  407,  406,  401,  400,  395,  394,   83,   82,   41,   -1,   -1,   -1,   -1,
       -1,    5,    4,   47,   46,  113,  112,  389,  388,  383,  382,  377,  376,  831,   -1},
    { 415,  414,  421,  420,  427,  426,  103,  102,   55,   54,   16,   -1,   -1,   -1,   -1,
       -1,   -1,   -1,   20,   19,   85,   84,  433,  432,  439,  438,  445,  444,  833,  832},
    { 417,  416,  423,  422,  429,  428,  105,  104,   57,   56,   -1,   -1,   -1,   -1,   -1,
       -1,   -1,   -1,   22,   21,   87,   86,  435,  434,  441,  440,  447,  446,  834,   -1},
    { 419,  418,  425,  424,  431,  430,  107,  106,   59,   58,   -1,   -1,   -1,   -1,   -1,
       -1,   -1,   -1,   -1,   23,   89,   88,  437,  436,  443,  442,  449,  448,  836,  835},
    { 481,  480,  475,  474,  469,  468,   48,   -2,   30,   -1,   -1,   -1,   -1,   -1,   -1,
       -1,   -1,   -1,   -1,    0,   53,   52,  463,  462,  457,  456,  451,  450,  837,   -1},
    { 483,  482,  477,  476,  471,  470,   49,   -1,   -2,   -1,   -1,   -1,   -1,   -1,   -1,
       -1,   -1,   -1,   -1,   -1,   -2,   -1,  465,  464,  459,  458,  453,  452,  839,  838},
    { 485,  484,  479,  478,  473,  472,   51,   50,   31,   -1,   -1,   -1,   -1,   -1,   -1,
       -1,   -1,   -1,   -1,    1,   -2,   42,  467,  466,  461,  460,  455,  454,  840,   -1},
    { 487,  486,  493,  492,  499,  498,   97,   96,   61,   60,   -1,   -1,   -1,   -1,   -1,
       -1,   -1,   -1,   -1,   26,   91,   90,  505,  504,  511,  510,  517,  516,  842,  841},
    { 489,  488,  495,  494,  501,  500,   99,   98,   63,   62,   -1,   -1,   -1,   -1,   -1,
       -1,   -1,   -1,   28,   27,   93,   92,  507,  506,  513,  512,  519,  518,  843,   -1},
    { 491,  490,  497,  496,  503,  502,  101,  100,   65,   64,   17,   -1,   -1,   -1,   -1,
       -1,   -1,   -1,   18,   29,   95,   94,  509,  508,  515,  514,  521,  520,  845,  844},
    { 559,  558,  553,  552,  547,  546,  541,  540,   73,   72,   32,   -1,   -1,   -1,   -1,
       -1,   -1,   10,   67,   66,  115,  114,  535,  534,  529,  528,  523,  522,  846,   -1},
    { 561,  560,  555,  554,  549,  548,  543,  542,   75,   74,   -2,   -1,    7,    6,   35,
       34,   11,   -2,   69,   68,  117,  116,  537,  536,  531,  530,  525,  524,  848,  847},
    { 563,  562,  557,  556,  551,  550,  545,  544,   77,   76,   -2,   33,    9,    8,   25,
       24,   -1,   -2,   71,   70,  119,  118,  539,  538,  533,  532,  527,  526,  849,   -1},
    { 565,  564,  571,  570,  577,  576,  583,  582,  589,  588,  595,  594,  601,  600,  607,
      606,  613,  612,  619,  618,  625,  624,  631,  630,  637,  636,  643,  642,  851,  850},
    { 567,  566,  573,  572,  579,  578,  585,  584,  591,  590,  597,  596,  603,  602,  609,
      608,  615,  614,  621,  620,  627,  626,  633,  632,  639,  638,  645,  644,  852,   -1},
    { 569,  568,  575,  574,  581,  580,  587,  586,  593,  592,  599,  598,  605,  604,  611,
      610,  617,  616,  623,  622,  629,  628,  635,  634,  641,  640,  647,  646,  854,  853},
    { 727,  726,  721,  720,  715,  714,  709,  708,  703,  702,  697,  696,  691,  690,  685,
      684,  679,  678,  673,  672,  667,  666,  661,  660,  655,  654,  649,  648,  855,   -1},
    { 729,  728,  723,  722,  717,  716,  711,  710,  705,  704,  699,  698,  693,  692,  687,
      686,  681,  680,  675,  674,  669,  668,  663,  662,  657,  656,  651,  650,  857,  856},
    { 731,  730,  725,  724,  719,  718,  713,  712,  707,  706,  701,  700,  695,  694,  689,
      688,  683,  682,  677,  676,  671,  670,  665,  664,  659,  658,  653,  652,  858,   -1},
    { 733,  732,  739,  738,  745,  744,  751,  750,  757,  756,  763,  762,  769,  768,  775,
      774,  781,  780,  787,  786,  793,  792,  799,  798,  805,  804,  811,  810,  860,  859},
    { 735,  734,  741,  740,  747,  746,  753,  752,  759,  758,  765,  764,  771,  770,  777,
      776,  783,  782,  789,  788,  795,  794,  801,  800,  807,  806,  813,  812,  861,   -1},
    { 737,  736,  743,  742,  749,  748,  755,  754,  761,  760,  767,  766,  773,  772,  779,
      778,  785,  784,  791,  790,  797,  796,  803,  802,  809,  808,  815,  814,  863,  862},
};
// clang-format on

const TGaloisField& Field() {
    static const TGaloisField field(6, 0x43);
    return field;
}

} // namespace

std::array<uint8_t, kMaxiCodeCodewords> MaxiCodeCodewords(std::string_view data,
                                                          const TMaxiCodeOptions& options) {
    const int32_t mode = options.Mode;
    if (mode < 2 || mode > 6)
        throw E2DBarcodeError("Invalid Mode " + std::to_string(mode));
    const bool carrier = mode == 2 || mode == 3;
    const size_t secondaryData = mode == 5 ? 68 : 84;
    const size_t capacity = carrier ? secondaryData : 9 + secondaryData;

    // Nine digits take six values, everything else at least one: longer data cannot fit.
    if (data.size() > capacity * 9 / 6 + 9)
        throw E2DBarcodeError("Code too large for barcode");
    bool closingLatch = false;
    std::vector<uint8_t> values = EncodeText(data, closingLatch);
    if (closingLatch && values.size() == capacity + 1)
        values.pop_back(); // no padding follows
    if (values.size() > capacity)
        throw E2DBarcodeError("Code too large for barcode");
    values.resize(capacity, 33); // PAD in sets A and B

    std::array<uint8_t, kMaxiCodeCodewords> symbol{};
    std::array<uint8_t, 10> primary{};
    if (carrier) {
        StructuredCarrier(options, primary);
    } else {
        primary[0] = uint8_t(mode);
        for (size_t k = 0; k < 9; ++k)
            primary[k + 1] = values[k];
    }
    const TGaloisField& field = Field();
    std::vector<uint32_t> words(primary.begin(), primary.end());
    const std::vector<uint32_t> primaryCheck = field.CheckWords(words, 10, 1);
    for (size_t k = 0; k < 10; ++k) {
        symbol[k] = primary[k];
        symbol[10 + k] = uint8_t(primaryCheck[k]);
    }

    // The secondary message: odd and even positions each get their own check words, placed
    // alternately after the data.
    const size_t first = carrier ? 0 : 9;
    const size_t checkCount = mode == 5 ? 28 : 20;
    std::array<std::vector<uint32_t>, 2> halves;
    for (size_t k = 0; k < secondaryData; ++k) {
        symbol[20 + k] = values[first + k];
        halves[k % 2].push_back(values[first + k]);
    }
    for (size_t h = 0; h < 2; ++h) {
        const std::vector<uint32_t> check = field.CheckWords(halves[h], int32_t(checkCount), 1);
        for (size_t k = 0; k < checkCount; ++k)
            symbol[20 + secondaryData + 2 * k + h] = uint8_t(check[k]);
    }
    return symbol;
}

} // namespace korvex

namespace korvex {

TModuleMatrix EncodeMaxiCode(std::string_view data, const TMaxiCodeOptions& options) {
    const std::array<uint8_t, kMaxiCodeCodewords> codewords = MaxiCodeCodewords(data, options);
    TModuleMatrix matrix(kMaxiCodeColumns, kMaxiCodeRows);
    for (int32_t y = 0; y < kMaxiCodeRows; ++y)
        for (int32_t x = 0; x < kMaxiCodeColumns; ++x) {
            const int32_t bit = kModuleMap[y][x];
            if (bit == -2)
                matrix.Set(x, y, true);
            else if (bit >= 0)
                matrix.Set(x, y, ((codewords[size_t(bit / 6)] >> (5 - bit % 6)) & 1) != 0);
        }
    return matrix;
}

namespace {

// Grid geometry in units of the column pitch: hexagons one unit across the flats, rows
// sqrt(3)/2 apart, odd rows half a unit to the right.
constexpr double kRowPitch = std::numbers::sqrt3 / 2.0;
constexpr double kHexRadius = 1.0 / std::numbers::sqrt3; // centre to corner
constexpr double kGridWidth = kMaxiCodeColumns;
constexpr double kGridHeight = (kMaxiCodeRows - 1) * kRowPitch + 2.0 * kHexRadius;
// The finder's centre: the middle of the cleared area around row 16.
constexpr double kFinderX = 14.5;
constexpr double kFinderY = kHexRadius + 16.0 * kRowPitch;
// Radii of the finder's six circles, innermost first; between the first and second, the third
// and fourth, the fifth and sixth the rings are dark.
constexpr double kFinderRadii[6] = {0.57, 1.32, 2.09, 2.84, 3.59, 4.34};

} // namespace

void PaintMaxiCode(Canvas& canvas, const TModuleMatrix& modules, double left, double top,
                   double width, double height, TColor color) {
    if (modules.Width() != kMaxiCodeColumns || modules.Height() != kMaxiCodeRows || width <= 0 ||
        height <= 0)
        return;
    const double sx = width / kGridWidth;
    const double sy = height / kGridHeight;
    auto point = [&](double x, double y) {
        return TPoint{RoundToInt32(left + x * sx), RoundToInt32(top + y * sy)};
    };

    const int32_t saved = canvas.SaveDC();
    TLogPen pen;
    pen.Style = PS_NULL;
    canvas.SetPen(pen);
    TLogBrush brush;
    brush.Color = TColorRef(ColorToRGB(color)) & 0xFFFFFF;
    canvas.SetBrush(brush);
    canvas.SetPolyFillMode(ALTERNATE);

    for (int32_t y = 0; y < kMaxiCodeRows; ++y) {
        const double cy = kHexRadius + y * kRowPitch;
        for (int32_t x = 0; x < kMaxiCodeColumns; ++x) {
            if (!modules.Get(x, y))
                continue;
            const double cx = x + 0.5 + ((y & 1) ? 0.5 : 0.0);
            const TPoint corners[6] = {
                point(cx, cy - kHexRadius),           point(cx + 0.5, cy - kHexRadius / 2),
                point(cx + 0.5, cy + kHexRadius / 2), point(cx, cy + kHexRadius),
                point(cx - 0.5, cy + kHexRadius / 2), point(cx - 0.5, cy - kHexRadius / 2)};
            canvas.Polygon(corners);
        }
    }

    // Each dark ring as the area between two circles, filled with the alternate rule.
    constexpr int32_t kSteps = 72;
    std::vector<TPoint> ring;
    ring.reserve(2 * kSteps);
    const uint32_t counts[2] = {kSteps, kSteps};
    for (size_t r = 0; r + 1 < std::size(kFinderRadii); r += 2) {
        ring.clear();
        for (double radius : {kFinderRadii[r + 1], kFinderRadii[r]})
            for (int32_t k = 0; k < kSteps; ++k) {
                const double angle = 2.0 * std::numbers::pi * k / kSteps;
                ring.push_back(point(kFinderX + radius * std::cos(angle),
                                     kFinderY + radius * std::sin(angle)));
            }
        canvas.PolyPolygon(ring, counts);
    }
    canvas.RestoreDC(saved);
}

} // namespace korvex
