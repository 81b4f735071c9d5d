// Where the RTF reader's text goes: the sink that inserts formatted runs at a cursor,
// and the notes, text boxes and page headers and footers, each read into a document of
// its own and placed beside the paragraph it belongs to; the numbers of automatic notes.
#pragma once

#include "platform/core/RtfReaderTokens.h"

#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>
#include <vector>

namespace bw::rtf::reader {

// How automatic note marks are numbered.
enum NoteStyle : char16_t { Arabic, LowerAlpha, UpperAlpha, LowerRoman, UpperRoman, Chicago };

// The mark of automatic note number n (from 1) in a numbering style.
QString noteMark(int n, NoteStyle style);

// The largest number automatic notes may start from.
constexpr int kMaxNoteStart = 1'000'000;

// The automatic numbers of one kind of note.
struct NoteNumbering
{
    int start = 1;
    qint64 taken = 0;
    NoteStyle style = Arabic;

    QString next() { return noteMark(int(std::min<qint64>(start + taken++, INT_MAX)), style); }
};

// Blank: no character but white space and paragraph marks (a picture is not blank).
bool isBlank(const QTextDocument& doc);

// A document that only carries text from one place to another: it records no undo steps.
std::unique_ptr<QTextDocument> scratchDocument();

struct Target;

// A note, text box or header read in a note, box or header: it waits in the document of the
// one it was read in, and goes into the body with it, each document copied once however
// deep they nest. position is in that document: the end of the paragraph it follows (a
// note, or a box whose paragraph had not begun) or the start of the one it precedes.
struct Placed
{
    int position = 0;
    bool after = true;
    std::unique_ptr<Target> target;
};

// Puts the note's, box's or header's document (with all it holds) at the cursor, which
// ends after it.
void insertTree(QTextCursor& at, const Target& target);

// Collects decoded text of one format and inserts it at the cursor. A paragraph mark is
// inserted only when text or another mark follows it, so the RTF's closing \par ends
// the text instead of adding an empty paragraph.
//
// Notes wait for the end of the paragraph that holds their marks and follow it, each as
// a paragraph (or several) of its own; a text box goes before the paragraph it is
// anchored in, a page header or footer before the first paragraph of its section. Either
// way the text around a mark or an anchor stays in one piece. The body takes them in at
// once; a note's, box's or header's own document records where they go (children).
class DocumentSink
{
public:
    DocumentSink(QTextCursor& cursor, std::vector<Placed>* children)
        : cursor_(cursor), start_(cursor.position()), children_(children)
    {
    }

    void setFormat(const QTextCharFormat& format)
    {
        flush();
        format_ = format;
    }

    void appendByte(char byte, int codePage) { bytes_.add(byte, codePage, text_); }

    void appendChar(char16_t c)
    {
        bytes_.flushTo(text_);
        text_ += QChar(c);
    }

    void paragraph();

    void image(const QTextImageFormat& format)
    {
        flush();
        startParagraph();
        cursor_.insertImage(format);
    }

    // Text that stands for something not shown, in the format of the text around it.
    void sign(const QString& text)
    {
        flush();
        startParagraph();
        cursor_.insertText(text, format_);
    }

    // A note whose mark is in the paragraph being written.
    void addNote(std::unique_ptr<Target> note) { notes_.push_back(std::move(note)); }

    // A text box anchored in the paragraph being written, or a header or footer of the
    // section it begins.
    void addBeforeParagraph(std::unique_ptr<Target> box);

    void finish()
    {
        flush();
        putNotes();
    }

private:
    void startParagraph();
    void flush();
    void putNotes();

    QTextCursor& cursor_;
    const int start_;  // where the text began: a paste may land inside a paragraph
    std::vector<Placed>* children_;  // null for the body
    QTextCharFormat format_;
    ByteRun bytes_;
    QString text_;
    bool paragraphPending_ = false;
    std::vector<std::unique_ptr<Target>> notes_;  // waiting for the end of the paragraph
};

// Where text goes: the body, or a note, text box or page header or footer read into a
// document of its own until its group ends.
struct Target
{
    enum class Kind { Body, Note, Box, Header };

    explicit Target(QTextCursor& bodyCursor) : kind(Kind::Body), sink(bodyCursor, nullptr) {}
    // Its document is written inside one edit block, as the body is: outside one, every
    // insertion lays out the whole paragraph again to place the cursor, which takes time in
    // the square of a long paragraph's runs.
    explicit Target(Kind k) : kind(k), doc(scratchDocument()), cursor(doc.get()), sink(cursor, &children)
    {
        cursor.beginEditBlock();
    }

    Kind kind;
    std::unique_ptr<QTextDocument> doc;  // a note's, box's or header's own
    QTextCursor cursor;
    std::vector<Placed> children;  // what was read in it, in the order of its document
    DocumentSink sink;
    QString mark;  // a note's automatic mark; empty: its mark is text of its own
    bool markShown = false;
    bool begun = false;  // more than blanks written
};


}  // namespace bw::rtf::reader
