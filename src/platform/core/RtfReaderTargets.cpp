#include "platform/core/RtfReaderTargets.h"

#include "platform/core/ListMarkers.h"

#include <QTextBlock>
#include <QTextDocumentFragment>

#include <algorithm>

namespace bw::rtf::reader {

// The mark of automatic note number n (from 1) in a numbering style.
QString noteMark(int n, NoteStyle style)
{
    // Numbers beyond what a style writes in a few characters are written in figures.
    if (n > 4 * 26)
        style = style == LowerRoman || style == UpperRoman ? style : Arabic;
    switch (style) {
    case LowerAlpha:
    case UpperAlpha: {
        // a..z, then aa..zz, as word processors go on.
        const QChar letter(char16_t((style == LowerAlpha ? u'a' : u'A') + (n - 1) % 26));
        return QString((n - 1) / 26 + 1, letter);
    }
    case LowerRoman:
    case UpperRoman: {
        if (n >= 4000)
            return QString::number(n);
        static const std::pair<int, const char*> numerals[] = {
            {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"},
            {50, "l"}, {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}};
        QString roman;
        for (const auto& [value, numeral] : numerals)
            for (; n >= value; n -= value)
                roman += QLatin1String(numeral);
        return style == UpperRoman ? roman.toUpper() : roman;
    }
    case Chicago: {
        // *, dagger, double dagger, section sign, then each doubled, tripled...
        static const char16_t signs[] = {u'*', u'\u2020', u'\u2021', u'\u00A7'};
        return QString((n - 1) / 4 + 1, QChar(signs[(n - 1) % 4]));
    }
    case Arabic:
        break;
    }
    return QString::number(n);
}

bool isBlank(const QTextDocument& doc)
{
    return doc.toRawText().trimmed().isEmpty();
}

std::unique_ptr<QTextDocument> scratchDocument()
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setUndoRedoEnabled(false);
    return doc;
}

void DocumentSink::paragraph()
{
    flush();
    putNotes();
    if (paragraphPending_)
        cursor_.insertBlock();
    if (cursor_.block().length() == 1)  // an empty paragraph shows its mark's format
        cursor_.setBlockCharFormat(format_);
    paragraphPending_ = true;
}

void DocumentSink::addBeforeParagraph(std::unique_ptr<Target> box)
{
    flush();
    if (paragraphPending_) {
        // The anchor paragraph has not begun: the box follows the one that ended.
        if (children_) {
            children_->push_back({cursor_.position(), true, std::move(box)});
            return;
        }
        cursor_.insertBlock();
        insertTree(cursor_, *box);
        return;
    }
    const int blockStart = cursor_.block().position();
    if (children_) {
        children_->push_back({blockStart, false, std::move(box)});
        return;
    }
    QTextCursor at(cursor_);
    at.setPosition(std::max(blockStart, start_));
    if (at.position() > blockStart)  // pasted into the middle of a paragraph
        at.insertBlock();
    insertTree(at, *box);
    at.insertBlock();
}

void DocumentSink::startParagraph()
{
    if (paragraphPending_) {
        cursor_.insertBlock();
        paragraphPending_ = false;
    }
}

void DocumentSink::flush()
{
    bytes_.flushTo(text_);
    text_.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\t'; });
    // A symbol font's glyph with no Unicode counterpart shows as a bullet in a list's marker.
    if (isListMarker(format_))
        text_.replace(QChar(char16_t(symbols::kNoCounterpart)), QChar(u'\u2022'));
    if (text_.isEmpty())
        return;
    startParagraph();
    cursor_.insertText(text_, format_);
    text_.clear();
}

void DocumentSink::putNotes()
{
    for (std::unique_ptr<Target>& note : notes_) {
        if (children_) {
            children_->push_back({cursor_.position(), true, std::move(note)});
        } else {
            cursor_.insertBlock();
            insertTree(cursor_, *note);
        }
    }
    notes_.clear();
}

namespace {

// Puts a note's, box's or header's document at position, with everything read in it in its
// place, and no empty paragraph at its end; returns where it ends. Every document is copied
// once, and no cursor stays in the document meanwhile (each would be moved at every edit).
int insertTree(QTextDocument* doc, int position, const Target& target)
{
    const int before = doc->characterCount();
    {
        QTextCursor at(doc);
        at.setPosition(position);
        at.insertFragment(QTextDocumentFragment(target.doc.get()));
    }
    const int own = doc->characterCount() - before;
    const auto breakAt = [doc](int where) {
        QTextCursor at(doc);
        at.setPosition(where);
        at.insertBlock();
    };
    // From the last to the first, so that the positions of those before stay true.
    for (auto it = target.children.rbegin(); it != target.children.rend(); ++it) {
        const int there = position + std::clamp(it->position, 0, own);
        if (it->after) {
            breakAt(there);
            insertTree(doc, there + 1, *it->target);
        } else {
            breakAt(insertTree(doc, there, *it->target));
        }
    }
    // No empty paragraph at the end: the text that follows begins its own.
    QTextCursor end(doc);
    end.setPosition(position + (doc->characterCount() - before));
    while (end.position() > position && end.position() == end.block().position())
        end.deletePreviousChar();
    return end.position();
}

}  // namespace

void insertTree(QTextCursor& at, const Target& target)
{
    at.setPosition(insertTree(at.document(), at.position(), target));
}

}  // namespace bw::rtf::reader
