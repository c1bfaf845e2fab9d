/*
 * Writes one PDF file per job in a single pass: StartJob opens the document and registers its
 * fixed objects, SavePageToFile renders each page's draw commands into a content stream and adds
 * the page objects, and EndJob calls FinishDocument, which adds the form, catalog, fonts and
 * cross-reference table and then signs. All of these share FPDFXRef, whose Add order sets the
 * object numbers. When a page queue exists, a page's content is prepared on the queue and
 * WritePendingPage writes it afterwards, so EndJob drains the queue before finishing.
 * ClearDocument cancels queued work and then drops every object pointer; it runs on start, end,
 * cancel and destruction.
 */
#include "pdf/pdf_device.h"

#include "pdf/fonts/pdf_font_manager.h"
#include "pdf/pdf_attachments.h"
#include "pdf/pdf_encrypt.h"
#include "pdf/pdf_forms.h"
#include "pdf/pdf_pdfa.h"
#include "pdf/pdf_signature.h"

#include "model/outline.h"
#include "model/page.h"
#include "output/notices.h"
#include "resources/messages.h"

#include <optional>
#include <random>

namespace korvex {

namespace {

using U = TppPDFUtils;

} // namespace

// Each device gets a fresh random identifier here; SetFileID can replace it before a job.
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

// Draws 32 random hex digits and inserts a dash before the 9th, 13th, 17th and 21st digit, giving
// 36 characters in 8-4-4-4-12 form.
std::string TppPDFDevice::NewFileID() {
    std::random_device device;
    // The seed mixes two random_device draws with the current time, so a random_device that
    // repeats its output still yields different IDs over time.
    std::mt19937_64 random((uint64_t(device()) << 32) ^ device() ^ uint64_t(std::time(nullptr)));
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string id;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            id += '-';
        // Masking with 0xF gives an index from 0 to 15, which always falls within the 16 digit
        // characters.
        id += kDigits[random() & 0xF];
    }
    return id;
}

void TppPDFDevice::SetPDFSettings(const TppPDFSettings& settings) {
    FPDFSettings.Assign(settings);
    // Both flags follow UniqueFile, so applying settings overwrites any earlier SetAddFileID or
    // SetAddDate call.
    FAddFileID = FPDFSettings.UniqueFile();
    FAddDate = FPDFSettings.UniqueFile();
}

