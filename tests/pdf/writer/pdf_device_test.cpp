/*
 * Drives the PDF device end to end and checks the bytes it writes. Each test builds pages with the
 * helpers from pdf_test_support.h and runs StartJob, ReceivePage and then EndJob or CancelJob. It
 * then parses the file back into its numbered objects. ExpectConsistentXref ties the
 * cross-reference table, the trailer and every stream's length field to what the file holds, while
 * qpdf, pdftotext, pdfinfo and pdfimages check the result from outside. The fixed clock, file
 * identifier and time zone from NewDevice make the output repeatable, so several tests compare
 * exact object text.
 */
#include "pdf_test_support.h"
#include "support/archive_builder.h"

#include "archive/archive_reader.h"
#include "model/draw_shapes.h"
#include "output/device_registry.h"
#include "platform/core/errors.h"
#include "resources/messages.h"

#include <gmock/gmock.h>

#include <regex>

namespace korvex {
namespace {

using namespace pdftest;
using ::testing::HasSubstr;

// Hex form of a text as the device writes info strings, so expected values are built from plain
// words rather than hand-written hex digits.
std::string Hex(const std::string& ascii) {
    return TppPDFUtils::BytesToHex(ascii);
}

// Object numbers in the order the objects appear in the file, used to check the order in which the
// device writes them.
std::vector<int32_t> Numbers(const std::vector<TObjectText>& objects) {
    std::vector<int32_t> numbers;
    for (const auto& o : objects)
        numbers.push_back(o.Number);
    return numbers;
}

// Throws rather than returning a default, so a missing object stops the check with its number in
// the message.
const TObjectText& Object(const std::vector<TObjectText>& objects, int32_t number) {
    for (const auto& o : objects)
        if (o.Number == number)
            return o;
    throw std::runtime_error("object " + std::to_string(number) + " missing");
}

// Every xref entry holds the offset of its object's opening line; /Size and startxref agree.
void ExpectConsistentXref(const std::string& pdf) {
    const auto objects = ObjectsInFileOrder(pdf);
    // The +2 skips the line break, so xref is the offset of the keyword itself, which is the value
    // startxref must name; rfind takes the last table in the file.
    const size_t xref = pdf.rfind("\r\nxref\r\n") + 2;
    const std::string tail = pdf.substr(xref);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(tail, m, std::regex("^xref\r\n0 (\\d+)\r\n")));
    const int count = std::stoi(m[1]);
    // The count includes the free entry for object 0, hence objects + 1; 11 objects give "0 12"
    // and /Size 12. Objects must also be numbered 1 to count-1 without gaps, because Object throws
    // for a missing number.
    EXPECT_EQ(count, int(objects.size()) + 1);
    EXPECT_THAT(tail, HasSubstr("<< /Size " + std::to_string(count) + "\r\n"));
    EXPECT_THAT(tail, HasSubstr("startxref\r\n" + std::to_string(xref) + "\r\n%%EOF\r\n"));
    // Each entry is exactly 20 bytes: a 10-digit zero-padded offset, " 00000 n" and CRLF. The free
    // entry comes first, so entry n starts at entries + (n-1)*20; an object at offset 17 gives
    // "0000000017 00000 n".
    const size_t entries = m[0].length() + 20; // after the free entry
    for (int n = 1; n < count; ++n) {
        const std::string entry = tail.substr(entries + size_t(n - 1) * 20, 20);
        EXPECT_EQ(entry, std::string(10 - std::to_string(Object(objects, n).Offset).size(), '0') +
                             std::to_string(Object(objects, n).Offset) + " 00000 n\r\n")
            << "object " << n;
    }
    // Every stream's length counts its data, and the value keeps the reserved blanks.
    for (const auto& o : objects) {
        const size_t length = o.Text.find("/Length ");
        if (length == std::string::npos || o.Text.find("stream\r\n") == std::string::npos)
            continue;
        // The field is the 9 characters reserved after "/Length ". The data runs from after
        // "\r\nstream\r\n" to before the last "\r\nendstream", so a 1234-byte stream must read
        // "1234" followed by five blanks.
        const std::string field = o.Text.substr(length + 8, 9);
        const size_t data = o.Text.find("\r\nstream\r\n") + 10;
        const size_t end = o.Text.rfind("\r\nendstream");
        const std::string digits = std::to_string(end - data);
        // Only a field followed directly by CRLF, the padded form, is compared; other /Length
        // layouts are skipped.
        if (o.Text.compare(length + 8 + 9, 2, "\r\n") == 0) {
            EXPECT_EQ(field, digits + std::string(9 - digits.size(), ' ')) << "object " << o.Number;
        }
    }
}

// Gives each test its own emptied folder named after the test, so the directory counts later in
// this file see only what that test wrote.
class PdfDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        FDir = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    fs::path FDir;
};

