/*
 * Reads font files once per process and turns them into faces measured at one pixel size.
 * TFontFile::Open maps or reads a file and parses it with FreeType into table fields, a
 * character-to-glyph table and an advance table, and builds a HarfBuzz font over the same bytes.
 * FontFace::Get resolves a logical font through FontCatalog, opens its file and derives an em
 * size, exact horizontal and vertical scale fractions and a text-metric record. Widths, metrics
 * and outlines all scale font units through those fractions. Files and faces each sit in a
 * process-wide cache guarded by its own mutex.
 */
#include "platform/font/font_face.h"

#include "platform/core/code_pages.h"
#include "platform/core/errors.h"
#include "platform/core/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H
#include FT_FONT_FORMATS_H
#include <hb.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

namespace korvex {

namespace {

// OS/2 versions before 3 define xAvgCharWidth as the lower-case letters and the space weighted
// by their frequency (per thousand); the Windows core faces keep that value.
int32_t WeightedAverageWidth(const TFontFile& file) {
    // The weights add up to exactly 1000, so dividing the weighted sum by 1000 below yields a
    // frequency-weighted mean advance.
    static constexpr std::pair<char, int> kWeights[] = {
        {'a', 64}, {'b', 14}, {'c', 27}, {'d', 35}, {'e', 100}, {'f', 20}, {'g', 14},
        {'h', 42}, {'i', 63}, {'j', 3},  {'k', 6},  {'l', 35},  {'m', 20}, {'n', 56},
        {'o', 56}, {'p', 17}, {'q', 4},  {'r', 49}, {'s', 56},  {'t', 71}, {'u', 31},
        {'v', 10}, {'w', 18}, {'x', 3},  {'y', 18}, {'z', 2},   {' ', 166}};
    int64_t sum = 0;
    for (const auto& [ch, weight] : kWeights) {
        const uint32_t glyph = file.GlyphIndex(char32_t(ch));
        // A face lacking any of these 27 characters yields 0, and the FontFace constructor then
        // falls back to the OS/2 average.
        if (glyph == 0)
            return 0;
        sum += int64_t(file.Advance(glyph)) * weight;
    }
    // Advances are clamped to 0..0xFFFF, so the sum is never negative and adding 500 rounds halves
    // up: a sum of 904500 gives 905, 904499 gives 904.
    return int32_t((sum + 500) / 1000);
}

// Faces that stand in for the Windows core faces with the same advance widths; the average
// character width Windows reports for those faces follows from their widths by the older
// definition, while these faces carry a newer average over all their glyphs (Liberation Sans
// 1187 units against Arial's 904), which would move default tab stops by a third.
bool StandsInForCoreFace(const TFontLocation& location) {
    static constexpr std::string_view kFaces[] = {
        "Liberation Sans", "Liberation Serif", "Liberation Mono", "Arimo", "Tinos", "Cousine"};
    if (location.RequestedName.empty() || SameText(location.RequestedName, location.FamilyName))
        return false;
    for (std::string_view face : kFaces)
        if (SameText(location.FamilyName, face))
            return true;
    return false;
}

// Font files larger than this are refused rather than read into memory.
constexpr off_t kMaxFontFileSize = 512LL * 1024 * 1024;
// Largest em size GDI produces; larger requests are clamped.
constexpr int32_t kMaxEmPixels = 16384;
// Em height used for a logical font of height 0.
constexpr int32_t kDefaultEmPixels = 16;

// floor(units * num / den + 1/2): the rounding of FreeType's fixed-point scaling, which is
// how GDI rounds scaled TrueType metrics (halves go up, also for negative values).
int64_t ScaleRound(int64_t units, int64_t num, int64_t den) {
    // The result is floor((2*units*num + den) / (2*den)). With units -1025, num 1, den 2048: n is
    // -2 and d is 4096, so truncation gives 0 and the step below makes it -1; with units -1024, n
    // is 0 and the result is 0, so the half goes up.
    int64_t n = 2 * units * num + den;
    int64_t d = 2 * den;
    int64_t q = n / d;
    // Integer division truncates toward zero, so a nonzero remainder with opposite signs needs one
    // step down to reach the floor.
    if ((n % d != 0) && ((n < 0) != (d < 0)))
        --q;
    return q;
}

// MulDiv of the Windows API: a * b / c rounded half away from zero.
int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
    // A zero divisor returns -1, as the Windows function does; the FontFace constructor only calls
    // it with a positive divisor.
    if (c == 0)
        return -1;
    int64_t p = a * b;
    bool negative = (p < 0) != (c < 0);
    int64_t ap = p < 0 ? -p : p;
    int64_t ac = c < 0 ? -c : c;
    // Rounding is done on magnitudes and the sign is restored afterwards: 7/2 gives 4 and -7/2
    // gives -4.
    int64_t q = (2 * ap + ac) / (2 * ac);
    return negative ? -q : q;
}

// The bytes of a font file and what keeps them alive. The file is mapped read-only, as
// FreeType and HarfBuzz do with the files they open themselves: only the tables that are used
// are paged in, from the page cache, instead of a fresh copy of the whole file per process.
// Where mapping is refused the file is read into memory.
struct TFontBytes {
    // Points into memory that Storage owns; it stays valid only while some copy of Storage lives.
    std::span<const uint8_t> Data;
    // Either the mapping, whose deleter unmaps it with the captured size, or an aliasing pointer
    // into a heap copy.
    std::shared_ptr<const void> Storage;
};

// Throws EKorvexError when the file cannot be opened, is not a regular file, is empty, exceeds
// kMaxFontFileSize or cannot be read completely.
TFontBytes ReadFontFile(const std::string& path) {
    // O_CLOEXEC keeps the descriptor out of any program the process later starts with exec.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EKorvexError("Die Schriftdatei \"" + path + "\" ist nicht zu öffnen");
    // Closes the descriptor on every exit, throws included; a mapping stays usable after its
    // descriptor is closed.
    struct TClose {
        int Fd;
        ~TClose() { ::close(Fd); }
    } closeAtEnd{fd};
    struct stat info {};
    // Directories, pipes and devices are refused, since their st_size does not describe readable
    // font bytes.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw EKorvexError("Die Schriftdatei \"" + path + "\" ist nicht zu öffnen");
    // A zero length cannot be mapped, and the bounds also keep the cast to size_t below from
    // seeing a negative value.
    if (info.st_size <= 0 || info.st_size > kMaxFontFileSize)
        throw EKorvexError("Die Schriftdatei \"" + path + "\" ist leer oder zu groß");
    const auto size = static_cast<size_t>(info.st_size);
    // A private read-only mapping of the whole file; the deleter captures size because munmap
    // needs the length.
    if (void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0); mapped != MAP_FAILED) {
        std::shared_ptr<const void> storage(
            mapped, [size](const void* p) { ::munmap(const_cast<void*>(p), size); });
        return {{static_cast<const uint8_t*>(mapped), size}, std::move(storage)};
    }
    // Fallback copy; pread with an explicit offset ignores the descriptor's position, and the loop
    // handles short reads.
    std::shared_ptr<uint8_t[]> copy(new uint8_t[size]);
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::pread(fd, copy.get() + done, size - done, off_t(done));
        // A signal interrupted the read before any byte arrived, so the same chunk is requested
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 means the file ended before size bytes were read, for instance because it
        // shrank after fstat.
        if (n <= 0)
            throw EKorvexError("Die Schriftdatei \"" + path + "\" ist nicht zu lesen");
        done += size_t(n);
    }
    const uint8_t* begin = copy.get();
    // The aliasing constructor shares ownership of the array while pointing at its first byte, so
    // the array is deleted when the last owner goes.
    return {{begin, size}, std::shared_ptr<const void>(std::move(copy), begin)};
}

