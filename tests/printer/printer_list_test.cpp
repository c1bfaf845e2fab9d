#include "cups_server.h"

#include "printer/printer.h"
#include "printer/printer_list.h"

#include "platform/core/errors.h"
#include "resources/messages.h"

#include <algorithm>

namespace korvex {
namespace {

using test::TPrivateCupsServer;

class PrinterListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Server = new TPrivateCupsServer();
        TppPrinterList::Instance().Refresh();
    }
    static void TearDownTestSuite() {
        delete Server;
        Server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(Server && Server->Running()); }
    static TPrivateCupsServer* Server;
};
TPrivateCupsServer* PrinterListTest::Server = nullptr;

TEST_F(PrinterListTest, DestinationsAndDefault) {
    TppPrinterList& list = TppPrinterList::Instance();
    const std::vector<std::string> names = list.PrinterNames();
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[0], "Default");
    EXPECT_EQ(names[1], "Screen");
    EXPECT_NE(std::find(names.begin(), names.end(), "kxppd"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "kxtest"), names.end());
    EXPECT_EQ(list.GetSystemDefaultPrinterName(), "kxtest");

    struct TLookup {
        std::string Name;
        std::string Found;
    };
    for (const TLookup& l : std::vector<TLookup>{{"Default", "kxtest"},
                                                 {"KXPPD", "kxppd"},
                                                 {"HP LaserJet 4 im Lehrerzimmer", "kxtest"},
                                                 {"kxppd on /dev/null", "kxppd"},
                                                 {"Screen", "Screen"}}) {
        TppPrinterInfo* info = list.GetPrinterInfo(l.Name);
        ASSERT_NE(info, nullptr) << l.Name;
        EXPECT_EQ(info->Name(), l.Found) << l.Name;
    }
}

TEST_F(PrinterListTest, CapabilitiesFromTheServer) {
    TppPrinterInfo* info = TppPrinterList::Instance().FindPrinterInfo("kxppd");
    ASSERT_NE(info, nullptr);
    const TppPrinterCapabilities& caps = info->Capabilities();
    EXPECT_EQ(info->CapabilitiesError(), "");
    // The description's A4, Letter and A5 are the Windows papers 9, 1 and 11; custom paper last.
    std::vector<int32_t> ids;
    for (const TppPaper& p : caps.FPapers)
        ids.push_back(p.Id);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), 256);
    std::vector<int32_t> sorted(ids.begin(), ids.end() - 1);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int32_t>{1, 9, 11}));
    const TppPaper& a4 = caps.FPapers[size_t(caps.IndexOfPaperId(9))];
    EXPECT_EQ(a4.Name, "A4 210 x 297 mm");
    EXPECT_EQ(a4.Keyword, "iso_a4_210x297mm");
    // ImageableArea "11.34 14.17 583.66 827.83": 4 mm left and right, 5 mm top and bottom
    EXPECT_NEAR(a4.MarginLeft, 4000, 10);
    EXPECT_NEAR(a4.MarginBottom, 5000, 10);
    std::vector<std::string> trays;
    for (const TppBin& b : caps.FBins)
        trays.push_back(b.Keyword);
    EXPECT_EQ(trays, (std::vector<std::string>{"tray-1", "manual"}));
    EXPECT_TRUE(caps.FDuplex);
    EXPECT_EQ(caps.FResolutionX, 600);
    EXPECT_EQ(caps.FResolutionY, 600);

    // The raw queue states nothing but still has the custom paper.
    TppPrinterInfo* raw = TppPrinterList::Instance().FindPrinterInfo("kxtest");
    ASSERT_NE(raw, nullptr);
    ASSERT_EQ(raw->Capabilities().FPapers.size(), 1u);
    EXPECT_EQ(raw->Capabilities().FPapers[0].Name, "Custom");
}

// The information context of the PPD printer: 600 dpi, A4 at that resolution, gutters from
// the paper's unprintable margins, and landscape turning the gutters with the sheet.
TEST_F(PrinterListTest, PrinterMetrics) {
    TppPrinter printer;
    TppPrinterSetup setup;
    setup.FPrinterName = "kxppd";
    setup.SetmmPaperWidth(210000);
    setup.SetmmPaperHeight(297000);
    setup.FPaperName = "A4";
    printer.SetPrinterSetup(setup);
    EXPECT_EQ(printer.PrinterDescription(), "kxppd");
    EXPECT_EQ(printer.PixelsPerInch(), (TPoint{600, 600}));
    // The description's A4 is 595 x 842 points: 2099 x 2970 tenths of a millimetre; at
    // 600 dpi Round(209.9 x 0.03937 x 600) = Round(4958.26) and Round(297 x 0.03937 x 600) =
    // Round(7015.73).
    EXPECT_EQ(printer.PaperWidth(), 4958);
    EXPECT_EQ(printer.PaperHeight(), 7016);
    // 4 mm left and right: Round(4 x 0.03937 x 600) = Round(94.49); 5 mm top: Round(118.11)
    EXPECT_EQ(printer.PageGutters().Left, 94);
    EXPECT_EQ(printer.PageGutters().Top, 118);
    EXPECT_EQ(printer.PageGutters().Right, 94);
    EXPECT_EQ(printer.PrintableWidth(), 4958 - 94 - 94);

    setup.SetOrientation(TPrinterOrientation::poLandscape);
    printer.SetPrinterSetup(setup);
    EXPECT_EQ(printer.PaperWidth(), 7016);
    EXPECT_EQ(printer.PaperHeight(), 4958);
    EXPECT_EQ(printer.PageGutters().Left, 118); // the sheet's top margin
    EXPECT_EQ(printer.PageGutters().Top, 94);
}

// Without a reachable server the list holds only "Default" and "Screen": printing says so
// with the reason, and the preview's pseudo printer still works.
TEST_F(PrinterListTest, NoServer) {
    const std::string saved = getenv("CUPS_SERVER");
    const std::string gone = (Server->Dir() / "run" / "nicht-da.sock").string();
    setenv("CUPS_SERVER", gone.c_str(), 1);
    TppPrinterList& list = TppPrinterList::Instance();
    list.Refresh();
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(list.GetSystemDefaultPrinterName(), "Screen");

    TppPrinter printer;
    try {
        printer.BeginDoc();
        ADD_FAILURE() << "printing without printers began";
    } catch (const EPrintError& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("Keine Drucker installiert", 0), 0u) << message;
        EXPECT_NE(message.find(gone), std::string::npos) << message;
    }
    EXPECT_FALSE(printer.Printing());

    TppPrinterInfo* screen = list.GetPrinterInfo("Screen");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Capabilities().FPapers.size(), 13u);

    setenv("CUPS_SERVER", saved.c_str(), 1);
    list.Refresh();
    EXPECT_FALSE(list.Empty());
}

// "Screen" is for the preview only.
TEST_F(PrinterListTest, ScreenIsNoPrinter) {
    TppPrinter printer;
    TppPrinterSetup setup;
    setup.FPrinterName = "Screen";
    printer.SetPrinterSetup(setup);
    try {
        printer.BeginDoc();
        ADD_FAILURE() << "printing on the screen began";
    } catch (const EPrintError& e) {
        const std::string message = e.what();
        EXPECT_EQ(message, ppLoadStr(1096));
        EXPECT_NE(
            message.find(
                "Drucker = 'Bildschirm' kann als Vorschau gewählt werden, aber nicht als Drucker"),
            std::string::npos);
    }
}

} // namespace
} // namespace korvex
