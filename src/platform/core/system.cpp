#include "platform/core/system.h"

#include <atomic>
#include <clocale>
#include <langinfo.h>
#include <locale.h>

namespace korvex {

namespace {
std::atomic<int> gScreenPpi{96};
std::atomic<char> gDecimalSeparator{'\0'};

char DetectDecimalSeparator() {
    char result = '.';
    if (locale_t loc = newlocale(LC_NUMERIC_MASK, "", locale_t(nullptr))) {
        const char* radix = nl_langinfo_l(RADIXCHAR, loc);
        if (radix && radix[0] && !radix[1]) result = radix[0];
        freelocale(loc);
    }
    return result;
}
} // namespace

int ScreenPixelsPerInch() { return gScreenPpi.load(); }
void SetScreenPixelsPerInch(int ppi) { gScreenPpi.store(ppi > 0 ? ppi : 96); }

char SystemDecimalSeparator() {
    char c = gDecimalSeparator.load();
    if (c == '\0') {
        c = DetectDecimalSeparator();
        gDecimalSeparator.store(c);
    }
    return c;
}

void SetSystemDecimalSeparator(char separator) { gDecimalSeparator.store(separator); }

} // namespace korvex