TEST_F(PdfDeviceTest, OnePageWithOneTextHasTheDocumentSkeleton) {
    const fs::path file = FDir / "skeleton.pdf";
    auto device = NewDevice(file);
    TppPDFSettings settings;
    settings.SetCreator("Korvex Test");
    settings.SetTitle("Probe");
    device->SetPDFSettings(settings);
    std::vector<std::unique_ptr<TppPage>> pages;
    pages.push_back(NewPage(1));
    AddText(*pages[0], "Hallo Welt", 10000, 20000);
    WritePages(*device, pages);

    const std::string pdf = ReadFile(file);
    // The header is 17 bytes: the version line and a comment line of four bytes above 0x7F, each
    // ended by CRLF. The first object therefore starts at offset 17.
    ASSERT_EQ(pdf.substr(0, 17), "%PDF-1.7\r\n%\x80\x81\x82\x83\r\n");
    const auto objects = ObjectsInFileOrder(pdf);
    // Objects get their numbers at registration but are written in a different order: page 10
    // comes before the page tree 4 and the catalog 11, and objects 6, 8, 9 and 7 come last.
    EXPECT_EQ(Numbers(objects), (std::vector<int32_t>{1, 2, 3, 5, 10, 4, 11, 6, 8, 9, 7}));
    EXPECT_EQ(objects[0].Offset, 17u);
    // Info strings are hex. The creation date comes from the fixed clock in Berlin time, giving
    // 14:30:05 at +01'00. Empty fields are written as <>, and the producer is set by the device,
    // not by the settings.
    EXPECT_EQ(Object(objects, 1).Text, "1 0 obj\r\n<< /Creator <" + Hex("Korvex Test") +
                                           ">\r\n/CreationDate <" + Hex("D:20240115143005+01'00") +
                                           ">\r\n/Title <" + Hex("Probe") +
                                           ">\r\n/Author <>\r\n/Producer <" + Hex("Korvex") +
                                           ">\r\n/Keywords <>\r\n/Subject <> >>\r\nendobj\r\n");
    EXPECT_EQ(Object(objects, 2).Text,
              "2 0 obj\r\n[/PDF /Text /ImageB /ImageC /ImageI]\r\nendobj\r\n");
    EXPECT_EQ(Object(objects, 3).Text,
              "3 0 obj\r\n<< /Type /ExtGState\r\n/SA true\r\n>>\r\nendobj\r\n");
    EXPECT_EQ(
        Object(objects, 4).Text,
        "4 0 obj\r\n<< /Type /Pages\r\n/Kids[\r\n10 0 R\r\n]\r\n/Count 1\r\n>>\r\nendobj\r\n");
    const std::string& content = Object(objects, 5).Text;
    // The length value is padded with blanks, so only its form is matched within the first 80
    // bytes.
    EXPECT_TRUE(std::regex_search(content.substr(0, 80),
                                  std::regex("^5 0 obj\r\n<< /Length [0-9]+ +\r\n/Filter "
                                             "/FlateDecode\r\n>>\r\nstream\r\n")))
        << content.substr(0, 80);
    EXPECT_THAT(content, ::testing::EndsWith("\r\nendstream\r\nendobj\r\n"));
    // The A4 page from NewPage: its width is written as 595 and its height with five decimals. The
    // font the text uses is the only resource entry.
    EXPECT_EQ(Object(objects, 10).Text,
              "10 0 obj\r\n<< /Type /Page\r\n/Parent 4 0 R\r\n/MediaBox [0 0 595 841.89022]\r\n"
              "/Resources <<\r\n/XObject <<\r\n>>\r\n/Font <<\r\n/Arial 6 0 R\r\n>>\r\n"
              "/ProcSet 2 0 R\r\n/ExtGState << /GS1 3 0 R >>\r\n>>\r\n/Annots [\r\n]\r\n"
              "/Contents 5 0 R\r\n>>\r\nendobj\r\n");
    EXPECT_EQ(Object(objects, 11).Text,
              "11 0 obj\r\n<< /Type /Catalog\r\n/Pages 4 0 R\r\n>>\r\nendobj\r\n");
    // The 36-character identifier gives 72 hex digits and is written twice in /ID.
    const std::string id = Hex(kFileID);
    ASSERT_EQ(id.size(), 72u);
    // /Size 12 is the 11 objects plus the free entry, and startxref repeats the offset of the xref
    // keyword.
    EXPECT_THAT(pdf, ::testing::EndsWith("trailer\r\n<< /Size 12\r\n/Info 1 0 R\r\n/Root 11 0 R\r\n"
                                         "/ID[  <" +
                                         id + "> <" + id + "> ]\r\n>>\r\nstartxref\r\n" +
                                         std::to_string(pdf.rfind("\r\nxref\r\n") + 2) +
                                         "\r\n%%EOF\r\n"));
    ExpectConsistentXref(pdf);
    ExpectQpdfClean(file);
    EXPECT_THAT(PdfToText(file), HasSubstr("Hallo Welt"));
}

