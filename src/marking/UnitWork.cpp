#include "marking/UnitWork.h"

#include "marking/core/NameChars.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

TFormWork* FormWork = nullptr;

namespace {

// The document's characters by position: each block's text followed by one separator,
// so that an index is a cursor position. Unlike toPlainText, no-break spaces and soft
// line breaks stay as they are.
QString rawText(const QTextDocument* doc)
{
    QString text;
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next())
        text += b.text() + QChar(QChar::ParagraphSeparator);
    return text;
}

bool isBlankCode(QChar c)
{
    return c.unicode() <= 32;
}

bool isBlankText(const QString& text)
{
    return std::all_of(text.begin(), text.end(), isBlankCode);
}

// The number of lines of a rich edit: an empty one has none.
int lineCount(const QTextDocument* doc)
{
    return doc->isEmpty() ? 0 : doc->blockCount();
}

// Removes line `index` with its line break (the last line leaves its predecessor's).
void deleteLine(QTextDocument* doc, int index)
{
    const QTextBlock block = doc->findBlockByNumber(index);
    QTextCursor c(doc);
    if (block.next().isValid()) {
        c.setPosition(block.position());
        c.setPosition(block.next().position(), QTextCursor::KeepAnchor);
    } else if (block.previous().isValid()) {
        c.setPosition(block.position() - 1);
        c.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    } else {
        c.setPosition(block.position());
        c.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    }
    c.removeSelectedText();
}

bool isRaisedOrLowered(const QTextCharFormat& f)
{
    return f.verticalAlignment() == QTextCharFormat::AlignSuperScript
        || f.verticalAlignment() == QTextCharFormat::AlignSubScript;
}

}  // namespace

TFormWork::TFormWork(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormWork"));
    RichEditWork = new bw::TRichEdit(this);
    RichEditWork->setObjectName(QStringLiteral("RichEditWork"));
    RichEditWork->setLineWrapMode(QTextEdit::NoWrap);
    RichEditWork->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEditWork->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RichEditWork, 0, Qt::AlignTop);
}