// Faces are kept as void* in the header, so this cast restores the FreeType type.
FT_Face AsFace(void* face) {
    return static_cast<FT_Face>(face);
}

} // namespace

// --- TFontFile --------------------------------------------------------------------------------

std::shared_ptr<const TFontFile> TFontFile::Open(const std::string& path, int faceIndex) {
    // Entries are never removed, so each file opened here stays loaded for the rest of the
    // process.
    static std::mutex lock;
    static std::map<std::pair<std::string, int>, std::shared_ptr<const TFontFile>> files;
    {
        std::lock_guard guard(lock);
        if (auto it = files.find({path, faceIndex}); it != files.end())
            return it->second;
    }
    // Loading happens outside the lock; when two threads race, the first stored copy wins.
    TFontBytes bytes = ReadFontFile(path);
    auto file =
        std::make_shared<const TFontFile>(bytes.Data, std::move(bytes.Storage), faceIndex, path);
    std::lock_guard guard(lock);
    // emplace keeps an entry another thread stored first; the loser returns that entry and its own
    // copy is destroyed on return.
    return files.emplace(std::make_pair(path, faceIndex), file).first->second;
}

TFontFile::TFontFile(std::span<const uint8_t> data, std::shared_ptr<const void> storage,
                     int faceIndex, std::string path)
    : FData(data), FStorage(std::move(storage)), FFaceIndex(faceIndex), FPath(std::move(path)) {
    // Each file owns a FreeType library of its own, so no FreeType state is shared between files.
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        throw EKorvexError("FreeType kann nicht gestartet werden");
    FLibrary = library;
    FT_Face face = nullptr;
    // FreeType does not copy the bytes, so FData must outlive the face; FStorage, a member
    // destroyed after the destructor body, keeps them alive.
    if (faceIndex < 0 || faceIndex > 0xFFFF ||
        FT_New_Memory_Face(library, FData.data(), static_cast<FT_Long>(FData.size()), faceIndex,
                           &face) != 0) {
        // The face does not exist yet, so only the library needs releasing here.
        FT_Done_FreeType(library);
        throw EKorvexError("Die Schriftdatei \"" + FPath + "\" enthält keine verwendbare Schrift " +
                           std::to_string(faceIndex));
    }
    FFace = face;
    try {
        // A zero units-per-em would become the denominator of every scale fraction in FontFace.
        if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0)
            throw EKorvexError("Die Schriftdatei \"" + FPath +
                               "\" enthält keine skalierbare Schrift");
        IsSfnt = FT_IS_SFNT(face);
        const char* format = FT_Get_Font_Format(face);
        IsPostScriptOutlines = format && std::string_view(format) == "CFF";
        // A collection begins with the "ttcf" tag; FontData then hands out the whole collection,
        // not one face.
        IsCollection = FData.size() >= 4 && std::equal(FData.begin(), FData.begin() + 4, "ttcf");
        UnitsPerEm = face->units_per_EM;
        XMin = face->bbox.xMin;
        XMax = face->bbox.xMax;
        IsItalic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        IsFixedPitch = FT_IS_FIXED_WIDTH(face);
        GlyphCount = static_cast<uint32_t>(std::max<FT_Long>(face->num_glyphs, 0));
        FamilyName = face->family_name ? face->family_name : "";

        // Without an hhea table FreeType's own values stand in; with ascender 900, descender -200
        // and height 1200 the gap is 1200 - 900 - 200 = 100.
        auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
        if (hhea) {
            HheaAscender = hhea->Ascender;
            HheaDescender = hhea->Descender;
            HheaLineGap = hhea->Line_Gap;
        } else {
            HheaAscender = face->ascender;
            HheaDescender = face->descender;
            HheaLineGap = face->height - face->ascender + face->descender;
        }
        // Windows ascent and descent default to hhea, with the descent made positive since hhea
        // stores it negative.
        WinAscent = HheaAscender;
        WinDescent = -HheaDescender;
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        // A version of 0xFFFF is treated as no OS/2 table at all.
        if (os2 && os2->version != 0xFFFF) {
            HasOs2 = true;
            // Windows values that add up to zero are ignored, so the cell height never comes out
            // as zero.
            if (os2->usWinAscent + os2->usWinDescent != 0) {
                WinAscent = os2->usWinAscent;
                WinDescent = os2->usWinDescent;
            }
            AvgCharWidth = os2->xAvgCharWidth;
            WeightClass = os2->usWeightClass;
            FirstChar = os2->usFirstCharIndex;
            LastChar = os2->usLastCharIndex;
            std::copy(std::begin(os2->panose), std::end(os2->panose), Panose);
            // usDefaultChar and usBreakChar exist only from version 2 on; older tables keep the
            // defaults 0 and 0x20.
            if (os2->version >= 2) {
                DefaultChar = os2->usDefaultChar;
                BreakChar = os2->usBreakChar;
            }
        } else {
            // Without OS/2 the average is approximated as half the widest advance, and the weight
            // comes from FreeType's bold flag.
            AvgCharWidth = face->max_advance_width / 2;
            WeightClass = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
        }
        auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
        if (post)
            IsFixedPitch = IsFixedPitch || post->isFixedPitch != 0;

        // Character map: Unicode, or the Microsoft symbol map whose codes GDI also accepts
        // as plain bytes (0xF020 and 0x20 name the same glyph).
        FBmp.assign(0x10000, 0);
        // The symbol map is taken only when no Unicode map exists; if both selections fail,
        // whatever map FreeType chose when opening, if any, is walked.
        if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 &&
            FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0)
            HasSymbolCmap = true;
        if (face->charmap) {
            FT_UInt glyph = 0;
            FT_ULong code = FT_Get_First_Char(face, &glyph);
            while (glyph != 0) {
                // Glyph ids that do not fit in 16 bits and codes beyond Unicode are skipped and
                // not counted in CoverageCount.
                if (glyph < 0x10000 && code <= 0x10FFFF) {
                    ++CoverageCount;
                    if (code < 0x10000)
                        FBmp[code] = static_cast<uint16_t>(glyph);
                    else
                        FAstral.emplace(static_cast<char32_t>(code), static_cast<uint16_t>(glyph));
                    // FreeType walks codes in ascending order, so a byte code the map already
                    // holds keeps its glyph; otherwise 0xF041 also fills 0x41.
                    if (HasSymbolCmap && code >= 0xF000 && code <= 0xF0FF && FBmp[code & 0xFF] == 0)
                        FBmp[code & 0xFF] = static_cast<uint16_t>(glyph);
                }
                code = FT_Get_Next_Char(face, code, &glyph);
            }
        }

        // FT_LOAD_NO_SCALE returns advances in font units for all glyphs in one call; they are
        // clamped into 16 bits, so negative values become 0.
        std::vector<FT_Fixed> advances(GlyphCount);
        if (GlyphCount > 0 &&
            FT_Get_Advances(face, 0, GlyphCount, FT_LOAD_NO_SCALE, advances.data()) != 0)
            throw EKorvexError("Die Schriftdatei \"" + FPath +
                               "\" enthält keine lesbaren Zeichenbreiten");
        FAdvances.resize(GlyphCount);
        for (uint32_t g = 0; g < GlyphCount; ++g)
            FAdvances[g] = static_cast<uint16_t>(std::clamp<FT_Fixed>(advances[g], 0, 0xFFFF));
        // Must follow the filling of FBmp and FAdvances, which WeightedAverageWidth reads through
        // GlyphIndex and Advance.
        WeightedAvgCharWidth = WeightedAverageWidth(*this);

        // The blob points into FData without copying and has no destroy callback, so it relies on
        // FStorage outliving it.
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(FData.data()),
                                         static_cast<unsigned>(FData.size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        FHbBlob = blob;
        hb_face_t* hbFace = hb_face_create(blob, static_cast<unsigned>(faceIndex));
        FHbFace = hbFace;
        hb_font_t* hbFont = hb_font_create(hbFace);
        // A scale of units per em makes HarfBuzz report positions in font units; an immutable font
        // can be shared by threads.
        hb_font_set_scale(hbFont, UnitsPerEm, UnitsPerEm);
        hb_font_make_immutable(hbFont);
        FHbFont = hbFont;
    } catch (...) {
        // A half-built object gets no destructor call, so the face and library are released here
        // before rethrowing.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        throw;
    }
}

