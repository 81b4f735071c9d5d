#include "platform/core/DocumentText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <vector>

namespace bw::text {

bool isHiddenBlank(QChar c)
{
    return c == QChar(0x00A0) || c == QChar(0x202F) || c == QChar(0x2007);
}

namespace {

QString unifiedBreaks(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.trimmed();
}

// A '<' that opens a start or end tag, a comment, a declaration or an instruction.
bool hasTag(const QString& html)
{
    for (qsizetype i = 0; i + 1 < html.size(); ++i) {
        if (html[i] != QLatin1Char('<'))
            continue;
        const QChar next = html[i + 1];
        if ((next >= QLatin1Char('a') && next <= QLatin1Char('z')) || (next >= QLatin1Char('A') && next <= QLatin1Char('Z'))
            || next == QLatin1Char('/') || next == QLatin1Char('!') || next == QLatin1Char('?'))
            return true;
    }
    return false;
}

}  // namespace

bool isPlainTextAsHtml(const QString& html, const QString& plain)
{
    if (plain.isEmpty())
        return false;
    // The text itself may hold a '<' before a letter ("x<y" in a formula): then only the
    // comparison with the text flavour tells.
    return !hasTag(html) || unifiedBreaks(html) == unifiedBreaks(plain);
}

int normalizeBlanks(QTextDocument* doc)
{
    // Positions first, edits afterwards: each replacement is one character for one, so the
    // positions stay valid, and nothing walks the document while it changes.
    const QString raw = doc->toRawText();
    std::vector<int> positions;
    for (qsizetype i = 0; i < raw.size(); ++i)
        if (isHiddenBlank(raw[i]))
            positions.push_back(int(i));
    if (positions.empty())
        return 0;
    QTextCursor c(doc);
    c.beginEditBlock();
    for (int at : positions) {
        c.setPosition(at + 1);
        const QTextCharFormat format = c.charFormat();  // the character's own format
        c.setPosition(at, QTextCursor::KeepAnchor);
        c.insertText(QStringLiteral(" "), format);
    }
    c.endEditBlock();
    return int(positions.size());
}

namespace {

bool isBlankText(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 32 && !isHiddenBlank(c))
            return false;
    return true;
}

// Writes the content of a document into another one, tables as lines. Reads the source
// only; every change goes to the target.
class Flattener
{
public:
    Flattener(QTextDocument* target, QChar cellSeparator)
        : out_(target)
        , cellSeparator_(cellSeparator)
    {
    }

    void frame(const QTextFrame* f)
    {
        struct Item
        {
            QTextFrame* frame;
            QTextBlock block;
        };
        std::vector<Item> items;
        for (auto it = f->begin(); !it.atEnd(); ++it)
            items.push_back({it.currentFrame(), it.currentBlock()});
        for (size_t i = 0; i < items.size(); ++i) {
            if (QTextFrame* child = items[i].frame) {
                if (auto* table = qobject_cast<QTextTable*>(child))
                    rows(table);
                else
                    frame(child);
                continue;
            }
            const QTextBlock b = items[i].block;
            if (!b.isValid())
                continue;
            // The empty paragraph that always stands before and after a table is the
            // table's scaffolding, not text: it goes with the table.
            const bool nextToFrame = (i > 0 && items[i - 1].frame) || (i + 1 < items.size() && items[i + 1].frame);
            if (nextToFrame && b.length() <= 1)
                continue;
            QTextBlockFormat format = b.blockFormat();
            format.setObjectIndex(-1);  // a list of the source means nothing here
            newLine(format);
            text(b);
        }
    }

private:
    void newLine(const QTextBlockFormat& format)
    {
        if (started_)
            out_.insertBlock(format);
        else
            out_.setBlockFormat(format);
        started_ = true;
        pending_ = QChar();
    }

    void rows(const QTextTable* table)
    {
        for (int r = 0; r < table->rows(); ++r) {
            newLine(QTextBlockFormat());
            cells(table, r, cellSeparator_);
        }
    }

    // The cells of one row into the current line; a cell spanning several rows or columns
    // counts once, where it begins.
    void cells(const QTextTable* table, int r, QChar separator)
    {
        for (int col = 0; col < table->columns(); ++col) {
            const QTextTableCell cell = table->cellAt(r, col);
            if (!cell.isValid() || cell.row() != r || cell.column() != col)
                continue;
            separate(separator);
            for (auto it = cell.begin(); !it.atEnd(); ++it) {
                if (QTextFrame* child = it.currentFrame()) {
                    inlineFrame(child);
                } else if (const QTextBlock b = it.currentBlock(); b.isValid()) {
                    separate(QLatin1Char(' '));
                    text(b);
                }
            }
        }
    }

    // A frame inside a cell: everything on the current line, separated by blanks.
    void inlineFrame(const QTextFrame* f)
    {
        if (auto* table = qobject_cast<const QTextTable*>(f)) {
            for (int r = 0; r < table->rows(); ++r)
                cells(table, r, QLatin1Char(' '));
            return;
        }
        for (auto it = f->begin(); !it.atEnd(); ++it) {
            if (QTextFrame* child = it.currentFrame()) {
                inlineFrame(child);
            } else if (const QTextBlock b = it.currentBlock(); b.isValid()) {
                separate(QLatin1Char(' '));
                text(b);
            }
        }
    }

    // The separator goes in before the next text, once, and only between texts.
    void separate(QChar separator)
    {
        if (pending_.isNull() || pending_ == QLatin1Char(' '))
            pending_ = separator;
    }

    void text(const QTextBlock& b)
    {
        if (isBlankText(b.text()) && !pending_.isNull())
            return;  // an empty cell or paragraph adds no separator of its own
        bool first = true;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            if (first && !pending_.isNull() && lineHasText()) {
                out_.insertText(QString(pending_), fragment.charFormat());
            }
            first = false;
            out_.insertText(fragment.text(), fragment.charFormat());
        }
        if (!first)
            pending_ = QChar();
    }

    bool lineHasText() const { return out_.positionInBlock() > 0; }

    QTextCursor out_;
    QChar cellSeparator_;
    bool started_ = false;
    QChar pending_;
};

}  // namespace

bool flattenTables(QTextDocument* doc, QChar cellSeparator)
{
    if (doc->rootFrame()->childFrames().isEmpty())
        return false;
    QTextDocument flat;
    flat.setDefaultFont(doc->defaultFont());
    Flattener(&flat, cellSeparator).frame(doc->rootFrame());
    doc->clear();
    QTextCursor(doc).insertFragment(QTextDocumentFragment(&flat));
    return true;
}

QString cutText(const QString& text, qsizetype length, const QString& mark)
{
    if (text.size() <= length)
        return text;
    qsizetype cut = std::max<qsizetype>(length, 0);
    if (cut > 0 && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        ++cut;
    return cut < text.size() ? text.left(cut) + mark : text;
}

}  // namespace bw::text