int TFormWork::SplitList(bw::TRichEdit* E, QChar S, bool cleanNames)
{
    QTextDocument* doc = E->document();
    QTextCursor c(doc);

    // Join the lines: every line break, paragraph or soft, becomes one blank. The blank is
    // never raised or lowered: after a footnote mark it would otherwise take the mark's
    // format and go with it in the name cleaning, and the names on both sides would meet.
    const auto level = [](QTextCharFormat f) {
        f.setVerticalAlignment(QTextCharFormat::AlignNormal);
        return f;
    };
    while (doc->blockCount() >= 2) {
        c.setPosition(doc->firstBlock().next().position());
        c.deletePreviousChar();
        c.insertText(QStringLiteral(" "), level(c.charFormat()));
    }
    for (qsizetype at = rawText(doc).indexOf(QChar(QChar::LineSeparator)); at >= 0;
         at = rawText(doc).indexOf(QChar(QChar::LineSeparator), at)) {
        c.setPosition(static_cast<int>(at));
        c.setPosition(static_cast<int>(at + 1), QTextCursor::KeepAnchor);
        c.insertText(QStringLiteral(" "), level(c.charFormat()));
    }

    // Trim: codes 0 to 32 at both ends.
    QString text = doc->firstBlock().text();
    if (isBlankText(text)) {
        E->clear();
        return 0;
    }
    qsizetype lead = 0;
    while (isBlankCode(text.at(lead)))
        ++lead;
    qsizetype tail = text.size();
    while (isBlankCode(text.at(tail - 1)))
        --tail;
    c.setPosition(tail);
    c.setPosition(text.size(), QTextCursor::KeepAnchor);
    c.removeSelectedText();
    c.setPosition(0);
    c.setPosition(lead, QTextCursor::KeepAnchor);
    c.removeSelectedText();

    if (cleanNames) {
        // A no-break space between surname and initials is a blank like any other.
        ReplaceWithChar(E, QString(QChar(QChar::Nbsp)), QLatin1Char(' '));
        // Names in the cells of a table (a tab between cells) are names apart.
        ReplaceWithChar(E, QStringLiteral("\t"), S);
        ReplaceWithChar(E, QStringLiteral(" и "), S);
        ReplaceWithChar(E, QStringLiteral(" & "), S);
        ReplaceWithChar(E, QStringLiteral(" and "), S);
        int i = 0;
        while (i < doc->characterCount() - 1) {
            c.setPosition(i);
            c.setPosition(i + 1, QTextCursor::KeepAnchor);
            const QTextCharFormat format = c.charFormat();
            if (isRaisedOrLowered(format)) {
                c.removeSelectedText();
                continue;
            }
            const QChar ch = doc->characterAt(i);
            if (ch == S || !bw::DroppedFromName(ch)) {
                ++i;
                continue;
            }
            // A zero or a three before a dot is the initial "О" or "З" mistyped.
            if ((ch == u'0' || ch == u'3') && doc->characterAt(i + 1) == u'.') {
                c.insertText(QString(ch == u'0' ? u'О' : u'З'), format);
                ++i;
                continue;
            }
            c.removeSelectedText();
        }
    } else if (doc->characterCount() > 1 && doc->characterAt(doc->characterCount() - 2) == u'.') {
        c.setPosition(doc->characterCount() - 1);
        c.deletePreviousChar();
    }

    // Split from the end; each new line is one item, and an empty one is removed.
    for (int i = doc->characterCount() - 2; i >= 0; --i) {
        if (doc->characterAt(i) != S)
            continue;
        c.setPosition(i);
        c.setPosition(i + 1, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        c.insertBlock();
        if (doc->blockCount() > 1 && isBlankText(doc->findBlockByNumber(1).text()))
            deleteLine(doc, 1);
    }
    // A list that began with the separator leaves an empty first line: it goes as well.
    if (doc->blockCount() > 1 && isBlankText(doc->firstBlock().text()))
        deleteLine(doc, 0);
    if (doc->blockCount() == 1 && isBlankText(doc->firstBlock().text()))
        E->clear();
    return lineCount(doc);
}

void TFormWork::ReplaceWithChar(bw::TRichEdit* E, const QString& T, QChar c)
{
    if (T.isEmpty() || T == QString(c))
        return;
    QTextDocument* doc = E->document();
    QTextCursor cursor(doc);
    for (qsizetype at = rawText(doc).indexOf(T); at >= 0; at = rawText(doc).indexOf(T)) {
        // The character is typed where the text was, in the format of the text's first
        // character (not of the one before it: after a superscript mark the separator
        // would be raised and then dropped with the mark).
        cursor.setPosition(static_cast<int>(at + 1));
        const QTextCharFormat format = cursor.charFormat();
        cursor.setPosition(static_cast<int>(at));
        cursor.setPosition(static_cast<int>(at + T.size()), QTextCursor::KeepAnchor);
        cursor.insertText(QString(c), format);
    }
}

QString TFormWork::CopySelection(int from, int to)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (from == to) {
        clipboard->clear();
        return QString();
    }
    QTextCursor c(RichEditWork->document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    RichEditWork->setTextCursor(c);
    RichEditWork->copy();
    return clipboard->text();
}

QString TFormWork::TakeFirstLine()
{
    QTextDocument* doc = RichEditWork->document();
    const QTextBlock line = doc->firstBlock();
    const QString text = CopySelection(line.position(), line.position() + line.length() - 1);
    deleteLine(doc, 0);
    return text;
}

QString TFormWork::TakeSurname()
{
    QTextDocument* doc = RichEditWork->document();
    QString line = doc->firstBlock().text();
    qsizetype from = 0;
    qsizetype to = line.size();
    const qsizetype dot = line.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        // Surname first: the text before the last blank ahead of the first dot.
        const QString head = line.left(dot);
        const qsizetype blank = head.lastIndexOf(QLatin1Char(' '));
        if (blank >= 0 && !isBlankText(head.left(blank))) {
            to = blank;
        } else {
            // Initials first: the surname follows the last dot.
            if (line.endsWith(QLatin1Char('.'))) {
                QTextCursor c(doc);
                c.setPosition(static_cast<int>(line.size()));
                c.deletePreviousChar();
                line.chop(1);
            }
            to = line.size();
            const qsizetype last = line.lastIndexOf(QLatin1Char('.'));
            if (last != line.size() - 1)
                from = last + 1;
        }
    }
    const QString text = CopySelection(static_cast<int>(from), static_cast<int>(to));
    QTextCursor c(doc);
    c.setPosition(static_cast<int>(from));
    c.setPosition(static_cast<int>(to), QTextCursor::KeepAnchor);
    c.removeSelectedText();
    return text;
}

QString TFormWork::TakeInitials()
{
    QGuiApplication::clipboard()->clear();
    return TakeFirstLine();
}