// HarfBuzz objects go first, then the FreeType face and library; the mapped bytes are released
// only afterwards, when the members are destroyed.
TFontFile::~TFontFile() {
    hb_font_destroy(static_cast<hb_font_t*>(FHbFont));
    hb_face_destroy(static_cast<hb_face_t*>(FHbFace));
    hb_blob_destroy(static_cast<hb_blob_t*>(FHbBlob));
    FT_Done_Face(AsFace(FFace));
    FT_Done_FreeType(static_cast<FT_Library>(FLibrary));
}

// emit receives op 0 move, 1 line, 2 quadratic, 3 cubic and 4 close, with points in font units and
// y up.
void TFontFile::Outline(uint32_t glyph, bool embolden, bool slant,
                        const std::function<void(int op, const double* points)>& emit) const {
    if (glyph >= GlyphCount)
        throw EKorvexError("Die Glyphe " + std::to_string(glyph) + " fehlt in der Schrift \"" +
                           FPath + "\"");
    // Loading a glyph overwrites face->glyph, the one mutable part of the file, so the lock spans
    // loading through decomposition.
    std::lock_guard guard(FOutlineLock);
    FT_Face face = AsFace(FFace);
    // Hinting needs a pixel size, so the glyph is loaded unscaled and unhinted; a failed load or a
    // glyph without an outline emits nothing instead of throwing.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) !=
            0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return; // nothing to draw, like a space
    FT_Outline& outline = face->glyph->outline;
    // The strength is 1/32 of the em in font units, 64 for a 2048-unit em, and never less than 1.
    if (embolden)
        FT_Outline_Embolden(&outline, std::max<FT_Pos>(UnitsPerEm / 32, 1));
    if (slant) {
        // About 12 degrees, the slant GDI gives a face that has no italic.
        FT_Matrix shear = {0x10000, 0x3700, 0, 0x10000};
        // x grows with y, so points above the baseline lean to the right.
        FT_Outline_Transform(&outline, &shear);
    }
    // FreeType issues no close calls, so Open records whether a contour is in progress and the
    // next move first closes it.
    struct TContext {
        const std::function<void(int, const double*)>* Emit;
        bool Open = false;
    } context{&emit};
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* user) {
        auto* c = static_cast<TContext*>(user);
        if (c->Open)
            (*c->Emit)(4, nullptr);
        double p[2] = {double(to->x), double(to->y)};
        (*c->Emit)(0, p);
        c->Open = true;
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
        double p[2] = {double(to->x), double(to->y)};
        (*static_cast<TContext*>(user)->Emit)(1, p);
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* user) {
        double p[4] = {double(control->x), double(control->y), double(to->x), double(to->y)};
        (*static_cast<TContext*>(user)->Emit)(2, p);
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        double p[6] = {double(c1->x), double(c1->y), double(c2->x),
                       double(c2->y), double(to->x), double(to->y)};
        (*static_cast<TContext*>(user)->Emit)(3, p);
        return 0;
    };
    FT_Outline_Decompose(&outline, &funcs, &context);
    // Closes the final contour, which no later move_to closed.
    if (context.Open)
        emit(4, nullptr);
}

