// What LibreOffice hands back: read only as regular files of its output folder, written
// back as new files of ours, the flat XML rewritten as a stream (text boxes into the text,
// frames anchored at a character moved to their paragraph) however deep it nests, and the
// page given a style sheet that hides nothing.
#include "converter/core/ConverterOutput.h"
#include "converter/core/MarkupGuard.h"
#include "converter/core/RewriteStep.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace bw::convert;

namespace {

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
struct Streamed
{
    bool ok = false;
    QString error;
    QByteArray written;
};

// The streaming rewrite of document, from one buffer into another.
Streamed liftStreamed(const QByteArray& document, qint64 limit = kHeldLimit,
                                      const std::atomic<bool>* stop = nullptr)
{
    QBuffer in;
    in.setData(document);
    in.open(QIODevice::ReadOnly);
    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    QString error;
    const bool ok = LiftTextBoxes(in, out, &error, stop, limit);
    return {ok, error, written};
}

QByteArray bodyOf(const QByteArray& document)
{
    const qsizetype from = document.indexOf("<office:text>");
    const qsizetype to = document.indexOf("</office:text>");
    if (from < 0 || to < 0)
        return "(no body)";
    return document.mid(from + 13, to - from - 13).trimmed();
}

TEST(ConverterOutputTextBoxes, TheirContentComesJustBeforeTheParagraphTheyAreAnchoredIn)
{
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
        {"a shape on the page has its text just before it",
         "<draw:custom-shape><text:p>Подпись</text:p><draw:enhanced-geometry/></draw:custom-shape>",
         "<text:p>Подпись</text:p><draw:custom-shape><draw:enhanced-geometry/></draw:custom-shape>"},
        {"a box in a table cell comes out before the cell's paragraph, inside the cell",
         "<table:table><table:table-row><table:table-cell><text:p>Ячейка<draw:frame><draw:text-box>"
         "<text:p>Врезка</text:p></draw:text-box></draw:frame></text:p></table:table-cell></table:table-row>"
         "</table:table>",
         "<table:table><table:table-row><table:table-cell><text:p>Врезка</text:p><text:p>Ячейка</text:p>"
         "</table:table-cell></table:table-row></table:table>"},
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
        {"markup in text and attributes stays escaped, comments stay",
         "<text:p text:style-name=\"a&amp;b &quot;c&quot; &lt;d&gt;\">x &lt; y &amp;&amp; z &gt; 0<!-- note --></text:p>",
         "<text:p text:style-name=\"a&amp;b &quot;c&quot; &lt;d&gt;\">x &lt; y &amp;&amp; z &gt; 0<!-- note --></text:p>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const QByteArray out = LiftTextBoxes(flat(c.body));
        EXPECT_EQ(bodyOf(out).toStdString(), c.lifted.toStdString());
        EXPECT_TRUE(out.contains("xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""));
        // What is written reads back as the same document.
        EXPECT_EQ(bodyOf(LiftTextBoxes(out)).toStdString(), c.lifted.toStdString());
    }
    for (const QByteArray broken : {QByteArray("<office:document><text:p>"), QByteArray("<a></b>"), QByteArray()})
        EXPECT_TRUE(LiftTextBoxes(broken).isEmpty()) << broken.toStdString();
}

// Nesting takes no stack: a document nested as deep as the limit allows (of paragraphs, of
// other elements, of boxes in boxes) is rewritten whole; one level more, or a few hundred
// thousand (a few megabytes), is refused before the parser reads it, with its reason.
TEST(ConverterOutputTextBoxes, DepthTakesNoStackAndHasALimit)
{
    constexpr int kAround = 3;  // office:document, office:body, office:text
    struct Case
    {
        const char* what;
        QByteArray open, close, inner;
        int levelsEach;   // of one open
        int innerLevels;  // of the inner part
    };
    const Case cases[] = {
        {"paragraphs in paragraphs", "<text:p>", "</text:p>", "x", 1, 0},
        {"spans in spans", "<text:span>", "</text:span>", "x", 1, 0},
        {"boxes in boxes", "<text:p>p<draw:frame><draw:text-box>", "</draw:text-box></draw:frame></text:p>",
         "<text:p>x</text:p>", 3, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int deepest = (kDepthLimit - kAround - c.innerLevels) / c.levelsEach;
        const QByteArray body = c.open.repeated(deepest) + c.inner + c.close.repeated(deepest);
        const QByteArray out = LiftTextBoxes(flat(body));
        ASSERT_FALSE(out.isEmpty());
        if (QByteArray(c.what) == "boxes in boxes")
        {
            // The innermost box first, then each outer box's paragraph, frames gone.
            EXPECT_EQ(bodyOf(out), "<text:p>x</text:p>" + QByteArray("<text:p>p</text:p>").repeated(deepest));
        }
        else
            EXPECT_EQ(bodyOf(out), body);
        for (const int levels : {deepest + 1, 300000})
        {
            SCOPED_TRACE(levels);
            const Streamed refused =
                liftStreamed(flat(c.open.repeated(levels) + c.inner + c.close.repeated(levels)));
            EXPECT_FALSE(refused.ok);
            EXPECT_TRUE(refused.error.contains(QString::number(kDepthLimit))) << refused.error.toStdString();
        }
    }
}

// A start tag with more attributes than any word processor writes is refused before Qt's
// reader sees it whole (the reader compares every attribute with every other one: 100,000
// of them took it minutes); one at the limit is rewritten with all of them. What stands in
// values ("=", ">") counts for nothing.
TEST(ConverterOutputTextBoxes, AnElementsAttributesHaveALimit)
{
    const auto attributes = [](int count) {
        QByteArray tag;
        for (int n = 0; n < count; ++n)
            tag += " text:a" + QByteArray::number(n) + "=\"" + QByteArray::number(n) + "\"";
        return tag;
    };
    // office:document already has its six.
    const QByteArray atLimit = "<text:p" + attributes(kAttributeLimit) + ">x</text:p>";
    const QByteArray out = LiftTextBoxes(flat(atLimit));
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(bodyOf(out), atLimit);
    const QByteArray values = "<text:p text:v=\"" + QByteArray("=>").repeated(5000) + "\">x</text:p>";
    EXPECT_EQ(bodyOf(LiftTextBoxes(flat(values))), "<text:p text:v=\"" + QByteArray("=&gt;").repeated(5000) + "\">x</text:p>");
    for (const int count : {kAttributeLimit + 1, 100000})
    {
        SCOPED_TRACE(count);
        const Streamed refused = liftStreamed(flat("<text:p" + attributes(count) + ">x</text:p>"));
        EXPECT_FALSE(refused.ok);
        EXPECT_TRUE(refused.error.contains(QString::number(kAttributeLimit))) << refused.error.toStdString();
    }
}

// Only one paragraph (with what moves before it) is held at a time: a document larger than
// the limit goes through, a single paragraph larger than it does not, and a stop cuts the
// rewrite short.
TEST(ConverterOutputTextBoxes, HoldsOneParagraphAtATime)
{
    const QByteArray picture(64 * 1024, 'A');
    const QByteArray paragraph = "<text:p>x<draw:frame><draw:image><office:binary-data>" + picture +
                                 "</office:binary-data></draw:image></draw:frame></text:p>";
    const auto run = [](const QByteArray& document, qint64 limit, const std::atomic<bool>* stop = nullptr) {
        const Streamed result = liftStreamed(document, limit, stop);
        return std::make_pair(result.ok, result.error);
    };
    const QByteArray many = flat(paragraph.repeated(40));  // 2.5 MB in all
    EXPECT_TRUE(run(many, 256 * 1024).first);
    const auto tooLarge = run(flat("<text:p>" + paragraph.repeated(8) + "</text:p>"), 256 * 1024);
    EXPECT_FALSE(tooLarge.first);
    EXPECT_TRUE(tooLarge.second.contains(QStringLiteral("Абзац"))) << tooLarge.second.toStdString();
    // A start tag is held whole, wherever it stands: one past the limit is refused, and
    // text of any length outside a paragraph streams through.
    const QByteArray huge(300 * 1024, '"');
    const auto longAttribute = run(flat("<text:section text:name='" + huge + "'/>"), 256 * 1024);
    EXPECT_FALSE(longAttribute.first);
    EXPECT_TRUE(longAttribute.second.contains(QStringLiteral("Абзац"))) << longAttribute.second.toStdString();
    EXPECT_TRUE(run(flat("<text:section>" + QByteArray(3 << 20, '>') + "</text:section>"), 256 * 1024).first);
    const std::atomic<bool> stop{true};
    const auto stopped = run(many, kHeldLimit, &stop);
    EXPECT_FALSE(stopped.first);
    EXPECT_TRUE(stopped.second.contains(QStringLiteral("прервано"))) << stopped.second.toStdString();
}

// LibreOffice declares no document type: a flat XML that does is not rewritten, so its
// entities are never expanded outside the sandbox (a few kilobytes naming one entity
// thousands of times would make megabytes, a few megabytes gigabytes), and an external one
// is never read. References to characters and the predefined entities still read, and a
// text longer than a piece of the rewrite comes whole, a pair of surrogates at the cut
// among it.
TEST(ConverterOutputTextBoxes, DeclaredEntitiesAreNeverExpanded)
{
    const QByteArray text = QByteArray(1000, 'x');
    const QByteArray refused[] = {
        "<?xml version=\"1.0\"?><!DOCTYPE office:document [<!ENTITY e \"" + text + "\">]>" +
            flat("<text:p>" + QByteArray("&e;").repeated(20000) + "</text:p>").mid(38),
        "<?xml version=\"1.0\"?><!DOCTYPE office:document [<!ENTITY e SYSTEM \"/etc/passwd\">]>" +
            flat("<text:p>&e;</text:p>").mid(38),
        "<!DOCTYPE office:document>" + flat("<text:p>x</text:p>").mid(38),
    };
    for (const QByteArray& document : refused)
    {
        SCOPED_TRACE(document.left(120).toStdString());
        const Streamed result = liftStreamed(document);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.error.contains(QStringLiteral("DTD"))) << result.error.toStdString();
        EXPECT_LT(result.written.size(), 4096);
    }
    const QByteArray ordinary = flat("<text:p>&#x410;&#1041; &amp;&lt;&gt;&quot;&apos;</text:p>");
    EXPECT_EQ(bodyOf(LiftTextBoxes(ordinary)).toStdString(), "<text:p>АБ &amp;&lt;&gt;\"'</text:p>");
    const QByteArray longText = QByteArray((1 << 20) - 1, 'a') + "\xf0\x9d\x94\xb8" + QByteArray(1 << 20, '>') + "б";
    const QByteArray escaped = QByteArray((1 << 20) - 1, 'a') + "\xf0\x9d\x94\xb8" +
                               QByteArray("&gt;").repeated(1 << 20) + "б";
    EXPECT_TRUE(bodyOf(LiftTextBoxes(flat("<text:p>" + longText + "</text:p>"))) == "<text:p>" + escaped + "</text:p>");
}

TEST(ConverterOutputStyleSheet, ComesAfterLibreOfficesOwnOrFirstWithoutAHead)
{
    const QByteArray page = "<html><head><style>p { margin: 0 }</style></head><body><p>x</p></body></html>";
    const QByteArray whole = ShowWhole(page);
    const qsizetype ours = whole.indexOf("position: static !important");
    EXPECT_GT(ours, whole.indexOf("p { margin: 0 }"));
    EXPECT_LT(ours, whole.indexOf("</head>"));
    EXPECT_TRUE(whole.endsWith("<body><p>x</p></body></html>"));
    const QByteArray bare = ShowWhole("<p>x</p>");
    EXPECT_TRUE(bare.startsWith("<style")) << bare.toStdString();
    EXPECT_TRUE(bare.endsWith("<p>x</p>"));
    // Read in chunks: a head's end cut by a chunk's end is found, and the first one counts.
    for (const qsizetype at : {(1 << 20) - 3, (1 << 20), (3 << 20) + 1})
    {
        SCOPED_TRACE(at);
        const QByteArray large = QByteArray(at, 'x') + "</HEAD>" + QByteArray(100, 'y') + "</head>" + "tail";
        const QByteArray shown = ShowWhole(large);
        EXPECT_EQ(shown.size(), large.size() + ShowWhole(QByteArray()).size());
        EXPECT_EQ(shown.indexOf("<style"), at + 7 + 100) << "lower case wins, as LibreOffice writes it";
        EXPECT_TRUE(shown.endsWith("</head>tail"));
    }
}

// --- The output folder.

class ConverterOutputFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = QFileInfo(dir.path()).canonicalFilePath();
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/out")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/home")));
        delivered = root + QStringLiteral("/home/delivered.xml");
        write(delivered, kDelivered);
        ASSERT_EQ(::chmod(QFile::encodeName(delivered).constData(), 0600), 0);
        QString error;
        ASSERT_TRUE(folder.open(root + QStringLiteral("/out"), &error)) << error.toStdString();
    }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }
    QString out(const char* name) const { return root + QStringLiteral("/out/") + QLatin1String(name); }
    void link(const QString& target, const char* name)
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(out(name)).constData()), 0);
    }

    static inline const QByteArray kDelivered =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<!DOCTYPE x>\n<x>\xc4\xee\xf1\xf2\xe0\xe2\xea\xe0</x>\n";
    QTemporaryDir dir;
    QString root;
    QString delivered;  // a file of the operator's outside the folder
    OutputFolder folder;
};