// Only the settings, the fixed clock and the fixed identifier may shape the output, so two runs
// into different files must give identical bytes.
TEST_F(PdfDeviceTest, SameSettingsClockAndIdentifierGiveTheSameBytes) {
    std::string first;
    for (int run = 0; run < 2; ++run) {
        const fs::path file = FDir / ("run" + std::to_string(run) + ".pdf");
        auto device = NewDevice(file);
        std::vector<std::unique_ptr<TppPage>> pages;
        pages.push_back(NewPage(1));
        AddText(*pages[0], "Gleich", 10000, 20000);
        WritePages(*device, pages);
        ExpectQpdfClean(file);
        if (run == 0)
            first = ReadFile(file);
        else
            EXPECT_EQ(ReadFile(file), first);
    }
}

TEST_F(PdfDeviceTest, EmptyPageAndSharedFontAcrossPages) {
    const fs::path file = FDir / "pages.pdf";
    auto device = NewDevice(file);
    std::vector<std::unique_ptr<TppPage>> pages;
    pages.push_back(NewPage(1)); // no draw commands at all
    pages.push_back(NewPage(2));
    AddText(*pages[1], "Seite zwei", 10000, 20000);
    pages.push_back(NewPage(3));
    AddText(*pages[2], "Seite drei", 10000, 20000);
    // US Letter, and a page 100 mm wide.
    pages[1]->PrinterSetup().SetmmPaperWidth(215900);
    pages[1]->PrinterSetup().SetmmPaperHeight(279400);
    // Only the width changes, so page 3 keeps the A4 height while its MediaBox width becomes 283.
    pages[2]->PrinterSetup().SetmmPaperWidth(100000);
    WritePages(*device, pages);

    const std::string pdf = ReadFile(file);
    const auto objects = ObjectsInFileOrder(pdf);
    // Page 1: content 5, page 6 with nothing in its resources.
    EXPECT_EQ(StreamData(pdf, 5), "");
    EXPECT_THAT(Object(objects, 6).Text,
                HasSubstr("/MediaBox [0 0 595 841.89022]\r\n/Resources <<\r\n/XObject <<\r\n>>\r\n"
                          "/Font <<\r\n>>\r\n"));
    EXPECT_THAT(Object(objects, 6).Text, HasSubstr("/Annots [\r\n]\r\n/Contents 5 0 R\r\n"));
    // Page objects are collected in file order, and the index checks below depend on that order
    // following page order.
    std::vector<std::string> pageTexts;
    for (const auto& o : objects)
        if (o.Text.find("/Type /Page\r\n") != std::string::npos)
            pageTexts.push_back(o.Text);
    ASSERT_EQ(pageTexts.size(), 3u);
    EXPECT_THAT(pageTexts[1], HasSubstr("/MediaBox [0 0 612 792.00043]"));
    EXPECT_THAT(pageTexts[2], HasSubstr("/MediaBox [0 0 283 "));
    // The font registered for page 2 is listed on page 3 too, and not registered again.
    std::smatch m;
    // The exact "/Arial N 0 R" entry of page 2 is searched for on page 3, so both pages must point
    // at one font object.
    ASSERT_TRUE(std::regex_search(pageTexts[1], m, std::regex("/Arial [0-9]+ 0 R\r\n")));
    EXPECT_THAT(pageTexts[2], HasSubstr(m[0].str()));
    EXPECT_THAT(pdf, HasSubstr("/Count 3\r\n"));
    ExpectConsistentXref(pdf);
    ExpectQpdfClean(file);
    const std::string text = PdfToText(file);
    EXPECT_THAT(text, HasSubstr("Seite zwei"));
    EXPECT_THAT(text, HasSubstr("Seite drei"));
}

