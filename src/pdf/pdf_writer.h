#pragma once

#include "output/pdf_settings.h"
#include "platform/core/spare_work.h"
#include "platform/core/streams.h"
#include "platform/core/units.h"
#include "stream/idents.h"

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// The low-level PDF writer: how lines, numbers, texts and streams are written, the object base
// class and the object registry with its cross-reference table. Every PDF object of the
// program is written through these helpers, so the whole file follows one set of rules:
// lines end in CR LF, reals use at most five decimals with a point, stream lengths are
// patched into nine reserved blanks.

namespace korvex {

class TppPDFFontManager;
class TppPDFSecurity;

// A local date and time with its offset from universal time, as the information dictionary
// writes it.
struct TppPDFDateTime {
    int32_t Year = 2000;
    int32_t Month = 1;
    int32_t Day = 1;
    int32_t Hour = 0;
    int32_t Minute = 0;
    int32_t Second = 0;
    int32_t UtcOffsetMinutes = 0; // local time minus universal time

    // The local date and time of a moment, with the offset in force then.
    static TppPDFDateTime FromTime(std::time_t moment);
};

class TppPDFUtils {
public:
    // Text, then CR LF.
    static void WriteLine(TStream& stream, std::string_view line);
    // Text without line end.
    static void WriteMem(TStream& stream, std::string_view text);
    // UTF-8 text converted to Windows-1252 bytes, with and without CR LF.
    static void WriteCP1252Line(TStream& stream, std::string_view utf8);
    static void WriteCP1252Mem(TStream& stream, std::string_view utf8);

    // UTF-8 to Windows-1252; characters the code page lacks become '?', and bytes that are
    // not valid UTF-8 are taken as Windows-1252 already.
    static std::string Utf8ToCP1252(std::string_view utf8);

    // "0.0####": at least one digit on each side of the point, at most maxDecimals decimals,
    // rounded there, trailing zeros past the first decimal dropped, never an exponent and
    // never a locale's separator. Values that are not finite are written 0.0. At most nine
    // decimals.
    static std::string FormatReal(double value, int32_t maxDecimals = 5);
    // FormatReal appended to a string, for lines built in a reused buffer.
    static void AppendReal(std::string& out, double value, int32_t maxDecimals = 5);
    static std::string IntToStr(int64_t value);

    // "r g b" of a colour (system colours resolved), each byte / 255 rounded to three
    // decimals half to even.
    static std::string ConvertRGB(TColor color);
    static void AppendRGB(std::string& out, TColor color);
    // "yyyymmddhhnnss" followed by the offset as +hh'mm (or -hh'mm).
    static std::string DateToPDF(const TppPDFDateTime& dateTime);
    // Lower-case hex of the Windows-1252 bytes of a UTF-8 text.
    static std::string StrToHex(std::string_view utf8);
    // The bytes of a PDF text string: the text itself when it is ASCII, else UTF-16 big endian
    // with byte order mark.
    static std::string TextStringBytes(std::string_view utf8);
    // Lower-case hex of raw bytes.
    static std::string BytesToHex(std::string_view bytes);

    static double MicronsToPoints(double microns) { return microns * kPdfInchesPerMicron * 72.0; }
    static int32_t MicronsToPixels(double microns, int32_t ppi);
    static double PixelsToPoints(double pixels, int32_t ppi) { return pixels / ppi * 72.0; }
    static double PointsToPixels(double points, int32_t ppi) { return points / 72.0 * ppi; }

    // zlib level of a compression setting: 0, 1, -1 (zlib's default) and 9.
    static int32_t ZlibLevel(TCompressionLevel level);
    // Replaces the stream's content by its zlib form (window bits 15, memory level 8, default
    // strategy). A level of none still gives a zlib stream, of stored blocks.
    static void CompressStream(TMemoryStream& stream, TCompressionLevel level);