// --- FontFace ---------------------------------------------------------------------------------

std::shared_ptr<const FontFace> FontFace::Get(const TLogFont& font, int32_t resolution) {
    using TKey = std::tuple<std::string, int32_t, int32_t, int32_t, int32_t, int32_t, bool, bool,
                            bool, uint8_t, uint8_t, int32_t>;
    // The key holds every TLogFont field plus the resolution, so equal requests get the same
    // object.
    static std::mutex lock;
    static std::map<TKey, std::shared_ptr<const FontFace>> faces;
    TKey key{font.FaceName,    font.Height,  font.Width,          font.Escapement,
             font.Orientation, font.Weight,  font.Italic,         font.Underline,
             font.StrikeOut,   font.CharSet, font.PitchAndFamily, resolution};
    {
        std::lock_guard guard(lock);
        if (auto it = faces.find(key); it != faces.end())
            return it->second;
    }
    // Lookup and construction run outside the lock, so two threads may build the same face;
    // emplace below keeps the first.
    TFontLocation location = FontCatalog::Instance().Locate(font);
    auto file = TFontFile::Open(location.FilePath, location.FaceIndex);
    auto face = std::make_shared<const FontFace>(std::move(file), location, font, resolution);
    std::lock_guard guard(lock);
    // A bounded cache: documents use few fonts, but zooming makes many sizes.
    if (faces.size() >= 4096)
        faces.clear();
    // After a clear, faces already handed out stay valid through their callers' shared pointers;
    // only the cache forgets them.
    return faces.emplace(std::move(key), std::move(face)).first->second;
}