// With unique-file output off, neither /ID nor the creation date is written. A title outside
// Latin-1 becomes UTF-16 with a byte-order mark, and layout, mode and print scaling appear in the
// catalog as TwoPageLeft, UseOutlines and /PrintScaling /None.
TEST_F(PdfDeviceTest, WithoutUniqueFileNoIdentifierAndNoDate) {
    const fs::path file = FDir / "plain.pdf";
    auto device = NewDevice(file);
    TppPDFSettings settings;
    settings.SetUniqueFile(false);
    settings.SetTitle("\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1"); // Ελλάδα
    settings.SetPageLayout(TppPDFPageLayoutType::pplTwoUp);
    settings.SetPageMode(TppPDFPageModeType::ppmOutline);
    settings.SetPrintScaling(false);
    device->SetPDFSettings(settings);
    std::vector<std::unique_ptr<TppPage>> pages;
    pages.push_back(NewPage(1));
    AddText(*pages[0], "Text", 10000, 20000);
    WritePages(*device, pages);
    const std::string pdf = ReadFile(file);
    EXPECT_EQ(pdf.find("/ID"), std::string::npos);
    EXPECT_EQ(pdf.find("/CreationDate"), std::string::npos);
    EXPECT_THAT(pdf, HasSubstr("/Title <FEFF039503BB03BB03AC03B403B1>\r\n"));
    EXPECT_THAT(pdf, HasSubstr("<< /Type /Catalog\r\n/PageLayout /TwoPageLeft\r\n/PageMode "
                               "/UseOutlines\r\n/ViewerPreferences << /PrintScaling /None >>\r\n"
                               "/Pages 4 0 R\r\n"));
    ExpectQpdfClean(file);
    // pdfinfo must decode the UTF-16 title back to the same Greek text.
    const TToolResult info = RunTool({"pdfinfo", file.string()});
    EXPECT_EQ(info.Status, 0);
    EXPECT_THAT(info.Output, HasSubstr("Ελλάδα"));
}

