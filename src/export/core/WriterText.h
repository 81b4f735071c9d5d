// Text helpers of the XML writers and the HTML previews: encoding text in a run's
// output encoding, measuring converted values, escaping labels, plain text of a value,
// and the file-name stems proposed for delivered XML files and projects.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace bw {

// The text in a run mode's output encoding (TRunMode): UTF-8 in Modes 0 and 1, UTF-16LE
// in Mode 2, windows-1251 in Mode 3 with every character that has no byte there written
// as a decimal character reference "&#N;". ASCII is unchanged in all of them.
QByteArray EncodeForRun(const QString& text, int mode);
// The same, appended to out in place (the writers' stream grows without a copy per text).
void AppendForRun(QByteArray& out, QStringView text, int mode);

// The line break CR LF in a run mode's output encoding.
QByteArray LineBreakForRun(int mode);

// Size of a converted value as the size limits count it. Modes 1 and 2 count UTF-16
// units, so a check run measures what the "unicode" run will measure; Modes 0 and 3
// count bytes.
int MeasureValue(QByteArrayView converted, int mode);

// A label or code put into XML or HTML as element text: "&", "<" and ">" escaped.
QString EscapeXml(const QString& text);
// The same inside an attribute value: quotes escaped as well.
QString EscapeXmlAttribute(const QString& text);

// The text without the characters at or below blank at both ends.
QString TrimControls(const QString& text);
// The text without NUL, TAB, LF, CR and blank characters.
QString StripSpaces(const QString& text);

// The visible text of a value's RTF: converted without markup, unescaped, without the
// line breaks at its end.
QString ValuePlainText(QByteArrayView rtf);

// A part of a file name with every character that a file name cannot hold ("/", "\",
// ":", "*", "?", quotes, "<", ">", "|" and control characters) replaced by "-".
QString SafeFileNamePart(const QString& text);

// The first values of the title fields a journal stem is made of; empty means that the
// field is missing or has no data.
struct JournalStemValues
{
    QString Issn;       // "ISSN/Код Velk"
    QString Date;       // "Дата издания"
    QString OlderDate;  // "Дата выпуска", the older key of the date
    QString Volume;     // "Номер тома"
    QString Issue;      // "Номер выпуска"
};

// ISSN + "_" + year + "_" + volume + "_" + issue + "_", a missing part being "-". With
// strict set, a missing ISSN or year gives "_" alone.
QString JournalFileStem(const JournalStemValues& values, bool strict);
// ISBN + "_", or "_" without an ISBN.
QString BookFileStem(const QString& isbn);

}  // namespace bw
