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
    // The converter's table, so that the view shows what the converter writes. Its
    // system code pages are those of a Russian system, but "default" text (1) is in the
    // document's own; double-byte text is decoded whole here.
    constexpr int kUnknown = -1;
    switch (const int codePage = bw::CharsetToCodePage(charset, kUnknown)) {
    case kUnknown:
    case kCharsetSystemAnsi: return ansiCodePage;
    case kCharsetSystemOem: return 866;
    case kCharsetSystemMac: return 10007;
    case kCharsetSymbol: return symbolCodePage(symbols::SymbolFont::Symbol);
    case kCharsetShiftJis: return 932;
    case kCharsetHangul: return 949;
    case kCharsetGb2312: return 936;
    default: return codePage;
    }
}

void decodeBytes(const QByteArray& bytes, int codePage, QString& out)
{
    if (isSymbolCodePage(codePage)) {
        for (char b : bytes)
            if (const char32_t c = symbols::glyphToUnicode(symbolFontOf(codePage), static_cast<unsigned char>(b)))
                appendCode(c, out);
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