// Uncached: each call builds a new FontFace, though the file itself is shared through Open; the
// location keeps sfNone and no synthetic style.
std::shared_ptr<const FontFace> FontFace::FromFile(const std::string& path, int faceIndex,
                                                   const TLogFont& font, int32_t resolution) {
    auto file = TFontFile::Open(path, faceIndex);
    TFontLocation location;
    // With no requested name the names match, so StandsInForCoreFace keeps the file's own OS/2
    // average.
    location.RequestedName = font.FaceName.empty() ? file->FamilyName : font.FaceName;
    location.FamilyName = file->FamilyName;
    location.FilePath = path;
    location.FaceIndex = faceIndex;
    return std::make_shared<const FontFace>(std::move(file), std::move(location), font, resolution);
}

FontFace::FontFace(std::shared_ptr<const TFontFile> file, TFontLocation location,
                   const TLogFont& font, int32_t resolution)
    : FFile(std::move(file)), FLocation(std::move(location)), FLogFont(font) {
    const TFontFile& f = *FFile;
    const int64_t upem = f.UnitsPerEm;
    // The Windows cell in font units; a positive logical height is matched against it.
    const int64_t cellUnits = int64_t(f.WinAscent) + f.WinDescent;

    // Negative heights are the em size; positive ones the cell (ascent + descent), which GDI
    // turns into an em size with MulDiv.
    int64_t em;
    // With upem 2048 and a cell of 2288 units, height 20 gives MulDiv(2048, 20, 2288) = 18 pixels
    // of em; height -16 gives 16.
    if (font.Height < 0)
        em = -int64_t(font.Height);
    else if (font.Height > 0)
        em = cellUnits > 0 ? MulDiv(upem, font.Height, cellUnits) : font.Height;
    else
        em = kDefaultEmPixels;
    // Negation happens in 64 bits, so INT32_MIN cannot overflow before the clamp to 1..16384.
    FEmPixels = static_cast<int32_t>(std::clamp<int64_t>(em, 1, kMaxEmPixels));
    // Both axes start at em pixels per units-per-em; only a logical width changes the horizontal
    // fraction.
    FYNum = FEmPixels;
    FYDen = upem;
    FXNum = FEmPixels;
    FXDen = upem;
    const int32_t avgCharWidth = StandsInForCoreFace(FLocation) && f.WeightedAvgCharWidth > 0
                                     ? f.WeightedAvgCharWidth
                                     : f.AvgCharWidth;
    // With Width 10 and an average of 904 units the fraction is 10/904, so the average character
    // scales to exactly 10 pixels; the sign of Width is ignored.
    if (font.Width != 0 && avgCharWidth > 0) {
        // A width stretches the face so that its average character is that wide.
        FXNum = std::clamp<int64_t>(std::abs(int64_t(font.Width)), 1, kMaxEmPixels);
        FXDen = avgCharWidth;
    }

    TTextMetric& m = FMetric;
    // Ascent and descent are rounded separately: em 18 of 2048 with 1854 and 434 units gives 16
    // and 4, a height of 20 and internal leading of 2.
    m.tmAscent = ScaleY(f.WinAscent);
    m.tmDescent = ScaleY(f.WinDescent);
    m.tmHeight = m.tmAscent + m.tmDescent;
    m.tmInternalLeading = m.tmHeight - FEmPixels;
    // External leading: the part of hhea's line gap that the Windows ascent and descent do not
    // already cover.
    int64_t hheaHeight = int64_t(f.HheaAscender) - f.HheaDescender;
    // When the Windows cell exceeds the hhea extent by more than the line gap, the result is
    // negative and clamped to 0.
    m.tmExternalLeading =
        std::max<int32_t>(0, ScaleY(int64_t(f.HheaLineGap) - (cellUnits - hheaHeight)));
    // At least 1 pixel, so a narrow face at a tiny size never reports a zero average.
    m.tmAveCharWidth = std::max<int32_t>(1, ScaleX(avgCharWidth));
    // Taken from the bounding box span, not from the advance table.
    m.tmMaxCharWidth = ScaleX(int64_t(f.XMax) - f.XMin);
    m.tmWeight = FLocation.SyntheticBold ? kFwBold : f.WeightClass;
    m.tmOverhang = 0;
    m.tmDigitizedAspectX = resolution;
    m.tmDigitizedAspectY = resolution;
    m.tmFirstChar = f.FirstChar;
    m.tmLastChar = f.LastChar;
    m.tmDefaultChar = f.DefaultChar;
    m.tmBreakChar = f.BreakChar;
    m.tmItalic = (f.IsItalic || FLocation.SyntheticItalic) ? 255 : 0;
    m.tmUnderlined = font.Underline ? 255 : 0;
    m.tmStruckOut = font.StrikeOut ? 255 : 0;

    // Pitch: the low bit set means variable pitch. Family from the PANOSE classification.
    const uint8_t familyType = f.Panose[0], serifStyle = f.Panose[1], proportion = f.Panose[3];
    const bool monospaced = f.IsFixedPitch || (f.HasOs2 && proportion == 9);
    uint8_t pitchAndFamily = monospaced ? 0 : kTmpfFixedPitch;
    // PANOSE family 3 is script and 4 or 5 decorative; serif styles 2 to 10 count as roman and 11
    // to 15 as swiss.
    if (familyType == 3)
        pitchAndFamily |= kFfScript;
    else if (familyType == 4 || familyType == 5)
        pitchAndFamily |= kFfDecorative;
    else if (monospaced)
        pitchAndFamily |= kFfModern;
    else if (serifStyle >= 2 && serifStyle <= 10)
        pitchAndFamily |= kFfRoman;
    else if (serifStyle >= 11 && serifStyle <= 15)
        pitchAndFamily |= kFfSwiss;
    // Only sfnt faces get a TrueType or device bit, the latter for CFF outlines.
    pitchAndFamily |= kTmpfVector;
    if (f.IsSfnt)
        pitchAndFamily |= f.IsPostScriptOutlines ? kTmpfDevice : kTmpfTrueType;
    m.tmPitchAndFamily = pitchAndFamily;

    if (font.CharSet == kSymbolCharset || FLocation.SymbolFont != TSymbolFont::sfNone ||
        f.HasSymbolCmap)
        m.tmCharSet = kSymbolCharset;
    else if (font.CharSet == kDefaultCharset)
        m.tmCharSet = kAnsiCharset;
    else
        m.tmCharSet = font.CharSet;
}