void TppPDFDevice::StartJob() {
    // Starts that do not open a new print job, or that come while the device is already busy, are
    // left to the base class and build no document.
    if (!StartPrintJob || Busy()) {
        TppFileDevice::StartJob();
        return;
    }
    // The certificate is read before the file is opened: a wrong password or a damaged
    // certificate leaves no file behind. A named certificate that is missing is an error too,
    // not an unsigned file.
    FSigner.reset();
    const TppPDFDigitalSignatureSettings& signature = FPDFSettings.DigitalSignatureSettings();
    if (signature.SignPDF() && !signature.SignatureFile().empty()) {
        std::string password = signature.SignaturePassword();
        if (OnGetPDFSignaturePassword)
            OnGetPDFSignaturePassword(*this, password);
        FSigner = TppPDFSigner::Load(signature.SignatureFile(), password);
    }
    TppFileDevice::StartJob();
    if (!FOutputStream)
        return;
    ClearDocument();
    // The caller's thread counts as one, so Threads() of 4 gives 3 workers and Threads() of 1
    // gives 0, which removes the queue. A queue with the same worker count is kept from the
    // previous job.
    const int32_t workers = Threads() - 1;
    if (workers < 1)
        FPageQueue.reset();
    else if (!FPageQueue || FPageQueue->Workers() != workers)
        FPageQueue = std::make_shared<TppPDFPageQueue>(workers);
    FNotices.clear();
    // The injected Clock, when set, gives the creation date, and both the info and metadata
    // objects copy it below.
    FPDFXRef.SetCreationDate(TppPDFDateTime::FromTime(Clock ? Clock() : std::time(nullptr)));
    // Writing starts at offset 0 because the cross-reference offsets are measured from the start
    // of the stream.
    FOutputStream->SetPosition(0);
    FBuffer = std::make_unique<TppPDFBufferedStream>(*FOutputStream);
    FPDFXRef.SetOutputStream(FBuffer.get());
    FPDFXRef.SetFontManager(FFontManager.get());
    TStream& stream = *FBuffer;
    U::WriteLine(stream, "%PDF-1.7");
    U::WriteLine(stream, "%\x80\x81\x82\x83");

    // Encryption is object 1, so that every later object is encrypted; never with PDF/A.
    if (FPDFSettings.EncryptSettings().Enabled() && !FPDFSettings.PDFA())
        FPDFEncrypt =
            &FPDFXRef.Add(std::make_unique<TppPDFEncrypt>(FPDFSettings.EncryptSettings(), FFileID));

    // The object order from here on fixes the object numbers: info, procset and graphics state,
    // then metadata, the output intent and profile, the attachments and finally the page tree.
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
    // PrepareAttachments is handed the empty optional, and if it comes back set it goes to the
    // metadata object.
    std::optional<TppPDFInvoiceInfo> invoice;
    const std::vector<TppPDFAttachment> attachments = PrepareAttachments(FPDFSettings, invoice);
    // Metadata is added for PDF/A even when the settings carry no lines of their own.
    if (FPDFSettings.PDFA() || !FPDFSettings.MetaData().Empty()) {
        auto metadata = std::make_unique<TppPDFMetaData>(FPDFSettings, FPDFXRef.CreationDate(),
                                                         invoice ? &*invoice : nullptr);
        // The callback sees the lines before the object is added and may change them.
        if (OnGetPDFMetaData)
            OnGetPDFMetaData(*metadata, metadata->Lines());
        FPDFMetadata = &FPDFXRef.Add(std::move(metadata));
    }
    if (FPDFSettings.PDFA()) {
        FPDFOutputIntent = &FPDFXRef.Add(std::make_unique<TppPDFOutputIntent>());
        FPDFXRef.Add(std::make_unique<TppPDFOutputProfile>());
    }
    AddAttachments(attachments);
    FPDFPageTree = &FPDFXRef.Add(std::make_unique<TppPDFPageTree>());
    FPDFPageTree->StartPageTree();
    FDocumentOpen = true;
}

// Each readable attachment adds a content object and a file specification, in that order. The
// specification's number goes both into the names list and into FFileSpecReferences, which the
// catalog uses for PDF/A-3.
void TppPDFDevice::AddAttachments(const std::vector<TppPDFAttachment>& attachments) {
    auto names = std::make_unique<TppPDFNames>();
    for (const TppPDFAttachment& attachment : attachments) {
        auto content = std::make_unique<TppPDFFileContent>(attachment.FileName,
                                                           FPDFSettings.CompressionLevel());
        // A file that went away since the list was checked is dropped like a missing one.
        if (!content->Open()) {
            NotifyOutputNotice(0, attachment.FileName, "Anhang nicht lesbar; er entfällt.");
            continue;
        }
        // The content number is taken before the object is released, because the specification
        // below refers to it.
        const int32_t contentReference = FPDFXRef.Add(std::move(content)).ReferenceNumber();
        auto spec = std::make_unique<TppPDFFileSpec>();
        spec->Name = attachment.Name;
        spec->Description = attachment.Description;
        spec->Relationship = FPDFSettings.AFRelationship();
        spec->ContentReference = contentReference;
        const int32_t specReference = FPDFXRef.Add(std::move(spec)).ReferenceNumber();
        names->EmbeddedFiles.emplace_back(attachment.Name, specReference);
        FFileSpecReferences.push_back(specReference);
        // The content object is released once its number is recorded; only its reference is used
        // after this.
        FPDFXRef.ReleaseObject(contentReference);
    }
    // With no readable attachment the names object is discarded, and FPDFNames stays null, so the
    // catalog gets no names entry.
    if (!names->EmbeddedFiles.empty())
        FPDFNames = &FPDFXRef.Add(std::move(names));
}

// Returns null while no document is open. Otherwise it hands out the page queue, shared with the
// caller.
std::shared_ptr<TSpareWork> TppPDFDevice::LendThread() {
    if (!FOutputStream || !FDocumentOpen)
        return nullptr;
    // The pages written from here on go through the queue, which the lent thread helps with;
    // a job without workers of its own gets one without any.
    if (!FPageQueue)
        FPageQueue = std::make_shared<TppPDFPageQueue>(0);
    return FPageQueue;
}

