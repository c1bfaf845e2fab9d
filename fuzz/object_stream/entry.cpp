/*
 * Provides two fuzz targets that share a one-time model class registration. FuzzObjectStream reads
 * a page and, if that succeeds, writes it to memory and reads it back. FuzzArchive opens the bytes
 * as an archive and requests pages through a default request.
 */
#include "entry.h"

#include "archive/archive_reader.h"
#include "model/page.h"
#include "model/registration.h"

#include "stream/object_reader.h"
#include "stream/object_writer.h"

#include "platform/core/errors.h"
#include "platform/core/streams.h"

namespace korvex {

namespace {
void RegisterOnce() {
    static const bool registered = [] {
        RegisterModelClasses();
        return true;
    }();
    (void)registered;
}
} // namespace

void FuzzObjectStream(const uint8_t* data, size_t size) {
    RegisterOnce();
    TReadOnlyMemoryStream stream(data, size);
    TppPage page;
    try {
        // Only this first read may fail quietly; errors while writing or reading the copy back are
        // not caught and reach the fuzzer.
        ReadComponentFromStream(stream, page);
    } catch (const EKorvexError&) {
        return;
    }
    // What was read must write and read again.
    TMemoryStream again;
    WriteComponentToStream(again, page);
    again.SetPosition(0);
    TppPage back;
    ReadComponentFromStream(again, back);
}

void FuzzArchive(const uint8_t* data, size_t size) {
    RegisterOnce();
    TReadOnlyMemoryStream stream(data, size);
    TppArchiveReader reader;
    reader.SetArchiveStream(&stream);
    try {
        reader.ArchivePageCount();
        TppPageRequest all;
        int pages = 0;
        reader.OnReceivePage = [&](TppPage&) { ++pages; };
        reader.RequestPage(all);
    } catch (const EKorvexError&) {
    }
}

} // namespace korvex