FontFace::~FontFace() = default;

int32_t FontFace::UnitsPerEm() const {
    return FFile->UnitsPerEm;
}

// Rounds halves up through ScaleRound, so ScaleX(904) at 10/904 is exactly 10.
int32_t FontFace::ScaleX(int64_t units) const {
    return static_cast<int32_t>(ScaleRound(units, FXNum, FXDen));
}

int32_t FontFace::ScaleY(int64_t units) const {
    return static_cast<int32_t>(ScaleRound(units, FYNum, FYDen));
}

char32_t FontFace::MapChar(char32_t ch) const {
    return FLocation.SymbolFont == TSymbolFont::sfNone ? ch
                                                       : MapSymbolChar(FLocation.SymbolFont, ch);
}

uint32_t FontFace::GlyphIndex(char32_t ch) const {
    return FFile->GlyphIndex(MapChar(ch));
}

std::vector<uint16_t> FontFace::GlyphIndices(std::u32string_view text,
                                             TMissingGlyph missing) const {
    std::vector<uint16_t> glyphs;
    glyphs.reserve(text.size());
    for (char32_t ch : text) {
        uint32_t glyph = GlyphIndex(ch);
        // Glyph ids fit in 16 bits since the file's tables store them so; only mgAsFFFF turns a
        // missing glyph into 0xFFFF, otherwise it stays 0.
        glyphs.push_back(glyph == 0 && missing == TMissingGlyph::mgAsFFFF
                             ? kMissingGlyph
                             : static_cast<uint16_t>(glyph));
    }
    return glyphs;
}