TEST_F(ConverterOutputFolder, OnlyRegularFilesOfTheFolderAreRead)
{
    write(out("plain.fodt"), "<x/>");
    link(delivered, "outside.fodt");
    link(QStringLiteral("plain.fodt"), "inside.fodt");
    link(root + QStringLiteral("/home/missing.xml"), "dangling.fodt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(out("pipe.fodt")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkdir(out("folder.fodt")));
    struct Case
    {
        const char* name;
        const char* refusal;  // nullptr: read
    };
    const Case cases[] = {
        {"plain.fodt", nullptr},
        {"outside.fodt", "ссылку"},
        {"inside.fodt", "ссылку"},  // even one that stays inside
        {"dangling.fodt", "ссылку"},
        {"pipe.fodt", "именованный канал"},  // and opening it does not wait for a writer
        {"folder.fodt", "папку"},
        {"../home/delivered.xml", "Не удалось прочитать"},
        {"missing.fodt", "Не удалось прочитать"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Opened opened = OpenRegular(folder.fd(), QString::fromUtf8(c.name));
        if (!c.refusal)
        {
            ASSERT_TRUE(opened) << opened.error.toStdString();
            EXPECT_EQ(opened.size, 4);
            char bytes[8] = {};
            EXPECT_EQ(::read(opened.fd.get(), bytes, sizeof bytes), 4);
            EXPECT_STREQ(bytes, "<x/>");
            continue;
        }
        EXPECT_FALSE(opened);
        EXPECT_TRUE(opened.error.contains(QString::fromUtf8(c.refusal))) << opened.error.toStdString();
        if (QByteArray(c.name) != "../home/delivered.xml" && QByteArray(c.name) != "missing.fodt")
            EXPECT_TRUE(opened.error.contains(QString::fromUtf8(c.name))) << opened.error.toStdString();
    }
    // A file over the limit is not read; one at it is.
    EXPECT_TRUE(OpenRegular(folder.fd(), QStringLiteral("plain.fodt"), 4));
    const Opened large = OpenRegular(folder.fd(), QStringLiteral("plain.fodt"), 3);
    EXPECT_FALSE(large);
    EXPECT_TRUE(large.error.contains(QStringLiteral("больше"))) << large.error.toStdString();
    EXPECT_EQ(read(delivered).toStdString(), kDelivered.toStdString());

    // Found by extension whatever they are, the first by name; a folder only when nothing
    // else is there.
    EXPECT_EQ(folder.find(QStringLiteral("fodt")), QStringLiteral("dangling.fodt"));
    EXPECT_EQ(folder.find(QStringLiteral("html")), QString());
    ASSERT_TRUE(QDir().mkdir(out("a.html")));
    EXPECT_EQ(folder.find(QStringLiteral("html")), QStringLiteral("a.html"));
    write(out("b.html"), "<p>x</p>");
    EXPECT_EQ(folder.find(QStringLiteral("html")), QStringLiteral("b.html"));
}

TEST_F(ConverterOutputFolder, WhatIsWrittenBackIsANewFileOfOurs)
{
    // A link in place of the file: replaced by a file of ours, its target untouched.
    link(delivered, "page.html");
    QString error;
    ASSERT_TRUE(WriteInPlaceOf(
        folder.fd(), QStringLiteral("page.html"),
        [](QIODevice& out, QString*) { return out.write("ours") == 4; }, &error))
        << error.toStdString();
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(out("page.html")).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(read(out("page.html")), "ours");
    EXPECT_EQ(read(delivered).toStdString(), kDelivered.toStdString());

    // A failure leaves the name as it was and nothing beside it.
    write(out("kept.html"), "LibreOffice's");
    EXPECT_FALSE(WriteInPlaceOf(
        folder.fd(), QStringLiteral("kept.html"),
        [](QIODevice& out, QString* why) {
            out.write("half");
            *why = QStringLiteral("no more room");
            return false;
        },
        &error));
    EXPECT_EQ(error, QStringLiteral("no more room"));
    EXPECT_EQ(read(out("kept.html")), "LibreOffice's");
    EXPECT_EQ(QDir(root + QStringLiteral("/out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("kept.html"), QStringLiteral("page.html")}));

    // The folder itself is opened without following a link.
    ASSERT_EQ(::symlink("out", QFile::encodeName(root + QStringLiteral("/linked")).constData()), 0);
    OutputFolder linked;
    EXPECT_FALSE(linked.open(root + QStringLiteral("/linked"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("временную папку"))) << error.toStdString();
}

TEST_F(ConverterOutputFolder, StepsRewriteTheFilesLibreOfficeWrote)
{
    write(out("doc.fodt"), flat("<text:p>A<draw:frame><draw:text-box><text:p>B</text:p></draw:text-box></draw:frame></text:p>"));
    Opened opened = OpenRegular(folder.fd(), QStringLiteral("doc.fodt"));
    ASSERT_TRUE(opened);
    Step step = LiftFlatXml(folder.fd(), QStringLiteral("doc.fodt"), opened);
    ASSERT_TRUE(step.ok) << step.error.toStdString();
    EXPECT_EQ(bodyOf(read(out("doc.fodt"))), "<text:p>B</text:p><text:p>A</text:p>");

    // What cannot be read back as XML goes on as LibreOffice wrote it.
    write(out("odd.fodt"), "not xml");
    opened = OpenRegular(folder.fd(), QStringLiteral("odd.fodt"));
    ASSERT_TRUE(opened);
    step = LiftFlatXml(folder.fd(), QStringLiteral("odd.fodt"), opened);
    EXPECT_TRUE(step.ok) << step.error.toStdString();
    EXPECT_EQ(read(out("odd.fodt")), "not xml");
    // Nor does one that declares a document type.
    const QByteArray declared = "<!DOCTYPE d [<!ENTITY e \"x\">]>" + flat("<text:p>&e;</text:p>").mid(38);
    write(out("declared.fodt"), declared);
    opened = OpenRegular(folder.fd(), QStringLiteral("declared.fodt"));
    ASSERT_TRUE(opened);
    step = LiftFlatXml(folder.fd(), QStringLiteral("declared.fodt"), opened);
    EXPECT_TRUE(step.ok) << step.error.toStdString();
    EXPECT_EQ(read(out("declared.fodt")), declared);

    write(out("doc.html"), "<html><head></head><body>x</body></html>");
    opened = OpenRegular(folder.fd(), QStringLiteral("doc.html"));
    ASSERT_TRUE(opened);
    step = FinishPage(folder.fd(), QStringLiteral("doc.html"), opened);
    ASSERT_TRUE(step.ok) << step.error.toStdString();
    EXPECT_TRUE(read(out("doc.html")).contains("position: static !important"));

    // The folder gone meanwhile (the program terminated): the step fails, nothing more.
    write(out("late.html"), "<p>x</p>");
    opened = OpenRegular(folder.fd(), QStringLiteral("late.html"));
    ASSERT_TRUE(opened);
    ASSERT_TRUE(QDir(root + QStringLiteral("/out")).removeRecursively());
    step = FinishPage(folder.fd(), QStringLiteral("late.html"), opened);
    EXPECT_FALSE(step.ok);
    EXPECT_TRUE(step.error.contains(QStringLiteral("Не удалось записать"))) << step.error.toStdString();
}

}  // namespace

namespace {

// The rewriting step as its program runs it, in the folder it is started in: its status
// says what became of the file, and why when it was not rewritten.
TEST_F(ConverterOutputFolder, TheRewritingStepSaysWhatItDid)
{
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root + QStringLiteral("/out")));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    const QByteArray boxed =
        flat("<text:p>A<draw:frame><draw:text-box><text:p>B</text:p></draw:text-box></draw:frame></text:p>");
    const QByteArray deep = flat(QByteArray("<text:p>").repeated(2000) + QByteArray("</text:p>").repeated(2000));
    link(delivered, "link.fodt");
    struct Case
    {
        const char* what;
        QStringList arguments;
        QByteArray content;  // written as the file named, unless empty
        int status;
        const char* said;      // in the reason; null: none
        QByteArray after;      // what the file holds after; empty: as it was
    };
    const Case cases[] = {
        {"lift", {QStringLiteral("lift"), QStringLiteral("a.fodt")}, boxed, kStepDone, nullptr,
         "<text:p>B</text:p><text:p>A</text:p>"},
        {"lift, nested too deep", {QStringLiteral("lift"), QStringLiteral("b.fodt")}, deep, kStepUnchanged, "1000", {}},
        {"lift, not XML", {QStringLiteral("lift"), QStringLiteral("c.fodt")}, "not xml", kStepUnchanged, "XML", {}},
        {"page", {QStringLiteral("page"), QStringLiteral("d.html")}, "<html><head></head><body>x</body></html>",
         kStepDone, nullptr, "position: static !important"},
        {"a link in place of the file", {QStringLiteral("lift"), QStringLiteral("link.fodt")}, {}, kStepFailed,
         "ссылку", {}},
        {"no such file", {QStringLiteral("page"), QStringLiteral("none.html")}, {}, kStepFailed, "none.html", {}},
        {"a name with a slash", {QStringLiteral("lift"), QStringLiteral("../a.fodt")}, {}, kStepFailed, "a.fodt", {}},
        {"an unknown step", {QStringLiteral("parse"), QStringLiteral("a.fodt")}, {}, kStepUsage, "usage", {}},
        {"no name", {QStringLiteral("lift")}, {}, kStepUsage, "usage", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const QString name = c.arguments.value(1);
        if (!c.content.isEmpty())
            write(out(name.toUtf8().constData()), c.content);
        QString why;
        EXPECT_EQ(RunStep(c.arguments, &why), c.status);
        if (c.said)
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.said))) << why.toStdString();
        else
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        if (!c.after.isEmpty())
            EXPECT_TRUE(read(out(name.toUtf8().constData())).contains(c.after));
        else if (!c.content.isEmpty())
            EXPECT_EQ(read(out(name.toUtf8().constData())), c.content);
    }
    EXPECT_EQ(read(delivered), kDelivered);
}

}  // namespace
