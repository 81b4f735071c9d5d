#include "platform/core/RtfReaderTokens.h"

#include "export/core/RtfToText.h"

#include "platform/core/CodePages.h"

#include <iconv.h>

#include <cerrno>

namespace bw::rtf::reader {

namespace {

const char* doubleByteCharset(int codePage)
{
    switch (codePage) {
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    default: return nullptr;
    }
}

// Double-byte text through iconv. A byte that starts no valid character is dropped and
// decoding goes on with the next one; an incomplete character at the end is dropped.
void decodeDoubleByte(const QByteArray& bytes, const char* charset, QString& out)
{
    iconv_t cd = iconv_open("UTF-16LE", charset);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return;
    QByteArray buffer(bytes.size() * 4 + 4, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = static_cast<size_t>(buffer.size());
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        const qsizetype produced = buffer.size() - static_cast<qsizetype>(outLeft);
        out += QStringView(reinterpret_cast<const char16_t*>(buffer.constData()), produced / 2);
        if (rc != static_cast<size_t>(-1) || errno == EINVAL)
            break;
        ++in;  // EILSEQ: skip the offending byte
        --inLeft;
    }
    iconv_close(cd);
}

}  // namespace

int charsetToCodePage(int charset, int ansiCodePage)
{
    switch (charset) {
    case 2: return kSymbolCodePage;
    case 77: return 10007;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 866;
    default: return ansiCodePage;
    }
}

void decodeBytes(const QByteArray& bytes, int codePage, QString& out)
{
    if (codePage == kSymbolCodePage) {
        for (char b : bytes)
            if (const char16_t c = bw::SymbolToUnicode(static_cast<unsigned char>(b)))
                out += QChar(c);
        return;
    }
    if (const char* charset = doubleByteCharset(codePage)) {
        decodeDoubleByte(bytes, charset, out);
        return;
    }
    // An unknown code page is read as the operators' system code page.
    const auto* table = cp::singleByteTable(codePage);
    if (!table)
        table = cp::singleByteTable(1251);
    for (char b : bytes) {
        const char16_t c = (*table)[static_cast<unsigned char>(b)];
        if (c != cp::kNoChar)
            out += QChar(c);
    }
}

}  // namespace bw::rtf::reader