std::vector<uint16_t> FontFace::GlyphIndices(std::string_view utf8, TMissingGlyph missing) const {
    std::u32string text;
    // The loop relies on DecodeUtf8 to move i past each sequence it reads.
    for (size_t i = 0; i < utf8.size();)
        text.push_back(DecodeUtf8(utf8, i));
    return GlyphIndices(text, missing);
}

bool FontFace::HasAllGlyphs(std::string_view utf8) const {
    for (size_t i = 0; i < utf8.size();) {
        char32_t ch = DecodeUtf8(utf8, i);
        // Line breaks, tabs and the byte-order mark are not drawn, so a face needs no glyph for
        // them.
        if (ch == '\n' || ch == '\r' || ch == '\t' || ch == 0xFEFF)
            continue;
        if (GlyphIndex(ch) == 0)
            return false;
    }
    return true;
}

int32_t FontFace::GlyphWidth(uint32_t glyph) const {
    return ScaleX(FFile->Advance(glyph));
}

int32_t FontFace::CharWidth(char32_t ch) const {
    return GlyphWidth(GlyphIndex(ch));
}

int32_t FontFace::AnsiCharWidth(uint8_t code, int32_t codePage) const {
    // A symbol face is looked up by the byte itself, which the byte aliases built from the symbol
    // map resolve.
    if (FMetric.tmCharSet == kSymbolCharset)
        return CharWidth(code);
    if (codePage != 1252 && IsKnownCodePage(codePage))
        return CharWidth(CodePageChar(codePage, code));
    // Any other code page, or an unknown one, is read as 1252; a byte that converts to nothing has
    // width 0.
    std::string utf8 = Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(&code), 1));
    size_t i = 0;
    return utf8.empty() ? 0 : CharWidth(DecodeUtf8(utf8, i));
}

