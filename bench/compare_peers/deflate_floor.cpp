// The floor under a PDF export: deflating the file's own page content streams and nothing
// else. Inflates every compressed content stream of a PDF, then deflates them all again with
// zlib and, for comparison, with libdeflate at the levels the PDF settings map to (fastest 1,
// default 6, max 9), best of several rounds, in CPU time of this thread.
// korvex-bench-deflate-floor FILE.pdf [ROUNDS]

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Inflates one zlib stream starting at `data`; empty when it is not one.
std::string Inflate(const char* data, size_t available) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(std::min<size_t>(available, 0x7FFFFFFF));
    std::string out;
    char buffer[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    return status == Z_STREAM_END ? out : std::string();
}

// The content streams: compressed streams whose dictionary is neither a font file nor an
// image or form (no /Length1, no /Subtype).
std::vector<std::string> ContentStreams(const std::string& pdf) {
    std::vector<std::string> streams;
    size_t at = 0;
    while ((at = pdf.find("stream", at)) != std::string::npos) {
        const size_t keyword = at;
        at += 6;
        if (keyword >= 3 && pdf.compare(keyword - 3, 3, "end") == 0)
            continue;
        size_t data = at;
        if (pdf.compare(data, 2, "\r\n") == 0)
            data += 2;
        else if (pdf.compare(data, 1, "\n") == 0)
            data += 1;
        else
            continue;
        const size_t dictionary = pdf.rfind(" obj", keyword);
        if (dictionary == std::string::npos)
            continue;
        const std::string head = pdf.substr(dictionary, keyword - dictionary);
        if (head.find("/FlateDecode") == std::string::npos ||
            head.find("/Length1") != std::string::npos ||
            head.find("/Subtype") != std::string::npos)
            continue;
        std::string content = Inflate(pdf.data() + data, pdf.size() - data);
        if (!content.empty())
            streams.push_back(std::move(content));
    }
    return streams;
}

template <typename F> double BestSeconds(int rounds, F&& run) {
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        const double start = CpuSeconds();
        run();
        best = std::min(best, CpuSeconds() - start);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "Aufruf: korvex-bench-deflate-floor DATEI.pdf [RUNDEN]\n";
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::ifstream in(argv[1], std::ios::binary);
    const std::string pdf((std::istreambuf_iterator<char>(in)), {});
    const std::vector<std::string> streams = ContentStreams(pdf);
    size_t total = 0;
    for (const std::string& s : streams)
        total += s.size();
    std::printf("streams %zu bytes %zu\n", streams.size(), total);

    std::vector<unsigned char> out;
    for (const int level : {1, 6, 9}) {
        size_t size = 0;
        const double zlibSeconds = BestSeconds(rounds, [&] {
            size = 0;
            for (const std::string& s : streams) {
                z_stream z{};
                deflateInit2(&z, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
                out.resize(deflateBound(&z, uLong(s.size())));
                z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
                z.avail_in = uInt(s.size());
                z.next_out = out.data();
                z.avail_out = uInt(out.size());
                deflate(&z, Z_FINISH);
                size += out.size() - z.avail_out;
                deflateEnd(&z);
            }
        });
        std::printf("zlib %d seconds %.4f bytes %zu\n", level, zlibSeconds, size);
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
        const double libdeflateSeconds = BestSeconds(rounds, [&] {
            size = 0;
            for (const std::string& s : streams) {
                out.resize(libdeflate_zlib_compress_bound(compressor, s.size()));
                size += libdeflate_zlib_compress(compressor, s.data(), s.size(), out.data(),
                                                 out.size());
            }
        });
        libdeflate_free_compressor(compressor);
        std::printf("libdeflate %d seconds %.4f bytes %zu\n", level, libdeflateSeconds, size);
    }
    return 0;
}
