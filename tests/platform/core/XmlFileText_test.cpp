// The start of an XML file read as text, in each encoding the XML runs write and as the
// bytes may be cut anywhere.
#include "platform/core/CodePages.h"
#include "platform/core/XmlFileText.h"

#include <gtest/gtest.h>

namespace {

// The QString's UTF-16 code units are taken as raw bytes in host order, two bytes per unit. The
// result is little-endian only on a little-endian host, and the cases rely on that.
QByteArray utf16le(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Builds on utf16le and swaps each byte pair. utf16le always yields an even count, so no byte is
// left unpaired.
QByteArray utf16be(const QString& text)
{
    QByteArray bytes = utf16le(text);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

}  // namespace

TEST(XmlFileText, EachEncodingOfTheRunsAndOthers)
{
    // The body mixes Cyrillic, guillemets and a Greek alpha. ansiBody drops the alpha, which
    // windows-1251 cannot hold, so the windows-1251 cases can round-trip exactly.
    const QString body = QStringLiteral("\r\n<journal><title>Вестник «Науки» α</title></journal>\r\n");
    // This declaration names no encoding, so the cases that use it are decided by their byte-order
    // mark alone.
    const QString unicodeDecl = QStringLiteral("<?xml version=\"1.0\" standalone=\"no\" ?>");
    const QString ansiDecl = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
    const QString utf8Decl = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    const QString ansiBody = QStringLiteral("\r\n<journal><title>Вестник «Науки»</title></journal>\r\n");
    const struct
    {
        const char* what;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"unicode run: UTF-16LE after its mark", QByteArray("\xFF\xFE", 2) + utf16le(unicodeDecl + body),
         unicodeDecl + body},
        {"UTF-16BE after its mark", QByteArray("\xFE\xFF", 2) + utf16be(unicodeDecl + body), unicodeDecl + body},
        {"check run: UTF-8 by its declaration", (utf8Decl + body).toUtf8(), utf8Decl + body},
        {"UTF-8 after its mark", QByteArray("\xEF\xBB\xBF") + (unicodeDecl + body).toUtf8(), unicodeDecl + body},
        {"ansi run: windows-1251 by its declaration", bw::cp::toCp1251Bytes(ansiDecl + ansiBody), ansiDecl + ansiBody},
        {"the declaration in single quotes, upper case",
         bw::cp::toCp1251Bytes(QStringLiteral("<?xml version='1.0' encoding='WINDOWS-1251'?>") + ansiBody),
         QStringLiteral("<?xml version='1.0' encoding='WINDOWS-1251'?>") + ansiBody},
        {"no declaration: UTF-8", body.toUtf8(), body},
        {"an encoding named outside the declaration is no encoding",
         QByteArray("<?xml version=\"1.0\"?><a encoding=\"windows-1251\">") + QStringLiteral("ж").toUtf8(),
         QStringLiteral("<?xml version=\"1.0\"?><a encoding=\"windows-1251\">ж")},
        {"nothing", QByteArray(), QString()},
        {"only a mark", QByteArray("\xFF\xFE", 2), QString()},
        {"bytes that are no UTF-8", QByteArray("a\xC3(b"), QStringLiteral("a\uFFFD(b")},
    };
    // Each case compares the whole decoded text. The mark never appears in the result. Invalid
    // UTF-8 becomes U+FFFD, as the last case shows: the lead byte 0xC3 followed by '(' turns into
    // one replacement character, and '(' and 'b' survive.
    for (const auto& c : cases)
        EXPECT_EQ(bw::text::XmlFileText(c.bytes), c.text) << c.what;
}

TEST(XmlFileText, ACharacterCutByTheEndIsLeftOut)
{
    // Ж and ж are single UTF-16 units and two UTF-8 bytes each. The emoji lies outside the BMP, so
    // it is a surrogate pair in UTF-16 and a four-byte sequence in UTF-8.
    const QString text = QStringLiteral("<a>Жж😀</a>");
    const QByteArray le = QByteArray("\xFF\xFE", 2) + utf16le(text);
    const QByteArray u8 = text.toUtf8();
    const QString ascii = QStringLiteral("<a>");
    // Cut inside a UTF-16 unit, inside a surrogate pair, inside a UTF-8 sequence.
    const struct
    {
        const char* what;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"UTF-16: half a unit", le.left(2 + 2 * 4 + 1), QStringLiteral("<a>Ж")},
        {"UTF-16: whole units", le.left(2 + 2 * 5), QStringLiteral("<a>Жж")},
        {"UTF-16: half a surrogate pair", le.left(2 + 2 * 6), QStringLiteral("<a>Жж")},
        {"UTF-16: a pair and a half unit", le.left(2 + 2 * 7 + 1), QStringLiteral("<a>Жж😀")},
        {"UTF-8: half a letter", u8.left(4), ascii},
        {"UTF-8: three quarters of an emoji", u8.left(3 + 4 + 3), QStringLiteral("<a>Жж")},
        {"UTF-8: whole", u8, text},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bw::text::XmlFileText(c.bytes), c.text) << c.what;
}
