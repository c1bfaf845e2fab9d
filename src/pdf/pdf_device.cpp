#include "pdf/pdf_device.h"

#include "pdf/fonts/pdf_font_manager.h"

#include "model/outline.h"
#include "model/page.h"
#include "resources/messages.h"

#include <random>

namespace korvex {

namespace {

using U = TppPDFUtils;

} // namespace

TppPDFDevice::TppPDFDevice()
    : FFileID(NewFileID()), FFontManager(std::make_unique<TppPDFFontManager>()) {
    // A new job inside the archive starts a new file only where the whole document can be
    // restarted; the PDF writer keeps one document per job.
    AllowNewFile = false;
}

TppPDFDevice::~TppPDFDevice() {
    ClearDocument();
}

std::string TppPDFDevice::DeviceDescription() const {
    return "PDF " + ppLoadStr(1074);
}

std::string TppPDFDevice::NewFileID() {
    std::random_device device;
    std::mt19937_64 random((uint64_t(device()) << 32) ^ device() ^ uint64_t(std::time(nullptr)));
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string id;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            id += '-';
        id += kDigits[random() & 0xF];
    }
    return id;
}

void TppPDFDevice::SetPDFSettings(const TppPDFSettings& settings) {
    FPDFSettings.Assign(settings);
    FAddFileID = FPDFSettings.UniqueFile();
    FAddDate = FPDFSettings.UniqueFile();
}

void TppPDFDevice::StartJob() {
    if (!StartPrintJob || Busy()) {
        TppFileDevice::StartJob();
        return;
    }
    TppFileDevice::StartJob();
    if (!FOutputStream)
        return;
    ClearDocument();
    FNotices.clear();
    FPDFXRef.SetCreationDate(TppPDFDateTime::FromTime(Clock ? Clock() : std::time(nullptr)));
    FOutputStream->SetPosition(0);
    FBuffer = std::make_unique<TppPDFBufferedStream>(*FOutputStream);
    FPDFXRef.SetOutputStream(FBuffer.get());
    FPDFXRef.SetFontManager(FFontManager.get());
    TStream& stream = *FBuffer;
    U::WriteLine(stream, "%PDF-1.7");
    U::WriteLine(stream, "%\x80\x81\x82\x83");

    auto info = std::make_unique<TppPDFInfo>();
    info->Creator = FPDFSettings.Creator();
    info->Author = FPDFSettings.Author();
    info->Keywords = FPDFSettings.Keywords();
    info->Subject = FPDFSettings.Subject();
    info->Title = FPDFSettings.Title();
    info->CreationDate = FPDFXRef.CreationDate();
    info->AddDate = FAddDate;
    FPDFInfo = &FPDFXRef.Add(std::move(info));
    FPDFProcSet = &FPDFXRef.Add(std::make_unique<TppPDFProcSet>());
    FPDFGState = &FPDFXRef.Add(std::make_unique<TppPDFGState>());
    FPDFPageTree = &FPDFXRef.Add(std::make_unique<TppPDFPageTree>());
    FPDFPageTree->StartPageTree();
    FDocumentOpen = true;
}