void TppPDFDevice::SavePageToFile(TppPage& page) {
    if (!FOutputStream || !FDocumentOpen)
        return;
    // The page counter advances even for a page whose commands all turn out to be skipped.
    FPDFXRef.IncPageNumber();
    const TppPageDef& pageDef = page.PageDef();
    const double pageHeight = U::MicronsToPoints(pageDef.FmmHeight);
    // The width is rounded to whole points, while the height stays fractional because the canvas
    // flips y with it.
    const auto pageWidth = int32_t(std::nearbyint(U::MicronsToPoints(pageDef.FmmWidth)));

    if (FSigner && !FSignatureField) {
        // The invisible signature field goes on the first page written.
        auto field = std::make_unique<TppPDFSignatureField>();
        const std::string& title = FPDFSettings.DigitalSignatureSettings().FieldTitle();
        field->FieldName = title.empty() ? "DigitalSignature_KxDefault" : title;
        // PageCount() is read before this page is added, so it equals the PageIndex the page
        // object gets below, which lets the check near the end bind the field to this page.
        field->PageIndex = FPDFXRef.PageCount();
        FSignatureField = &FPDFXRef.Add(std::move(field));
    }

    // With workers, the page's content and dictionary wait in storage of their own until the
    // content is compressed; without, they go straight into the file.
    std::shared_ptr<TPendingPage> pending;
    if (FPageQueue) {
        // Spare storage from pages already written is reused; a new TPendingPage is only made when
        // none is free.
        if (FSparePages.empty()) {
            pending = std::make_shared<TPendingPage>();
        } else {
            pending = std::move(FSparePages.back());
            FSparePages.pop_back();
        }
    }
    TMemoryStream& content = pending ? pending->Content : FPageContent;
    content.Clear();
    auto& contentObject = FPDFXRef.Add([&] {
        auto object = std::make_unique<TppPDFContent>();
        object->SetMemoryStream(&content);
        object->SetCompressionLevel(FPDFSettings.CompressionLevel());
        return object;
    }());
    // Without a queue the content is streamed straight to the file, so its object header must be
    // written before rendering starts.
    if (!pending)
        contentObject.StartContentStream();

    // A single context serves every renderer on this page and is set again before each command,
    // because renderers are shared across commands.
    TppPDFRenderContext context;
    context.Stream = &content;
    context.Settings = &FPDFSettings;
    context.XRef = &FPDFXRef;
    context.Fonts = FFontManager.get();
    context.PageHeight = pageHeight;
    context.Notices = &FNotices;
    const int commandCount = page.GetDrawCommandCount();
    for (int i = 0; i < commandCount; ++i) {
        TppDrawCommand* command = page.GetDrawCommandForIndex(i);
        // With pages read ahead on another core, the next command is not in this core's cache
        // yet: it is fetched while this one is drawn.
        if (i + 1 < commandCount)
            TppRelative::Prefetch(page.GetDrawCommandForIndex(i + 1));
        // By the class description: a failed dynamic_cast per command costs more here.
        if (!command || command->ClassInfo().InheritsFrom(TppOutlineDrawCommand::StaticClassInfo()))
            continue;
        TppPDFRenderer* renderer = FPDFRendererManager.GetRendererForDrawCommand(*command);
        if (!renderer)
            continue;
        renderer->SetContext(context);
        renderer->RenderToPDF(*command);
    }
    if (!pending) {
        contentObject.EndContentStream();
        contentObject.SetMemoryStream(nullptr);
    }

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
    if (pending) {
        // The dictionary lists the fonts known now; a later page may add more.
        pending->Dictionary.Clear();
        // The dictionary is built now, in page order, so that the file's bytes do not depend on
        // when the worker finishes.
        added.CreateDictionary(FPDFXRef, pending->Dictionary);
    } else {
        added.CreatePage(FPDFXRef);
    }
    FPDFPageTree->AddPageChild(added.ReferenceNumber());
    if (FSignatureField && FSignatureField->PageIndex == added.PageIndex)
        FSignatureField->PageReference = added.ReferenceNumber();
    if (pending) {
        TppPDFContent* contentPointer = &contentObject;
        TppPDFPage* pagePointer = &added;
        // The first task prepares the content. The second writes the content and page through
        // WritePendingPage. Both capture pending, so its streams stay alive until the page is
        // written.
        FPageQueue->Submit([contentPointer, pending] { contentPointer->PrepareContent(); },
                           [this, contentPointer, pagePointer, pending] {
                               WritePendingPage(*contentPointer, *pagePointer, pending);
                           });
        // The objects are not released here, because WritePendingPage still needs them.
        return;
    }
    // Both are written completely; only their offsets are needed from here on.
    FPDFXRef.ReleaseObject(contentObject.ReferenceNumber());
    FPDFXRef.ReleaseObject(added.ReferenceNumber());
}

