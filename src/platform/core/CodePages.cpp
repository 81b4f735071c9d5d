/*
 * Converts between single-byte code pages and UTF-16. windows-1251 is handled directly from the
 * fixed table below, in both directions, one byte per code unit. Every other listed code page is
 * built into a 256-entry table by asking iconv for each byte on its own. singleByteTable builds
 * each table at most once under a mutex and keeps it until the program ends, so the pointers it
 * returns stay valid.
 */
#include "platform/core/CodePages.h"

#include <iconv.h>

#include <map>
#include <memory>
#include <mutex>

namespace bw::cp {

namespace {

// windows-1251, bytes 0x80..0xBF (0xC0..0xFF are U+0410..U+044F in order).
constexpr char16_t kHigh1251[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// A null result marks a code page as unknown; singleByteTable checks this before touching its
// cache.
const char* iconvName(int codePage)
{
    switch (codePage) {
    case 874: return "CP874";
    case 866: return "CP866";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 437: return "CP437";
    case 850: return "CP850";
    case 10000: return "MACINTOSH";
    case 10007: return "MAC-CYRILLIC";
    default: return nullptr;
    }
}

std::unique_ptr<std::array<char16_t, 256>> buildTable(int codePage)
{
    auto table = std::make_unique<std::array<char16_t, 256>>();
    // windows-1251 goes through fromCp1251 instead of iconv, so its table always matches the
    // string functions of this file.
    if (codePage == 1251) {
        for (int b = 0; b < 256; ++b)
            (*table)[b] = fromCp1251(static_cast<unsigned char>(b));
        return table;
    }
    const char* name = iconvName(codePage);
    if (!name)
        return nullptr;
    // UTF-16LE fixes the byte order of the output: low byte first, as the unit is assembled below.
    iconv_t cd = iconv_open("UTF-16LE", name);
    // Without a converter there is no table, and the caller gets nullptr.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        char out[8] = {};
        char* inPtr = &in;
        char* outPtr = out;
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        // Resetting before each byte keeps one byte's conversion from affecting the next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset shift state
        size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // CP1255 and CP1258 hold a base letter back in case a combining mark follows:
        // flush it out.
        if (rc != static_cast<size_t>(-1))
            rc = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        // Exactly one UTF-16 unit: anything else (undefined byte, combining output) has no char.
        if (rc == static_cast<size_t>(-1) || inLeft != 0 || sizeof out - outLeft != 2)
            (*table)[b] = kNoChar;
        else
            (*table)[b] = static_cast<char16_t>(static_cast<unsigned char>(out[0])
                                                | (static_cast<unsigned char>(out[1]) << 8));
    }
    iconv_close(cd);
    return table;
}

}  // namespace

char16_t fromCp1251(unsigned char b)
{
    if (b < 0x80)
        return b;
    // Example: byte 0xC5 gives 0x0410 + 5 = U+0415.
    if (b >= 0xC0)
        return static_cast<char16_t>(0x0410 + (b - 0xC0));
    return kHigh1251[b - 0x80];
}

int toCp1251(char16_t c)
{
    if (c < 0x80)
        return c;
    if (c >= 0x0410 && c <= 0x044F)
        return 0xC0 + (c - 0x0410);
    // Only characters outside ASCII and the contiguous block reach this linear search over the 64
    // entries.
    for (int i = 0; i < 64; ++i)
        if (kHigh1251[i] == c)
            return 0x80 + i;
    return -1;
}

QString fromCp1251(const QByteArray& bytes)
{
    // Each byte yields exactly one unit, and the loop writes every slot, so the uninitialized
    // string is fully filled.
    QString s(bytes.size(), Qt::Uninitialized);
    QChar* out = s.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(fromCp1251(static_cast<unsigned char>(bytes[i])));
    return s;
}

QByteArray toCp1251Bytes(const QString& text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = toCp1251(text[i].unicode());
        // The -1 returned for characters that have no byte becomes '?', so the output keeps the
        // text's length.
        out[i] = static_cast<char>(b < 0 ? '?' : b);
    }
    return out;
}

bool fitsCp1251(const QString& text)
{
    for (QChar c : text)
        if (toCp1251(c.unicode()) < 0)
            return false;
    return true;
}

const std::array<char16_t, 256>* singleByteTable(int codePage)
{
    static std::mutex lock;
    static std::map<int, std::unique_ptr<std::array<char16_t, 256>>> cache;
    // The lock stays held while buildTable runs, so concurrent first callers build a table only
    // once. A failed build is cached as nullptr and is not retried.
    std::lock_guard<std::mutex> guard(lock);
    // Unknown code pages are not cached, so odd numbers from documents cannot grow the cache.
    if (codePage != 1251 && !iconvName(codePage))
        return nullptr;
    auto it = cache.find(codePage);
    if (it == cache.end())
        it = cache.emplace(codePage, buildTable(codePage)).first;
    return it->second.get();
}

}  // namespace bw::cp