int32_t FontFace::TextWidth(std::u32string_view text) const {
    // Each character is rounded to pixels before summing, as GDI does: three advances of 7.4
    // pixels give 21, not 22.
    int64_t width = 0;
    for (char32_t ch : text)
        width += CharWidth(ch);
    return static_cast<int32_t>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
}

int32_t FontFace::TextWidth(std::string_view utf8) const {
    int64_t width = 0;
    const bool plain = FLocation.SymbolFont == TSymbolFont::sfNone;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t ch;
        // ASCII bytes skip the decoder, and MapChar is skipped for faces without a symbol mapping;
        // the result equals the u32 overload.
        if (c < 0x80) {
            ch = c;
            ++i;
        } else {
            ch = DecodeUtf8(utf8, i);
        }
        width += ScaleX(FFile->Advance(FFile->GlyphIndex(plain ? ch : MapChar(ch))));
    }
    return static_cast<int32_t>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
}

uint32_t FontFace::GlyphCount() const {
    return FFile->GlyphCount;
}
uint32_t FontFace::UnicodeCoverageCount() const {
    return FFile->CoverageCount;
}
std::span<const uint8_t> FontFace::FontData() const {
    return FFile->Data();
}
bool FontFace::IsCollection() const {
    return FFile->IsCollection;
}
std::string FontFace::FamilyName() const {
    return FFile->FamilyName;
}

// The same fractions as the metrics, but unrounded; y is negated to turn the font's y-up into the
// sink's y-down.
void FontFace::GlyphOutline(uint32_t glyph, TOutlineSink& sink) const {
    const double sx = double(FXNum) / double(FXDen);
    const double sy = -double(FYNum) / double(FYDen);
    FFile->Outline(
        glyph, FLocation.SyntheticBold, FLocation.SyntheticItalic, [&](int op, const double* p) {
            // Op numbers follow TFontFile::Outline; any op beyond 3 closes the path.
            switch (op) {
            case 0:
                sink.MoveTo(p[0] * sx, p[1] * sy);
                break;
            case 1:
                sink.LineTo(p[0] * sx, p[1] * sy);
                break;
            case 2:
                sink.QuadTo(p[0] * sx, p[1] * sy, p[2] * sx, p[3] * sy);
                break;
            case 3:
                sink.CubicTo(p[0] * sx, p[1] * sy, p[2] * sx, p[3] * sy, p[4] * sx, p[5] * sy);
                break;
            default:
                sink.ClosePath();
            }
        });
}

} // namespace korvex