// String delimiters, a CR LF, a NUL byte, broken UTF-8, a 20000-character run and coordinates near
// the int32 limits must still give a file that passes the xref check and qpdf.
TEST_F(PdfDeviceTest, HostileTextsAndCoordinatesStillGiveAValidFile) {
    const fs::path file = FDir / "hostile.pdf";
    auto device = NewDevice(file);
    std::vector<std::unique_ptr<TppPage>> pages;
    pages.push_back(NewPage(1));
    TppPage& page = *pages[0];
    AddText(page, "Klammern ( und ) und \\ Schraeg", 10000, 10000);
    AddText(page, "Zeilen\r\nwechsel", 10000, 20000);
    // The explicit length keeps the NUL inside the string; without it the text would stop at
    // "Null".
    AddText(page, std::string("Null\0Byte", 9), 10000, 30000);
    AddText(page, "kaputt \xC3\x28 \xFF\xFE UTF", 10000, 40000);
    AddText(page, "offen ( ohne Ende \\", 10000, 50000);
    AddText(page, std::string(20000, 'W'), 10000, 60000);
    AddText(page, "weit draussen", -2000000000, 2000000000);
    // The wrapped text is given both as separate lines and as the joined FText, with full
    // justification and tabs.
    auto& wrapped = AddText(page, "", 10000, 70000, 80000, 30000);
    wrapped.FWrappedText.Add("erste (Zeile)\\");
    wrapped.FWrappedText.Add("zweite\tmit\tTabs");
    wrapped.SetTextAlignment(TppTextAlignment::taFullJustified);
    wrapped.FText = "erste (Zeile)\\ zweite\tmit\tTabs";
    auto shape = std::make_unique<TppDrawShape>();
    shape->SetBounds(2000000000, -2000000000, 2000000000, 2000000000);
    page.AddDrawCommand(std::move(shape));
    // Commands without a renderer of their own become pictures of themselves; a box too big
    // for any picture is left out.
    auto huge = std::make_unique<TppDrawBorder>();
    huge->SetBounds(0, 0, 2000000000, 2000000000);
    page.AddDrawCommand(std::move(huge));
    auto small = std::make_unique<TppDrawBorder>();
    small->SetBounds(150000, 20000, 20000, 10000);
    page.AddDrawCommand(std::move(small));
    auto rotated = std::make_unique<TppDrawText>();
    rotated->FText = "gedreht";
    rotated->FAngle = 90;
    rotated->SetBounds(150000, 100000, 8000, 40000);
    page.AddDrawCommand(std::move(rotated));
    WritePages(*device, pages);
    ExpectConsistentXref(ReadFile(file));
    ExpectQpdfClean(file);
    // The first image on page 1 is the small border at 236 by 118 pixels, the same 2:1 proportion
    // as its 20000 by 10000 bounds.
    const TToolResult images = RunTool({"pdfimages", "-list", file.string()});
    EXPECT_EQ(images.Status, 0);
    EXPECT_TRUE(std::regex_search(images.Output, std::regex("\n +1 +0 +image +236 +118 +rgb ")))
        << images.Output;
    const std::string text = PdfToText(file);
    // pdftotext must return the delimiters and backslash exactly as given, and the CR LF inside a
    // text disappears, which joins the two halves into "Zeilenwechsel".
    EXPECT_THAT(text, HasSubstr("Klammern ( und ) und \\ Schraeg"));
    EXPECT_THAT(text, HasSubstr("Zeilenwechsel"));
    EXPECT_THAT(text, HasSubstr("offen ( ohne Ende \\"));
    EXPECT_THAT(text, HasSubstr("erste (Zeile)\\"));
}

TEST_F(PdfDeviceTest, AUnicodeFontWithoutAnyGlyphStillWritesEveryObjectItRefersTo) {
    // The composite font of a text is registered before its glyphs are looked up; when the
    // face has none of them the widths list ends up empty, and the descendant font's /W must
    // still name an object of the file.
    struct TCase {
        const char* Name;
        const char* Text;
        TppFontEncoding Encoding;
    };
    // Every case yields a text with no glyph in the face. Even with ANSI encoding, a character
    // outside the code page must lead to a composite font, as the assertion below requires.
    const TCase cases[] = {
        // U+0378 is unassigned: no face has a glyph for it.
        {"unassigned character, unicode encoding", "\xCD\xB8", TppFontEncoding::feUnicode},
        {"unassigned character beyond the ANSI code page", "\xCD\xB8", TppFontEncoding::feAnsi},
        {"line breaks only, unicode encoding", "\r\n", TppFontEncoding::feUnicode},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path file = FDir / "ohne-glyphen.pdf";
        auto device = NewDevice(file);
        TppPDFSettings settings;
        settings.SetFontEncoding(c.Encoding);
        device->SetPDFSettings(settings);
        std::vector<std::unique_ptr<TppPage>> pages;
        pages.push_back(NewPage(1));
        AddText(*pages[0], c.Text, 10000, 10000);
        WritePages(*device, pages);

        const std::string pdf = ReadFile(file);
        ExpectConsistentXref(pdf);
        ExpectQpdfClean(file);
        const auto objects = ObjectsInFileOrder(pdf);
        std::smatch m;
        // Zero means no composite font was found; otherwise the value is the indirect /W number of
        // the last CIDFontType2 object.
        int32_t widths = 0;
        for (const auto& o : objects)
            if (o.Text.find("/Subtype /CIDFontType2\r\n") != std::string::npos &&
                std::regex_search(o.Text, m, std::regex("\r\n/W ([0-9]+) 0 R\r\n")))
                widths = std::stoi(m[1]);
        ASSERT_NE(widths, 0) << "the text has a composite font";
        // The widths object must exist and hold an empty array.
        EXPECT_THAT(Object(objects, widths).Text,
                    ::testing::EndsWith(" 0 obj\r\n[ ]\r\nendobj\r\n"));
    }
}

