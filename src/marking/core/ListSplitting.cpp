#include "marking/core/ListSplitting.h"

#include "platform/core/DocumentText.h"
#include "platform/core/RegExpr.h"

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>

namespace bw::refs {

namespace {

// A surname followed by an initial: "Иванов И.", "Smith J.", "Ivanov Yu.".
const RegExpr& surnameInitial()
{
    static const RegExpr re(QStringLiteral("[A-ZА-Я][-A-zА-я]+[\\t ]+[A-ZА-Я]([a-zа-я])?[.]"));
    return re;
}

// Initials before a surname: "И.И. Иванов", "J. Smith", "Yu.Ivanov".
const RegExpr& initialsSurname()
{
    static const RegExpr re(QStringLiteral("[A-ZА-Я]([a-zа-я])?\\.[ ]*([A-ZА-Я]([a-zа-я])?\\.[ ]*)?[A-ZА-Я][a-zа-я]+"));
    return re;
}

// A patent designation followed somewhere by its seven-character number.
const RegExpr& patent()
{
    static const RegExpr re(QStringLiteral("(Pat\\.|Patent|Пат\\.|Патент).*(\\d|/){7}"));
    return re;
}

// The farthest position at which an author may start behind a numbering.
constexpr qsizetype kLastNumberedStart = 7;

bool isBlankLine(const QString& line)
{
    for (QChar c : line)
        if (c.unicode() > 32)
            return false;
    return true;
}

// An author found at the 1-based position p (p <= 7): a new reference, after a numbering
// when the text before the author is one ("1. ", "[12] ", "3 ").
int authorStart(const QString& line, qsizetype p)
{
    if (p == 1)
        return 1;
    // The author's first character closes the numbering pattern. The author patterns begin
    // with a capital letter, so that character is never special in a pattern.
    const QChar first = line[p - 1];
    const RegExpr numbering(QStringLiteral("^[\\t ]*(\\[)?[\\t ]*[1-9]\\d?(\\])?(\\.)?[\\t ]+") + first);
    if (numbering.isValid() && numbering.position(line.left(p)) > 0)
        return int(p);
    return 1;
}

void removeNumbering(const QTextBlock& line, int result)
{
    if (result < 2)
        return;
    QTextCursor c(line);
    c.setPosition(line.position() + result - 1, QTextCursor::KeepAnchor);
    c.removeSelectedText();
}

// Soft line breaks become paragraph breaks, so that every line is a block of its own.
void breakSoftLines(QTextDocument* doc)
{
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
        const qsizetype at = b.text().indexOf(QChar(QChar::LineSeparator));
        if (at < 0)
            continue;
        QTextCursor c(doc);
        c.setPosition(b.position() + int(at));
        c.deleteChar();
        c.insertBlock();
        b = c.block().previous();  // the next pass looks at the block just made
    }
}

// A Latin letter with a diacritic read as its base letter ("Müller" as "Muller", "Łukasz"
// as "Lukasz"), one character for one so that positions stay: the patterns know the
// letters of windows-1251, where a foreign name would otherwise never start a reference.
QString withBaseLatinLetters(const QString& line)
{
    QString out = line;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u < 0xC0 || u > 0x24F)
            continue;
        const QString parts = c.decomposition();
        if (c.decompositionTag() == QChar::Canonical && !parts.isEmpty() && parts[0].unicode() < 0x80
            && parts[0].isLetter()) {
            c = parts[0];
            continue;
        }
        switch (u) {
        case 0x0141: c = QLatin1Char('L'); break;  // Ł
        case 0x0142: c = QLatin1Char('l'); break;
        case 0x00D8: c = QLatin1Char('O'); break;  // Ø
        case 0x00F8: c = QLatin1Char('o'); break;
        case 0x0110: c = QLatin1Char('D'); break;  // Đ
        case 0x0111: c = QLatin1Char('d'); break;
        case 0x00DF: c = QLatin1Char('s'); break;  // ß
        default: break;
        }
    }
    return out;
}

}  // namespace

int ReferenceStart(const QString& text)
{
    if (isBlankLine(text))
        return 0;
    const QString line = withBaseLatinLetters(text);
    for (const RegExpr* author : {&surnameInitial(), &initialsSurname()}) {
        const qsizetype p = author->position(line);
        if (p >= 1 && p <= kLastNumberedStart)
            return authorStart(line, p);
    }
    const qsizetype p = patent().position(line);
    if (p == 0)
        return 0;
    return p >= 2 && p <= kLastNumberedStart ? int(p) : 1;
}

void SplitReferenceList(QTextDocument* doc, const QTextCharFormat& mark)
{
    static const QString kHyphenation = QStringLiteral("-\u00AD");
    // Tables (a list copied from a web page may come as one): one line per row, its cells
    // joined by a tab, so that a numbering cell stays before its reference.
    text::flattenTables(doc, QLatin1Char('\t'));
    QTextCursor edit(doc);
    edit.beginEditBlock();
    breakSoftLines(doc);

    // From the last line up; the first line is never joined.
    QTextBlock line = doc->lastBlock();
    while (line.isValid() && line != doc->firstBlock()) {
        const int result = ReferenceStart(line.text());
        if (result >= 1) {
            removeNumbering(line, result);
            line = line.previous();
            continue;
        }
        // A continuation: joined to the end of the line above.
        const int upper = line.previous().length() - 1;  // characters above the join
        const int blocks = doc->blockCount();
        QTextCursor join(line);
        join.deletePreviousChar();
        if (doc->blockCount() == blocks) {
            // A break that cannot be deleted (between table cells): the line stays.
            line = line.previous();
            continue;
        }
        if (upper > 0) {
            const QString joined = join.block().text();
            if (upper >= 4 && joined.mid(upper - 2, 2) == kHyphenation) {
                join.deletePreviousChar();
                join.deletePreviousChar();
            } else {
                join.insertText(QStringLiteral(" "));
                join.movePosition(QTextCursor::PreviousCharacter);
            }
            QTextCursor review(doc);
            review.setPosition(join.position());
            review.setPosition(std::min(join.position() + 5, doc->characterCount() - 1), QTextCursor::KeepAnchor);
            review.mergeCharFormat(mark);
        }
        // The joined line is looked at again: it may continue the one above it as well.
        line = join.block();
    }
    if (line.isValid())
        removeNumbering(doc->firstBlock(), ReferenceStart(doc->firstBlock().text()));
    edit.endEditBlock();
}

}  // namespace bw::refs