    // Writes the nine blanks that a stream's /Length value replaces later (no line end) and
    // returns the position of the first blank.
    static int64_t WriteReservedLength(TStream& stream);
    // Writes the length over the reserved blanks and returns to the previous position.
    static void PatchLength(TStream& stream, int64_t reservedPosition, int64_t length);
};

// Collects the many short writes of the PDF writer in memory and hands them to the target
// stream in large blocks. Seeking back into bytes not yet handed on (the /Length patches)
// changes them in memory. Flush before the target is closed; the destructor flushes too but
// cannot report a failure.
class TppPDFBufferedStream final : public TStream {
public:
    explicit TppPDFBufferedStream(TStream& target);
    ~TppPDFBufferedStream() override;

    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    int64_t Size() const override;
    int64_t Position() const override { return FCursor; }
    void SetPosition(int64_t position) override { FCursor = position; }
    void Flush();

private:
    static constexpr size_t kBlockSize = 256 * 1024;
    TStream& FTarget;
    std::vector<uint8_t> FBuffer; // the bytes from FStart on
    int64_t FStart = 0;
    int64_t FCursor = 0;
};

// Runs the costly, self-contained part of a page (compressing and encrypting its content) on
// worker threads while the caller goes on with the next page, and hands the results back to the
// caller's thread in the order they were submitted, so that the file is written in one order
// whatever the number of workers.
//
// Submit(work, finish): `work` runs on a worker and may touch only what the caller leaves
// alone until `finish`; `finish` runs on the caller's thread, inside a later Submit or Drain,
// after `work` completed. At most Capacity() tasks are unfinished at a time: when the queue is
// full, Submit runs the oldest task not yet started itself, or waits for the oldest, so memory
// does not grow with the number of pages. Drain, too, runs what no worker has started.
// An exception of `work` is rethrown on the caller's thread in place of its `finish`; the
// tasks after it stay queued until Cancel. Cancel waits for the running work, drops every
// task without calling its `finish` and leaves the queue ready for the next job.
//
// A queue without workers of its own runs its tasks on the caller's thread and on a thread lent
// to it (see TSpareWork).
class TppPDFPageQueue final : public TSpareWork {
public:
    // workers >= 0
    explicit TppPDFPageQueue(int32_t workers);
    ~TppPDFPageQueue() override;
    TppPDFPageQueue(const TppPDFPageQueue&) = delete;
    TppPDFPageQueue& operator=(const TppPDFPageQueue&) = delete;

    int32_t Workers() const { return int32_t(FThreads.size()); }
    // Without workers, a few pages wait so that a lent thread finds some when it comes by.
    size_t Capacity() const { return FThreads.empty() ? 4 : FThreads.size() + 1; }
    void Submit(std::function<void()> work, std::function<void()> finish);
    // Waits for every task and runs the remaining finishes in order.
    void Drain();
    void Cancel();

    bool RunOne() override;
    void SetWake(std::function<void()> wake) override;

private:
    struct TTask {
        std::function<void()> Work;
        std::function<void()> Finish;
        std::exception_ptr Error;
        bool Started = false;
        bool Done = false;
    };
    void WorkerLoop();
    // The oldest task not yet started, marked as started; null when there is none. FLock held.
    std::shared_ptr<TTask> TakeUnstarted();
    void RunTask(TTask& task, std::unique_lock<std::mutex>& lock);
    // Runs the finishes of the leading completed tasks; with `wait`, first waits until the
    // oldest task is done. Finishes run with the lock released.
    void CollectFinished(bool wait);

    std::mutex FLock;
    std::condition_variable FWorkAvailable;
    std::condition_variable FWorkDone;
    // Submission order; workers take the first task not yet started.
    std::deque<std::shared_ptr<TTask>> FTasks;
    size_t FRunning = 0;
    bool FStopping = false;
    std::function<void()> FWake; // called with FLock held
    std::vector<std::thread> FThreads;
};

// Base of every numbered object. The registry owns the objects; an object keeps a pointer to
// the output stream it was registered on, which outlives the job.
//
// The text of every object lies between WriteObjectStart and WriteObjectEnd, whoever writes it
// (the object itself, or the font that writes its companions): the start is the one place that
// records an object's offset. The cross-reference table refuses an object that was registered
// but never completely written, so no reference in the file can point at nothing.
class TppPDFObject {
public:
    TppPDFObject() = default;
    virtual ~TppPDFObject() = default;
    TppPDFObject(const TppPDFObject&) = delete;
    TppPDFObject& operator=(const TppPDFObject&) = delete;

    // Called once by the registry: records stream and number. Objects that are complete at
    // registration write themselves here; the others write later.
    virtual void Write(TStream& stream, int32_t number);

    // Writes the line number, " 0 obj" at the stream's current position and records that
    // position as the object's offset. Throws EReportError when the object was started before.
    void WriteObjectStart(TStream& stream);
    // Writes the line "endobj"; the object is complete from here on. Throws EReportError when
    // the object was not started.
    void WriteObjectEnd(TStream& stream);
    bool Written() const { return FWriteState == TWriteState::wsWritten; }

    // The position of "number 0 obj"; -1 until the object is started.
    int64_t Offset() const { return FByteOffset; }
    int32_t ReferenceNumber() const { return FReferenceNumber; }
    // number, " 0 R"
    std::string Reference() const;
    // Set by the registry when the document is encrypted; owned by the encryption dictionary.
    const TppPDFSecurity* Security() const { return FSecurity; }
    void SetSecurity(const TppPDFSecurity* security) { FSecurity = security; }
    bool Encrypted() const { return FSecurity != nullptr; }
    // Bytes of a string or stream of this object as the file stores them: encrypted under the
    // object's key when the document is encrypted, else unchanged. objectNumber defaults to this
    // object's own number (an object built before registration passes its future number).
    std::string EncryptBytes(std::string_view bytes, int32_t objectNumber = 0) const;
    void EncryptStream(TMemoryStream& stream, int32_t objectNumber = 0) const;
    // "<hex>" of a string: the encrypted bytes when the document is encrypted.
    std::string HexString(std::string_view bytes) const;