// The folder "fehlt" is never created, so StartJob cannot open the file, and the error must be
// message 67 formatted with the full path.
TEST_F(PdfDeviceTest, AFileThatCannotBeCreatedGivesMessage67WithItsName) {
    const std::string name = (FDir / "fehlt" / "x.pdf").string();
    auto device = NewDevice(name);
    try {
        device->StartJob();
        FAIL() << "no error";
    } catch (const EPrintError& e) {
        EXPECT_EQ(std::string(e.what()), ppFormatMessage(67, {name}));
        EXPECT_THAT(std::string(e.what()), HasSubstr(name));
    }
}

TEST_F(PdfDeviceTest, ACancelledJobLeavesNoFileAndKeepsTheOldOne) {
    const fs::path file = FDir / "keep.pdf";
    { std::ofstream(file) << "alt"; }
    auto device = NewDevice(file);
    std::vector<std::unique_ptr<TppPage>> pages;
    pages.push_back(NewPage(1));
    AddText(*pages[0], "Abbruch", 10000, 20000);
    // Cancelling after a page has been received must keep the old contents and leave no other
    // file, so the count of 1 is keep.pdf alone.
    device->StartJob();
    device->ReceivePage(*pages[0]);
    device->CancelJob();
    EXPECT_EQ(ReadFile(file), "alt");
    EXPECT_EQ(std::distance(fs::directory_iterator(FDir), fs::directory_iterator()), 1);

    // The same device runs the next job from a clean registry.
    WritePages(*device, pages);
    ExpectConsistentXref(ReadFile(file));
    ExpectQpdfClean(file);
}

// Shape type 42 is not a supported type, so the second page throws EInvalidPropertyError after the
// first page has already been received.
TEST_F(PdfDeviceTest, AFailingPageLeavesNoPartialFile) {
    const fs::path file = FDir / "fails.pdf";
    auto device = NewDevice(file);
    std::vector<std::unique_ptr<TppPage>> pages;
    pages.push_back(NewPage(1));
    AddText(*pages[0], "gut", 10000, 20000);
    pages.push_back(NewPage(2));
    auto shape = std::make_unique<TppDrawShape>();
    shape->FShapeType = static_cast<TShapeType>(42);
    shape->SetBounds(0, 0, 1000, 1000);
    pages[1]->AddDrawCommand(std::move(shape));
    device->StartJob();
    device->ReceivePage(*pages[0]);
    try {
        device->ReceivePage(*pages[1]);
        FAIL() << "no error";
    } catch (const EInvalidPropertyError& e) {
        EXPECT_STREQ(e.what(), "ShapeType not supported");
    }
    device->CancelJob(); // what the publisher does with a failing job
    // After CancelJob, neither the target file nor any other file may remain in the folder.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::is_empty(FDir));
}

