#include "platform/core/XmlFileText.h"

#include "platform/core/CodePages.h"

#include <QStringDecoder>

namespace bw::text {

namespace {

// The encoding named in the declaration at the start of head, lower case; empty without one.
QByteArray declaredEncoding(const QByteArray& head)
{
    const QByteArray start = head.left(256);
    if (!start.startsWith("<?xml"))
        return {};
    const qsizetype end = start.indexOf("?>");
    const QByteArray declaration = start.left(end < 0 ? start.size() : end);
    const qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return {};
    qsizetype i = at + 8;
    while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '='))
        ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return {};
    const char quote = declaration[i];
    const qsizetype close = declaration.indexOf(quote, i + 1);
    if (close < 0)
        return {};
    return declaration.mid(i + 1, close - i - 1).toLower();
}

QString decode(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    // A decoder with state keeps a character cut by the end to itself.
    QStringDecoder decoder(encoding);
    QString text = decoder.decode(bytes);
    // The first half of a pair whose second half was cut off.
    if (!text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);
    return text;
}

}  // namespace

QString XmlFileText(const QByteArray& head)
{
    if (head.startsWith("\xFF\xFE"))
        return decode(QStringConverter::Utf16LE, QByteArrayView(head).sliced(2));
    if (head.startsWith("\xFE\xFF"))
        return decode(QStringConverter::Utf16BE, QByteArrayView(head).sliced(2));
    if (head.startsWith("\xEF\xBB\xBF"))
        return decode(QStringConverter::Utf8, QByteArrayView(head).sliced(3));
    const QByteArray encoding = declaredEncoding(head);
    if (encoding == "windows-1251" || encoding == "cp1251")
        return cp::fromCp1251(head);
    return decode(QStringConverter::Utf8, head);
}

}  // namespace bw::text