    virtual bool IsXObject() const { return false; }
    virtual bool IsAction() const { return false; }
    // The encryption dictionary: its registration makes every later object encrypted.
    virtual const TppPDFSecurity* EncryptSecurity() const { return nullptr; }

protected:
    TStream* FOutputStream = nullptr;
    int32_t FReferenceNumber = 0;
    const TppPDFSecurity* FSecurity = nullptr;

private:
    enum class TWriteState { wsNotStarted, wsStarted, wsWritten };
    TWriteState FWriteState = TWriteState::wsNotStarted;
    int64_t FByteOffset = -1;
};

// The objects of one document in registration order; an object's number is its position,
// counted from 1. Lives as long as its device and is cleared after each job.
class TppPDFXref {
public:
    TppPDFXref() = default;
    TppPDFXref(const TppPDFXref&) = delete;
    TppPDFXref& operator=(const TppPDFXref&) = delete;

    // Takes ownership, numbers the object and calls its Write with the output stream, which
    // must be set. Returns the object.
    template <typename T> T& Add(std::unique_ptr<T> object) {
        T& result = *object;
        AddObject(std::unique_ptr<TppPDFObject>(std::move(object)));
        return result;
    }
    int32_t AddObject(std::unique_ptr<TppPDFObject> object);

    // "xref", the subsection of every object and the free entry; each entry 20 bytes. Throws
    // EReportError when an object was never completely written.
    void WriteXref(TStream& stream) const;
    // Frees an object that is completely written and will not be asked for again; its
    // number and offset stay. Long documents keep only a few bytes per finished page this way.
    // An object not yet written is kept.
    void ReleaseObject(int32_t number);
    // Frees every object and forgets pages, date and stream.
    void Clear();

    void SetOutputStream(TStream* stream) { FOutputStream = stream; }
    TStream* OutputStream() const { return FOutputStream; }

    int32_t PageCount() const { return FPageCount; }
    void IncPageNumber() { ++FPageCount; }
    // The page object's number for an absolute page number; 0 when there is none.
    int32_t PageRefForPageNo(int32_t pageNo) const;
    void SetPageRef(int32_t pageNo, int32_t reference);

    int32_t PDFObjectCount() const { return int32_t(FPDFObjectList.size()); }
    int32_t PDFXObjectCount() const { return int32_t(FPDFXObjectList.size()); }
    int32_t PDFActionCount() const { return int32_t(FPDFActionList.size()); }
    // Throws EReportError for a released object.
    TppPDFObject& GetPDFObjectForIndex(int32_t index) const;
    // The byte offset of an object, released or not; -1 while it is not started.
    int64_t PDFObjectOffset(int32_t index) const;
    TppPDFObject& GetPDFXObjectForIndex(int32_t index) const { return *FPDFXObjectList.at(index); }
    TppPDFObject& GetPDFActionForIndex(int32_t index) const { return *FPDFActionList.at(index); }

    // The font manager of the document; owned by the device.
    TppPDFFontManager* FontManager() const { return FPDFFontManager; }
    void SetFontManager(TppPDFFontManager* manager) { FPDFFontManager = manager; }

    const TppPDFDateTime& CreationDate() const { return FCreationDate; }
    void SetCreationDate(const TppPDFDateTime& date) { FCreationDate = date; }
    bool FormPDF() const { return FFormPDF; }
    void SetFormPDF(bool value) { FFormPDF = value; }
    const TppPDFSecurity* Security() const { return FSecurity; }

private:
    // An object while it is held, its offset once it is released: one word, as a document of
    // ten thousand pages has twenty thousand entries and more. Objects are aligned, so the
    // low bit tells the two apart.
    class TEntry {
    public:
        explicit TEntry(std::unique_ptr<TppPDFObject> object)
            : FBits(reinterpret_cast<uintptr_t>(object.release())) {}
        TEntry(TEntry&& other) noexcept : FBits(std::exchange(other.FBits, 1)) {}
        TEntry& operator=(TEntry&&) = delete;
        ~TEntry() { delete Object(); }

        TppPDFObject* Object() const {
            return FBits & 1 ? nullptr : reinterpret_cast<TppPDFObject*>(FBits);
        }
        int64_t Offset() const; // of the object, held or released
        void Release();         // keeps the object's offset and lets the object go

    private:
        uintptr_t FBits;
    };
    static_assert(alignof(TppPDFObject) > 1);
    // A deque: a document of many pages grows it without copying the whole list (and holding
    // it twice) at every doubling.
    std::deque<TEntry> FPDFObjectList;
    std::vector<TppPDFObject*> FPDFXObjectList;
    std::vector<TppPDFObject*> FPDFActionList;
    // (page number, page object number), in the order the pages were written.
    mutable std::deque<std::pair<int32_t, int32_t>> FPageRefs;
    mutable bool FPageRefsSorted = true;
    TppPDFFontManager* FPDFFontManager = nullptr;
    TStream* FOutputStream = nullptr;
    int32_t FPageCount = 0;
    bool FFormPDF = false;
    TppPDFDateTime FCreationDate;
    const TppPDFSecurity* FSecurity = nullptr;
};

} // namespace korvex