// The content is written in the csPrepared state, so the preparation done on the queue is not
// repeated. The content comes before the page dictionary, and the storage is then returned to
// FSparePages for the next page.
void TppPDFDevice::WritePendingPage(TppPDFContent& contentObject, TppPDFPage& pageObject,
                                    const std::shared_ptr<TPendingPage>& pending) {
    contentObject.StartContentStream();
    contentObject.EndContentStream(TppPDFContent::TContentState::csPrepared);
    contentObject.SetMemoryStream(nullptr);
    pageObject.WritePage(pending->Dictionary);
    FPDFXRef.ReleaseObject(contentObject.ReferenceNumber());
    FPDFXRef.ReleaseObject(pageObject.ReferenceNumber());
    FSparePages.push_back(pending);
}

void TppPDFDevice::FinishDocument() {
    TStream& stream = *FBuffer;
    // The page tree is closed first, since every page has been added by now.
    FPDFPageTree->EndPageTree();
    if (FSignatureField) {
        // The signature object is sized by the signer's capacity, and Sign fills it after the file
        // is flushed.
        FPDFDigitalSignature = &FPDFXRef.Add(std::make_unique<TppPDFDigitalSignature>(
            FPDFSettings.DigitalSignatureSettings(), FPDFXRef.CreationDate(),
            FSigner->SignatureCapacity()));
        FSignatureField->SignatureReference = FPDFDigitalSignature->ReferenceNumber();
    }
    const std::vector<TppPDFActionForm*> formFields = TppPDFFormFields::Fields(FPDFXRef);
    // The signature field's name is passed in as taken, so no form field ends up with the same
    // name.
    TppPDFFormFields::MakeNamesUnique(
        formFields, FSignatureField ? std::vector<std::string>{FSignatureField->FieldName}
                                    : std::vector<std::string>{});
    for (int32_t i = 0; i < FPDFXRef.PDFActionCount(); ++i)
        static_cast<TppPDFAction&>(FPDFXRef.GetPDFActionForIndex(i)).SaveAction(FPDFXRef);
    int32_t formReference = 0;
    if (FSignatureField || !formFields.empty()) {
        // Form fields and the signature share the one interactive form.
        auto form = std::make_unique<TppPDFForm>();
        form->Signed = FSignatureField != nullptr;
        // NeedAppearances is only set for an unsigned document, and only when the settings ask for
        // it.
        form->NeedAppearances = !FSignatureField && FPDFSettings.NeedAppearances();
        for (const TppPDFActionForm* field : formFields)
            form->Fields.push_back(field->ReferenceNumber());
        if (FSignatureField)
            form->Fields.push_back(FSignatureField->ReferenceNumber());
        // Only Type1 fonts are listed as form resources.
        for (int32_t i = 0; i < FFontManager->GetPDFFontCount(); ++i) {
            const TppPDFFont& font = FFontManager->GetPDFFontForIndex(i);
            if (font.FontType() == TppPDFFontType::pfType1)
                form->Fonts.emplace_back(font.ResourceName(), font.ReferenceNumber());
        }
        formReference = FPDFXRef.Add(std::move(form)).ReferenceNumber();
    }
    auto catalog = std::make_unique<TppPDFCatalog>();
    catalog->PageTreeReference = FPDFPageTree->ReferenceNumber();
    catalog->PageLayout = FPDFSettings.PageLayout();
    catalog->PageMode = FPDFSettings.PageMode();
    catalog->PrintScaling = FPDFSettings.PrintScaling();
    catalog->MetadataReference = FPDFMetadata ? FPDFMetadata->ReferenceNumber() : 0;
    catalog->AcroFormReference = formReference;
    // PDF/A forbids JavaScript.
    if (!FPDFSettings.PDFA()) {
        const std::vector<std::string>& script = FPDFSettings.JavaScript().Lines();
        for (size_t i = 0; i < script.size(); ++i)
            catalog->JavaScript += (i > 0 ? "\r\n" : "") + script[i];
    }
    if (FPDFNames) {
        catalog->NamesReference = FPDFNames->ReferenceNumber();
        // With attachments present, a default page mode opens the attachments panel instead; an
        // explicit mode is kept.
        if (catalog->PageMode == TppPDFPageModeType::ppmDefault)
            catalog->PageMode = TppPDFPageModeType::ppmAttachments;
        const TppPDFAFormatType format = FPDFSettings.PDFAFormat();
        if (format == TppPDFAFormatType::pafPDFA3 || format == TppPDFAFormatType::pafPDFA3_ZUGFeRD)
            catalog->AFReferences = FFileSpecReferences;
    }
    catalog->OutputIntentReference = FPDFOutputIntent ? FPDFOutputIntent->ReferenceNumber() : 0;
    FPDFCatalog = &FPDFXRef.Add(std::move(catalog));
    for (int32_t i = 0; i < FPDFXRef.PDFXObjectCount(); ++i)
        static_cast<TppPDFXObject&>(FPDFXRef.GetPDFXObjectForIndex(i)).SaveXObject();
    FFontManager->SaveFonts();
    if (FPDFEncrypt)
        FPDFEncrypt->WriteDeferred();
    // The cross-reference offset is taken right before the table is written, and startxref repeats
    // it below.
    FXRefPos = stream.Position();
    FPDFXRef.WriteXref(stream);
    U::WriteLine(stream, "trailer");
    // Size is one above the object count, which accounts for object 0, the free head entry of the
    // cross-reference table.
    U::WriteLine(stream, "<< /Size " + U::IntToStr(FPDFXRef.PDFObjectCount() + 1));
    U::WriteLine(stream, "/Info " + FPDFInfo->Reference());
    U::WriteLine(stream, "/Root " + FPDFCatalog->Reference());
    if (FPDFEncrypt)
        U::WriteLine(stream, "/Encrypt " + FPDFEncrypt->Reference());
    // PDF/A and encryption always get an ID, whatever AddFileID is set to; the same value fills
    // both slots.
    if (FAddFileID || FPDFSettings.PDFA() || FPDFEncrypt) {
        const std::string id = U::BytesToHex(FFileID);
        U::WriteLine(stream, "/ID[  <" + id + "> <" + id + "> ]");
    }
    U::WriteLine(stream, ">>");
    U::WriteLine(stream, "startxref");
    U::WriteLine(stream, U::IntToStr(FXRefPos));
    U::WriteLine(stream, "%%EOF");
    // The buffer must be flushed before signing, because Sign works on the output stream itself,
    // not through the buffer.
    FBuffer->Flush();
    if (FPDFDigitalSignature)
        FPDFDigitalSignature->Sign(*FOutputStream, *FSigner);
}

