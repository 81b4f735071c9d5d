// The reference parser: distributes one bibliographic reference (one line of text) over
// its parts — authors, title, source, place and publisher, year, volume, number, pages,
// URL — by key words, character classes and positions. Tuned to references of the form
// "authors title // source. - place: publisher, year. - volume, number. - pages".
//
// Every position here is a 1-based character position in the text; characters are judged
// by their windows-1251 code (a character that code page cannot write counts as "?").
// The search operations take the text by value and pad their own copy with blanks.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace bw::link {

// What the parser found; empty texts for parts not found.
struct LinkParts
{
    QStringList authors;  // one author per line
    QString title;
    QString source;
    QString publ;  // place of publication and publisher
    QString year;
    QString volume;
    QString number;
    QString pages;
    QString url;
    QStringList unparsed;  // lines of text that fits nowhere
};

// The last year a year search accepts: next year (issues are prepared ahead of their date).
int LastYear();

// --- Character classes (windows-1251 codes) -------------------------------------------
bool IsLatinUpper(QChar c);
bool IsLatinLower(QChar c);
bool IsCyrUpper(QChar c);
bool IsCyrLower(QChar c);
bool IsLetter(QChar c);
bool IsRomanDigit(QChar c);
bool IsDigit(QChar c);
bool IsCapital(QChar c);

// --- Normalisation ---------------------------------------------------------------------
// One replacement of the normalisation: length characters from the 0-based start, in the
// text as it stands after the replacements before it, become text.
struct Replacement
{
    int start = 0;
    int length = 0;
    QString text;
};

struct Normalized
{
    QString text;                    // the line after every replacement
    QList<Replacement> replacements;  // in the order they are made
};

// Dashes become "-", no-break spaces blanks, runs of blanks one blank, and a lead-in
// ("Цит. по:", "In:", "См.:" ...) starting within the first eight characters is deleted
// with everything before it.
Normalized NormalizeLinkText(const QString& line);

// --- Helpers ---------------------------------------------------------------------------
// Without trailing " ", ",", "-", "/", "(", ";", trimmed, the first "В кн.:" cut out,
// trimmed again.
QString CleanLinkField(QString text);
// Trimmed, then without trailing characters that are not letters.
QString TrimTrailingNonLetters(QString text);
// First position of key lying wholly inside [from, to] (from 0 means 1, to 0 means the
// text's length), or 0.
int PosFrom(const QString& text, int from, int to, const QString& key);
// Position of the last occurrence of key inside [from, to], or 0.
int LastPosIn(const QString& text, int from, int to, const QString& key);
// True when the "." at p closes an initial (И.И., Ю., Yu.).
bool IsInitialEnd(const QString& text, int p);
// True when what follows the initial's "." at p does not continue the author list.
bool AuthorListEnds(QString text, int p);
// 1: a capital follows p; 2: " " or "-" and then a capital; 3: "-", " " and a capital; else 0.
int CapitalAhead(const QString& text, int p);
// For the "-" at p that follows "." or ". ": 1 when a capital follows it directly, 2 when
// a blank and a capital follow it; else 0.
int InitialAhead(const QString& text, int p);
// First position in [from, to] holding a letter, else to.
int FirstLetterPos(const QString& text, int from, int to);

// --- Parts -----------------------------------------------------------------------------
// Position of the first URL prefix, or 0; the URL (when more than its prefix) into parts.url.
int FindUrl(QString text, LinkParts& parts);
// Position of the year, or 0; the year into parts.year and the position after it into after.
int FindYear(QString text, int& after, LinkParts& parts);
// Position where the place-and-publisher block starts (to is the year's position), or 0.
int FindPublisher(QString text, int from, int to, LinkParts& parts);
// Position after the author list (searched in the first end characters), or 0.
int ParseAuthors(QString text, int end, LinkParts& parts);
// Position where the source starts, or 0; title and source between from and to.
int ParseTitleSource(QString text, int from, int to, LinkParts& parts);
// Position of the volume's last character, or 0.
int FindVolume(QString text, int from, LinkParts& parts);
// Position of the number's last character, or 0.
int FindNumber(QString text, int from, LinkParts& parts);
// Position of the "." that ends an issue named by a month or season, or 0.
int FindIssueMonth(QString text, int from, LinkParts& parts);
// A position past the pages, or 0.
int FindPages(QString text, int from, LinkParts& parts);
// The text from position from to its end, as one line of the unparsed text.
void PutUnparsed(const QString& text, int from, LinkParts& parts);

// The whole parse of a normalised reference. False when no year was found: then only the
// URL is filled and the whole reference is the unparsed text.
bool ParseLinkText(const QString& text, LinkParts& parts);

}  // namespace bw::link