void TppPDFDevice::SavePageToFile(TppPage& page) {
    if (!FOutputStream || !FDocumentOpen)
        return;
    FPDFXRef.IncPageNumber();
    const TppPageDef& pageDef = page.PageDef();
    const double pageHeight = U::MicronsToPoints(pageDef.FmmHeight);
    const auto pageWidth = int32_t(std::nearbyint(U::MicronsToPoints(pageDef.FmmWidth)));

    TMemoryStream& content = FPageContent;
    content.Clear();
    auto& contentObject = FPDFXRef.Add([&] {
        auto object = std::make_unique<TppPDFContent>();
        object->SetMemoryStream(&content);
        object->SetCompressionLevel(FPDFSettings.CompressionLevel());
        return object;
    }());
    contentObject.StartContentStream();

    TppPDFRenderContext context;
    context.Stream = &content;
    context.Settings = &FPDFSettings;
    context.XRef = &FPDFXRef;
    context.Fonts = FFontManager.get();
    context.PageHeight = pageHeight;
    context.Notices = &FNotices;
    for (int i = 0; i < page.GetDrawCommandCount(); ++i) {
        TppDrawCommand* command = page.GetDrawCommandForIndex(i);
        if (!command || dynamic_cast<TppOutlineDrawCommand*>(command))
            continue;
        TppPDFRenderer* renderer = FPDFRendererManager.GetRendererForDrawCommand(*command);
        if (!renderer)
            continue;
        renderer->SetContext(context);
        renderer->RenderToPDF(*command);
    }
    contentObject.EndContentStream();
    contentObject.SetMemoryStream(nullptr);

    auto pageObject = std::make_unique<TppPDFPage>();
    pageObject->PageTreeReference = FPDFPageTree->ReferenceNumber();
    pageObject->ProcSetReference = FPDFProcSet->ReferenceNumber();
    pageObject->GStateReference = FPDFGState->ReferenceNumber();
    pageObject->ContentReference = contentObject.ReferenceNumber();
    pageObject->PageHeight = pageHeight;
    pageObject->PageWidth = pageWidth;
    pageObject->PageNo = page.FAbsolutePageNo;
    pageObject->PageIndex = FPDFXRef.PageCount();
    TppPDFPage& added = FPDFXRef.Add(std::move(pageObject));
    added.CreatePage(FPDFXRef);
    FPDFPageTree->AddPageChild(added.ReferenceNumber());
    // Both are written completely; only their offsets are needed from here on.
    FPDFXRef.ReleaseObject(contentObject.ReferenceNumber());
    FPDFXRef.ReleaseObject(added.ReferenceNumber());
}

void TppPDFDevice::FinishDocument() {
    TStream& stream = *FBuffer;
    FPDFPageTree->EndPageTree();
    for (int32_t i = 0; i < FPDFXRef.PDFActionCount(); ++i)
        static_cast<TppPDFAction&>(FPDFXRef.GetPDFActionForIndex(i)).SaveAction(FPDFXRef);
    auto catalog = std::make_unique<TppPDFCatalog>();
    catalog->PageTreeReference = FPDFPageTree->ReferenceNumber();
    catalog->PageLayout = FPDFSettings.PageLayout();
    catalog->PageMode = FPDFSettings.PageMode();
    catalog->PrintScaling = FPDFSettings.PrintScaling();
    FPDFCatalog = &FPDFXRef.Add(std::move(catalog));
    for (int32_t i = 0; i < FPDFXRef.PDFXObjectCount(); ++i)
        static_cast<TppPDFXObject&>(FPDFXRef.GetPDFXObjectForIndex(i)).SaveXObject();
    FFontManager->SaveFonts();
    FXRefPos = stream.Position();
    FPDFXRef.WriteXref(stream);
    U::WriteLine(stream, "trailer");
    U::WriteLine(stream, "<< /Size " + U::IntToStr(FPDFXRef.PDFObjectCount() + 1));
    U::WriteLine(stream, "/Info " + FPDFInfo->Reference());
    U::WriteLine(stream, "/Root " + FPDFCatalog->Reference());
    if (FAddFileID || FPDFSettings.PDFA()) {
        const std::string id = U::BytesToHex(FFileID);
        U::WriteLine(stream, "/ID[  <" + id + "> <" + id + "> ]");
    }
    U::WriteLine(stream, ">>");
    U::WriteLine(stream, "startxref");
    U::WriteLine(stream, U::IntToStr(FXRefPos));
    U::WriteLine(stream, "%%EOF");
    FBuffer->Flush();
}

void TppPDFDevice::EndJob() {
    if (!EndPrintJob || !Busy()) {
        TppFileDevice::EndJob();
        return;
    }
    if (FOutputStream && FDocumentOpen) {
        try {
            FinishDocument();
        } catch (...) {
            ClearDocument();
            TppFileDevice::CancelJob();
            throw;
        }
    }
    ClearDocument();
    TppFileDevice::EndJob();
}

void TppPDFDevice::CancelJob() {
    ClearDocument();
    TppFileDevice::CancelJob();
}

void TppPDFDevice::ClearDocument() {
    // The fonts belong to the registry; the manager only lists them.
    FFontManager->Clear();
    FPDFXRef.Clear();
    FPDFInfo = nullptr;
    FPDFProcSet = nullptr;
    FPDFGState = nullptr;
    FPDFPageTree = nullptr;
    FPDFCatalog = nullptr;
    FDocumentOpen = false;
    // An abandoned document's last bytes go to the file that the job drops anyway.
    FBuffer.reset();
}

} // namespace korvex
