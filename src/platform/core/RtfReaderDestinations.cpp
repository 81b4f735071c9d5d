// The destinations the parser opens: notes, text boxes, page headers and footers,
// shapes, pictures and embedded objects.
#include "platform/core/RtfReaderParser.h"

#include <QTextBlock>

namespace bw::rtf::reader {

void Parser::openTarget(Target::Kind kind, const QString& mark)
{
    markPending_ = false;
    targets_.push_back(std::make_unique<Target>(kind));
    targets_.back()->mark = mark;
    state_.target = static_cast<int>(targets_.size()) - 1;
    runValid_ = false;
}

// The innermost note, box or header has ended: it goes to the target it was read in.
void Parser::finishTarget()
{
    std::unique_ptr<Target> ended = std::move(targets_.back());
    targets_.pop_back();
    runValid_ = false;
    markPending_ = false;
    ended->sink.finish();
    ended->cursor.endEditBlock();
    QTextDocument& doc = *ended->doc;
    if (isBlank(doc) && ended->children.empty())
        return;
    // Word writes the headers of left and right pages alike: a text is shown once in
    // its section.
    if (ended->kind == Target::Kind::Header) {
        QString text = doc.toRawText();
        while (text.endsWith(QChar::ParagraphSeparator))
            text.chop(1);
        if (!sectionHeaders_.insert(text).second)
            return;
    }
    DocumentSink& into = targets_.back()->sink;
    if (ended->kind == Target::Kind::Box || ended->kind == Target::Kind::Header) {
        into.addBeforeParagraph(std::move(ended));
        return;
    }
    if (ended->markShown) {
        // A tab stop after the mark (an office suite's way) is a blank here.
        const QString& mark = ended->mark;
        if (doc.begin().text().startsWith(mark + u'\t')) {
            QTextCursor tab(&doc);
            tab.setPosition(int(mark.size()));
            tab.setPosition(int(mark.size()) + 1, QTextCursor::KeepAnchor);
            tab.insertText(QStringLiteral(" "), tab.charFormat());
        }
    } else if (!ended->mark.isEmpty()) {
        // A note that does not repeat its automatic mark begins with it all the same.
        const int before = doc.characterCount();
        QTextCursor start(&doc);
        QTextCharFormat format = start.charFormat();
        start.insertText(QStringLiteral(" "), format);
        start.setPosition(0);
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        start.insertText(ended->mark, format);
        for (Placed& child : ended->children)
            child.position += doc.characterCount() - before;
    }
    into.addNote(std::move(ended));
}

// The words that open or change a destination read here: No when the word starts
// nothing in the current destination.
Parser::Opened Parser::destinationWord(Word word)
{
    switch (word) {
    case Word::Header:
    case Word::Footnote:
    case Word::Shape:
    case Word::ShapeInstructions:
    case Word::ShapeProperty:
    case Word::ShapeText:
    case Word::ShapeResult:
    case Word::PropertyName:
    case Word::PropertyValue:
    case Word::ShapePicture:
    case Word::Picture:
    case Word::Object:
    case Word::ObjectResult:
    case Word::NestedTableProperties:
    case Word::ListText:
    case Word::UnicodePair:
    case Word::UnicodePart:
        return changeDestination(word) ? Opened::Yes : Opened::No;
    default:
        return Opened::NotADestination;
    }
}

bool Parser::changeDestination(Word word)
{
    const Destination here = state_.destination;
    switch (word) {
    case Word::Header:
        // A section's headers and footers stand before its text; one anywhere but in
        // the body (in a note, a box, another header) means nothing and is skipped.
        if (here == Destination::Text && state_.target == 0 && canOpen())
            openTarget(Target::Kind::Header);
        else
            state_.destination = Destination::Skip;
        return true;
    case Word::Footnote:
        if (here != Destination::Text)
            return false;
        if (!canOpen()) {
            state_.destination = Destination::Skip;
        } else {
            // The automatic mark just before the note is the note's: its number is
            // taken now, from the endnotes' numbers when the note says it is one
            // (\ftnalt, its first word). A note nested too deep is read as text of the
            // one it is in.
            QString mark;
            if (markPending_) {
                markPending_ = false;
                mark = (nextIsWord("ftnalt") ? endnotes_ : footnotes_).next();
                writeMark(mark, pendingMarkChars_);
            }
            if (canOpenTarget())
                openTarget(Target::Kind::Note, mark);
        }
        return true;
    case Word::Shape:
        if (here != Destination::Text && here != Destination::Shape)
            return false;
        if (!canOpen()) {
            state_.destination = Destination::Skip;
        } else {
            if (canOpenTarget())
                openTarget(Target::Kind::Box);
            // A shape in a group of shapes has its extent in the group's coordinates.
            state_.shape = {};
            state_.shape.counts = here == Destination::Text;
            state_.destination = Destination::Shape;
        }
        return true;
    case Word::ShapeInstructions:
    case Word::ShapeProperty:
        return here == Destination::Shape;
    case Word::ShapeText:
        if (here != Destination::Shape)
            return false;
        state_.destination = Destination::Text;
        return true;
    case Word::ShapeResult:
        // What a shape looks like to readers that know no shapes: its text box again.
        if (here != Destination::Shape)
            return false;
        state_.destination = Destination::Skip;
        return true;
    case Word::PropertyName:
        if (here != Destination::Shape)
            return false;
        propertyName_.clear();
        state_.destination = Destination::PropertyName;
        return true;
    case Word::PropertyValue:
        if (here != Destination::Shape)
            return false;
        // A picture shape's picture, and the text of a text effect; nothing else.
        if (propertyName_ == "pib")
            state_.destination = Destination::Shape;
        else if (propertyName_ == "gtextUNICODE")
            state_.destination = Destination::Text;
        else
            state_.destination = Destination::Skip;
        return true;
    case Word::ShapePicture:
        if (here != Destination::Text)
            return false;
        if (content_ != Content::Whole)
            state_.destination = Destination::Skip;
        return true;
    case Word::Picture:
        if (here != Destination::Text && here != Destination::Shape)
            return false;
        // A hidden picture is not shown, as hidden text is not, nor leaves a sign.
        if (!canOpen() || state_.chars.hidden) {
            state_.destination = Destination::Skip;
        } else {
            picture_ = {};
            // A shape's picture fills the shape, when the picture has no size of its own.
            if (here == Destination::Shape) {
                picture_.frameWidth = state_.shape.width();
                picture_.frameHeight = state_.shape.height();
            }
            state_.destination = Destination::Picture;
        }
        return true;
    case Word::Object:
        if (here != Destination::Text)
            return false;
        state_.destination = canOpen() ? Destination::Object : Destination::Skip;
        return true;
    case Word::ObjectResult:
        if (here != Destination::Object)
            return false;
        state_.destination = Destination::Text;
        return true;
    case Word::NestedTableProperties:
        if (here != Destination::Text)
            return false;
        state_.destination = Destination::TableProperties;
        return true;
    case Word::ListText:
        // The marker is shown as the document puts it, but is never part of a value: a
        // paste leaves it out.
        if (here != Destination::Text)
            return false;
        state_.listText = true;
        if (content_ == Content::Whole)
            state_.chars.listMarker = true;
        else
            state_.destination = Destination::Skip;
        return true;
    case Word::UnicodePair:
        if (here != Destination::Text)
            return false;
        state_.destination = Destination::UnicodePair;
        return true;
    case Word::UnicodePart:
        if (here != Destination::UnicodePair)
            return false;
        state_.destination = Destination::Text;
        return true;
    default:
        return false;
    }
}

// \chftn: at the beginning of a note, the note's own automatic number. Anywhere else it
// is the mark of a note that follows it: written, and its number taken, when the note
// begins; a mark that no note follows (text or a paragraph comes first) shows nothing.
void Parser::footnoteMark()
{
    if (content_ != Content::Whole || state_.destination != Destination::Text)
        return;
    Target& here = target();
    if (here.kind == Target::Kind::Note && !here.markShown && !here.begun) {
        here.markShown = !here.mark.isEmpty();
        if (here.markShown)
            writeMark(here.mark, state_.chars);
        return;
    }
    markPending_ = true;
    pendingMarkChars_ = state_.chars;
}

// Whether the next token is the control word given, which is left to be read.
bool Parser::nextIsWord(std::string_view word) const
{
    Tokenizer ahead = tokens_;
    const Token t = ahead.next();
    return t.kind == Token::ControlWord && t.word == word;
}

void Parser::writeMark(const QString& mark, const CharState& chars)
{
    const CharState saved = state_.chars;
    state_.chars = chars;
    state_.chars.script = Script::Super;
    for (QChar c : mark)
        textChar(c.unicode());
    state_.chars = saved;
}

// Text written into the current target: a mark written before it is no note's.
void Parser::wroteText(bool blank)
{
    if (blank)
        return;
    markPending_ = false;
    target().begun = true;
}

void Parser::pictureByte(unsigned char byte)
{
    if (!picture_.shown() || picture_.tooBig)
        return;
    if (picture_.data.size() >= kMaxPictureBytes) {
        picture_.tooBig = true;
        picture_.data.clear();
        return;
    }
    picture_.data += static_cast<char>(byte);
}

void Parser::pictureHexDigit(char c)
{
    const int value = hexValue(c);
    if (value < 0)
        return;
    if (picture_.highNibble < 0) {
        picture_.highNibble = value;
        return;
    }
    pictureByte(static_cast<unsigned char>(picture_.highNibble * 16 + value));
    picture_.highNibble = -1;
}

// A picture that is not shown (another kind, damaged, beyond the bounds) leaves a sign
// in its place, so the operator knows something is there.
void Parser::finishPicture(int into)
{
    PictureDraft picture = std::move(picture_);
    picture_ = {};
    DocumentSink& sink = targets_[static_cast<size_t>(into)]->sink;
    QSizeF shown;
    QImage image;
    if (picture.shown() && !picture.tooBig && !picture.data.isEmpty())
        image = decodePicture(picture, textWidth(), kMaxPicturesBytes - picturesBytes_, shown);
    if (image.isNull()) {
        sink.sign(QString::fromUtf8(kPictureSign));
        return;
    }
    picturesBytes_ += pictureCost(image.sizeInBytes());
    const QUrl name = newPictureName();
    document_->addResource(QTextDocument::ImageResource, name, image);
    QTextImageFormat format;
    format.setName(name.toString());
    format.setWidth(shown.width());
    format.setHeight(shown.height());
    sink.image(format);
}

// The page's width less its margins; a page that leaves its text no inch is taken for A4
// with RTF's default margins.
double Parser::textWidth() const
{
    const qint64 twips = qint64(pageWidth_) - marginLeft_ - marginRight_;
    return (twips >= 1440 ? double(twips) : 11906.0 - 2 * 1800) / kTwipsPerPixel;
}

}  // namespace bw::rtf::reader
