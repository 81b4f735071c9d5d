/*
 * Helpers the writers use around converted values. They encode plain text in a run's output
 * encoding, measure a converted value, escape XML, trim or strip control characters, and recover
 * plain text from a value's RTF. They also build file-name stems. ValuePlainText runs
 * RtfConvertValue in preview mode with no markup, then undoes the three escapes the converter
 * writes. Both stem builders pass their parts through SafeFileNamePart, so reserved characters
 * become '-'.
 */
#include "export/core/WriterText.h"

#include "export/core/RtfToText.h"
#include "platform/core/CodePages.h"

namespace bw {

namespace {

// Each character is handled in turn. ASCII goes out as is, and characters windows-1251 has become
// their byte. Anything else becomes a decimal reference. A surrogate pair gives one reference to
// its full code point: U+1F600 becomes "&#128512;". An unpaired surrogate gives a reference to its
// own unit.
QByteArray encodeAnsi(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80) {
            out.append(static_cast<char>(c));
            continue;
        }
        const int b = cp::toCp1251(c);
        if (b >= 0) {
            out.append(static_cast<char>(b));
            continue;
        }
        char32_t code = c;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, text.at(++i).unicode());
        out.append("&#");
        out.append(QByteArray::number(static_cast<uint>(code)));
        out.append(';');
    }
    return out;
}

bool isBelowBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

}  // namespace

QByteArray EncodeForRun(const QString& text, int mode)
{
    QByteArray out;
    AppendForRun(out, text, mode);
    return out;
}

void AppendForRun(QByteArray& out, QStringView text, int mode)
{
    switch (mode) {
    case rmUnicode: {
        // Grows the stream by the text's two bytes a unit, then fills them in.
        const qsizetype start = out.size();
        out.resize(start + 2 * text.size());
        char* p = out.data() + start;
        // Each UTF-16 unit is written low byte first. Surrogate halves are copied unit by unit, as
        // the string holds them.
        for (QChar c : text) {
            *p++ = static_cast<char>(c.unicode() & 0xFF);
            *p++ = static_cast<char>(c.unicode() >> 8);
        }
        break;
    }
    case rmAnsi:
        out.append(encodeAnsi(text.toString()));
        break;
    default:
        out.append(text.toUtf8());
        break;
    }
}

QByteArray LineBreakForRun(int mode)
{
    // A CR LF line break in the run's encoding. In Unicode mode that is four bytes of UTF-16LE.
    return mode == rmUnicode ? QByteArray("\r\0\n\0", 4) : QByteArray("\r\n");
}

int MeasureValue(QByteArrayView converted, int mode)
{
    // Test mode counts UTF-16 units after decoding UTF-8, Unicode mode counts units as bytes / 2,
    // and the other modes count bytes. So "ж" measures 1 in test mode and 2 in preview mode, and a
    // reference in ANSI mode counts all its bytes.
    switch (mode) {
    case rmTest:
        return static_cast<int>(QString::fromUtf8(converted).size());
    case rmUnicode:
        return static_cast<int>(converted.size() / 2);
    default:
        return static_cast<int>(converted.size());
    }
}

QString EscapeXml(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        default: out += c; break;
        }
    }
    return out;
}

QString EscapeXmlAttribute(const QString& text)
{
    QString out = EscapeXml(text);
    // The quotes are replaced after EscapeXml. In the other order, the '&' of "&quot;" would be
    // escaped again to "&amp;quot;".
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    out.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    return out;
}

QString TrimControls(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    // Every unit at or below U+0020 counts as blank here, including NUL, tab and line breaks. A
    // text that is all blank gives an empty string.
    while (first < last && isBelowBlank(text.at(first)))
        ++first;
    while (last > first && isBelowBlank(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

QString StripSpaces(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        // Only these five are removed; other control characters stay.
        case 0: case 9: case 10: case 13: case 32: break;
        default: out += c; break;
        }
    }
    return out;
}

QString ValuePlainText(QByteArrayView rtf)
{
    QByteArray converted;
    RtfConvertValue({rtf, rmPreview, 0}, converted);
    const QString escaped = QString::fromUtf8(converted);
    // The converter escapes exactly these three characters in its UTF-8 output.
    QString out;
    out.reserve(escaped.size());
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        if (escaped.at(i) == QLatin1Char('&')) {
            const QStringView rest = QStringView(escaped).sliced(i);
            if (rest.startsWith(QLatin1String("&amp;"))) {
                out += QLatin1Char('&');
                // The loop's own increment adds the last step: "&amp;" is five units, so i moves
                // on by 4 + 1.
                i += 4;
                continue;
            }
            if (rest.startsWith(QLatin1String("&lt;"))) {
                out += QLatin1Char('<');
                i += 3;
                continue;
            }
            if (rest.startsWith(QLatin1String("&gt;"))) {
                out += QLatin1Char('>');
                i += 3;
                continue;
            }
        }
        out += escaped.at(i);
    }
    // Converted values can end with their held line breaks, so trailing CR and LF are dropped.
    while (out.endsWith(QLatin1Char('\n')) || out.endsWith(QLatin1Char('\r')))
        out.chop(1);
    return out;
}

QString SafeFileNamePart(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        // Control characters, DEL and the path-reserved characters all become '-'.
        if (u < 0x20 || u == 0x7F || QStringView(u"/\\:*?\"<>|").contains(c))
            c = QLatin1Char('-');
    }
    return out;
}

QString JournalFileStem(const JournalStemValues& values, bool strict)
{
    const QString none = QStringLiteral("-");
    const QString issn = values.Issn.left(8);
    // In strict mode, an empty ISSN or year gives "_" alone. Otherwise each empty part becomes
    // "-". For example, ISSN "12345678", volume "5", no issue and no year give "12345678_-_5_-_".
    if (strict && issn.isEmpty())
        return QStringLiteral("_");
    // The year is the first four characters of Date, falling back to OlderDate when Date is empty.
    QString year = values.Date.left(4);
    if (year.isEmpty())
        year = values.OlderDate.left(4);
    if (strict && year.isEmpty())
        return QStringLiteral("_");
    auto part = [&none](const QString& value) { return value.isEmpty() ? none : SafeFileNamePart(value); };
    return part(issn) + QLatin1Char('_') + part(year) + QLatin1Char('_') + part(values.Volume) + QLatin1Char('_')
        + part(values.Issue) + QLatin1Char('_');
}

QString BookFileStem(const QString& isbn)
{
    return SafeFileNamePart(isbn) + QLatin1Char('_');
}

}  // namespace bw