void TppPDFDevice::EndJob() {
    // Only the end of a print job that is actually running finishes a document; any other call
    // goes to the base class.
    if (!EndPrintJob || !Busy()) {
        TppFileDevice::EndJob();
        return;
    }
    if (FOutputStream && FDocumentOpen) {
        try {
            // Draining writes every queued page before the trailer is built, because
            // FinishDocument assumes all pages are in the file.
            if (FPageQueue)
                FPageQueue->Drain();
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
    // Work on pages of this document stops before the objects it refers to go.
    if (FPageQueue)
        FPageQueue->Cancel();
    // The fonts belong to the registry; the manager only lists them.
    FFontManager->Clear();
    FPDFXRef.Clear();
    FPDFEncrypt = nullptr;
    FPDFInfo = nullptr;
    FPDFMetadata = nullptr;
    FPDFOutputIntent = nullptr;
    FPDFNames = nullptr;
    FFileSpecReferences.clear();
    FSignatureField = nullptr;
    FPDFDigitalSignature = nullptr;
    FPDFProcSet = nullptr;
    FPDFGState = nullptr;
    FPDFPageTree = nullptr;
    FPDFCatalog = nullptr;
    FDocumentOpen = false;
    // An abandoned document's last bytes go to the file that the job drops anyway.
    FBuffer.reset();
}

} // namespace korvex
