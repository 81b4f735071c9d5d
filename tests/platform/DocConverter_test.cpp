// What the converter does to LibreOffice's own output between its two runs and after them:
// text boxes move into the text, frames anchored at a character move to their paragraph,
// converted pages get a style sheet that hides nothing.
#include "platform/DocConverter.h"

#include <gtest/gtest.h>

using bw::DocConverter;

namespace {

// Wraps a body fragment into a minimal flat ODF document that declares the office, text, draw,
// table, svg and xlink namespaces the cases use.
QByteArray flat(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n"
           "<office:body>\n  <office:text>\n" +
           body + "\n  </office:text>\n</office:body>\n</office:document>\n";
}

// The part between <office:text> and </office:text>, as written.
QByteArray bodyOf(const QByteArray& document)
{
    // 13 is the length of "<office:text>". When either tag is missing, the "(no body)" marker
    // makes the failed comparison show plainly what went wrong.
    const qsizetype from = document.indexOf("<office:text>");
    const qsizetype to = document.indexOf("</office:text>");
    if (from < 0 || to < 0)
        return "(no body)";
    return document.mid(from + 13, to - from - 13).trimmed();
}

TEST(DocConverterTextBoxes, TheirContentComesJustBeforeTheParagraphTheyAreAnchoredIn)
{
    // `what` names the case for the trace, `body` is the input fragment, and `lifted` is the body
    // expected after conversion. Text-box content is expected to appear before the paragraph
    // holding its frame, innermost box first, while frames holding only a picture stay where they
    // are.
    struct Case
    {
        const char* what;
        QByteArray body;
        QByteArray lifted;
    };
    const Case cases[] = {
        {"a text frame with a table, in a paragraph",
         "<text:p>До <draw:frame draw:name=\"Frame1\" svg:height=\"1cm\"><draw:text-box>"
         "<text:p>Таблица 1</text:p><table:table><table:table-row><table:table-cell><text:p>Лесное</text:p>"
         "</table:table-cell></table:table-row></table:table></draw:text-box></draw:frame>после</text:p>"
         "<text:p>Дальше</text:p>",
         "<text:p>Таблица 1</text:p><table:table><table:table-row><table:table-cell><text:p>Лесное</text:p>"
         "</table:table-cell></table:table-row></table:table><text:p>До после</text:p><text:p>Дальше</text:p>"},
        {"blanks between spans stay",
         "<text:p><text:span>a</text:span> <text:span>b</text:span><draw:frame><draw:text-box>"
         "<text:p><text:span>c</text:span> <text:span>d</text:span></text:p></draw:text-box></draw:frame></text:p>",
         "<text:p><text:span>c</text:span> <text:span>d</text:span></text:p><text:p><text:span>a</text:span> "
         "<text:span>b</text:span></text:p>"},
        {"a box in a box comes out before the outer box's text",
         "<text:p>A<draw:frame><draw:text-box><text:p>B<draw:frame><draw:text-box><text:p>C</text:p>"
         "</draw:text-box></draw:frame></text:p></draw:text-box></draw:frame></text:p>",
         "<text:p>C</text:p><text:p>B</text:p><text:p>A</text:p>"},
        {"a frame anchored to the page stands in the body",
         "<draw:frame><draw:text-box><text:p>На странице</text:p></draw:text-box></draw:frame><text:p>Текст</text:p>",
         "<text:p>На странице</text:p><text:p>Текст</text:p>"},
        {"a shape keeps its drawing, its text leaves",
         "<text:p>X<draw:custom-shape><text:p>Подпись</text:p><draw:enhanced-geometry draw:type=\"rect\"/>"
         "</draw:custom-shape></text:p>",
         "<text:p>Подпись</text:p>"
         "<text:p>X<draw:custom-shape><draw:enhanced-geometry draw:type=\"rect\"/></draw:custom-shape></text:p>"},
        {"a frame with a picture stays",
         "<text:p><draw:frame><draw:image xlink:href=\"a.png\"/></draw:frame></text:p>",
         "<text:p><draw:frame><draw:image xlink:href=\"a.png\"/></draw:frame></text:p>"},
        // LibreOffice would write these one character late, inside the paragraph's first word.
        {"a picture and a shape anchored at a character are anchored at their paragraph",
         "<text:p>Абзац<draw:frame text:anchor-type=\"char\"><draw:image xlink:href=\"a.png\"/></draw:frame>"
         " с картинкой<draw:custom-shape text:anchor-type=\"char\"><text:p>Подпись</text:p></draw:custom-shape></text:p>",
         "<text:p>Подпись</text:p><text:p>Абзац<draw:frame text:anchor-type=\"paragraph\"><draw:image "
         "xlink:href=\"a.png\"/></draw:frame> с картинкой<draw:custom-shape text:anchor-type=\"paragraph\"/>"
         "</text:p>"},
        {"a picture in the line and one on the page keep their anchors",
         "<text:p>Формула <draw:frame text:anchor-type=\"as-char\"><draw:image xlink:href=\"f.png\"/></draw:frame>"
         "</text:p><draw:frame text:anchor-type=\"page\"><draw:image xlink:href=\"p.png\"/></draw:frame>",
         "<text:p>Формула <draw:frame text:anchor-type=\"as-char\"><draw:image xlink:href=\"f.png\"/></draw:frame>"
         "</text:p><draw:frame text:anchor-type=\"page\"><draw:image xlink:href=\"p.png\"/></draw:frame>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // `liftTextBoxes` takes and returns a whole document; only its body is compared, as
        // trimmed text.
        const QByteArray out = DocConverter::liftTextBoxes(flat(c.body));
        EXPECT_EQ(bodyOf(out).toStdString(), c.lifted.toStdString());
        // The draw namespace declaration must still be in the output, since pictures and shapes
        // keep `draw:` elements.
        EXPECT_TRUE(out.contains("xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""));
    }
    // Input that breaks off inside an unclosed element gives an empty result rather than partial
    // output.
    EXPECT_TRUE(DocConverter::liftTextBoxes("<office:document><text:p>").isEmpty());
}

TEST(DocConverterStyleSheet, ComesAfterLibreOfficesOwnOrFirstWithoutAHead)
{
    const QByteArray page = "<html><head><style>p { margin: 0 }</style></head><body><p>x</p></body></html>";
    // `showWhole` inserts its own style sheet, found by its "position: static !important" rule.
    // With a head, the sheet goes after the page's own style and before "</head>"; without one,
    // the style element comes first.
    const QByteArray whole = DocConverter::showWhole(page);
    const qsizetype ours = whole.indexOf("position: static !important");
    // `indexOf` gives -1 when the rule is missing, so this comparison fails in that case as well
    // as when the sheet lands before the page's own style.
    EXPECT_GT(ours, whole.indexOf("p { margin: 0 }"));
    EXPECT_LT(ours, whole.indexOf("</head>"));
    EXPECT_TRUE(whole.endsWith("<body><p>x</p></body></html>"));
    const QByteArray bare = DocConverter::showWhole("<p>x</p>");
    EXPECT_TRUE(bare.startsWith("<style")) << bare.toStdString();
    EXPECT_TRUE(bare.endsWith("<p>x</p>"));
}

}  // namespace