// The whole run as the program does it: archive reader, producer, publisher, PDF device.
TEST_F(PdfDeviceTest, ArchiveReaderWritesThePdfWithItsSettings) {
    // The reader creates its own device, so the time zone and class registration are set up here
    // rather than by NewDevice, and the clock and identifier are fixed in OnFileDeviceCreate.
    UseBerlinTime();
    RegisterModelClasses();
    RegisterPDFDevices();
    const fs::path archive = FDir / "bericht.raf";
    test::TArchiveBuilder::WritePages(archive, 3, [](TppPage& page, int32_t n) {
        page.FFinal = true;
        AddText(page, "Archivseite " + std::to_string(n), 20000, 30000);
        auto& link = AddText(page, "weiter", 20000, 50000, 30000, 6000);
        // n % 3 + 1 links page 1 to 2, page 2 to 3 and page 3 to 1.
        link.FHyperlink = std::to_string(n % 3 + 1);
    });
    const fs::path pdfFile = FDir / "bericht.pdf";
    TppArchiveReader reader;
    reader.SetArchiveFileName(archive.string());
    reader.SetDeviceType("PDF");
    reader.SetTextFileName(pdfFile.string());
    reader.ShowPrintDialog = false;
    reader.ShowCancelDialog = false;
    reader.PDFSettings().SetAuthor("Abteilung");
    reader.OnFileDeviceCreate = [](TppDevice& device) {
        auto& pdf = dynamic_cast<TppPDFDevice&>(device);
        pdf.SetFileID(kFileID);
        pdf.Clock = [] { return kJobStart; };
    };
    reader.Print();
    const std::string pdf = ReadFile(pdfFile);
    EXPECT_THAT(pdf, HasSubstr("/Author <" + Hex("Abteilung") + ">"));
    EXPECT_THAT(pdf, HasSubstr("/ID[  <" + Hex(kFileID) + ">"));
    // Each page links to the next one (the last to the first) by the page object's number.
    const auto objects = ObjectsInFileOrder(pdf);
    std::vector<int32_t> pageNumbers;
    for (const auto& o : objects)
        if (o.Text.find("/Type /Page\r\n") != std::string::npos)
            pageNumbers.push_back(o.Number);
    ASSERT_EQ(pageNumbers.size(), 3u);
    // Sorting gives page order only if page objects are numbered in page order. Each of the three
    // numbers must then appear as a /Fit destination.
    std::sort(pageNumbers.begin(), pageNumbers.end());
    for (int target : {0, 1, 2}) {
        EXPECT_THAT(
            pdf, HasSubstr("/Dest [" + std::to_string(pageNumbers[size_t(target)]) + " 0 R /Fit]"));
    }
    ExpectConsistentXref(pdf);
    ExpectQpdfClean(pdfFile);
    const std::string text = PdfToText(pdfFile);
    for (int n = 1; n <= 3; ++n)
        EXPECT_THAT(text, HasSubstr("Archivseite " + std::to_string(n)));
}

// Cutting 300 bytes ends the archive inside the second page's 400-character text. Print must
// throw, and the folder must hold only the archive, with no PDF for the page that was read.
TEST_F(PdfDeviceTest, AnArchiveBrokenAfterItsFirstPageLeavesNoPdf) {
    RegisterModelClasses();
    RegisterPDFDevices();
    const fs::path archive = FDir / "kaputt.raf";
    test::TArchiveBuilder::WritePages(archive, 2, [](TppPage& page, int32_t n) {
        page.FFinal = true;
        AddText(page, std::string(400, char('a' + n)), 20000, 30000);
    });
    // Cut the second page short.
    fs::resize_file(archive, fs::file_size(archive) - 300);
    const fs::path pdfFile = FDir / "kaputt.pdf";
    TppArchiveReader reader;
    reader.SetArchiveFileName(archive.string());
    reader.SetDeviceType("PDF");
    reader.SetTextFileName(pdfFile.string());
    reader.ShowPrintDialog = false;
    reader.ShowCancelDialog = false;
    EXPECT_THROW(reader.Print(), EKorvexError);
    EXPECT_FALSE(fs::exists(pdfFile));
    EXPECT_EQ(std::distance(fs::directory_iterator(FDir), fs::directory_iterator()), 1);
}

// The "PDF" entry must be a file device with the pdf extension, its filter and a description built
// from resource string 1074.
TEST(PdfDeviceRegistrationTest, RegisteredUnderPdf) {
    RegisterPDFDevices();
    const TppDeviceClass* c = TppDeviceRegistry::Instance().Find("PDF");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->IsFileDevice);
    EXPECT_EQ(c->DefaultExt, "pdf");
    EXPECT_EQ(c->DefaultExtFilter, "PDF files|*.pdf");
    EXPECT_EQ(c->Description, "PDF " + ppLoadStr(1074));
    // The pointer returned by Create lives until the end of the full expression, which is long
    // enough for the dynamic_cast check.
    EXPECT_NE(dynamic_cast<TppPDFDevice*>(c->Create().get()), nullptr);
}

} // namespace
} // namespace korvex
