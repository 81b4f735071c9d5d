// Lists of a rich-text source, in Word's, LibreOffice's and the older forms: the view shows
// each item's bullet or number, and what is marked from it (keywords, references) holds none
// of them, through to the text the writers put into the XML.
#include "export/core/RtfToText.h"
#include "marking/UnitInstrument.h"
#include "marking/UnitLinkList.h"
#include "marking/core/FieldCatalogue.h"
#include "platform/TRichEdit.h"
#include "platform/core/RtfReader.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageSourceRTF.h"
#include "shell/UnitTree.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include <functional>

using namespace bw;
using bw::test::AppFixture;
using bw::test::ModalScript;
using bw::test::ResetProject;

namespace {

const QStringList kItems = {
    QStringLiteral("половодье;"),
    QStringLiteral("паводок"),
    QStringLiteral("Müller J., Gödel K. Déjà vu // Physics. 2001."),
    QStringLiteral("Иванов И.И. Книга. М.: Наука, 2001."),
};

// Text as RTF: ASCII as it is, the rest as \uN.
QByteArray rtfText(const QString& text)
{
    QByteArray out;
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            out += char(c.unicode());
        else
            out += "\\u" + QByteArray::number(qint16(c.unicode())) + '?';
    }
    return out;
}

// A document of one paragraph for each item, each after the marker made for its number.
QByteArray listDocument(const std::function<QByteArray(int)>& marker, const QStringList& items = kItems)
{
    QByteArray rtf = R"({\rtf1\ansi\ansicpg1251\deff0{\fonttbl{\f0\froman\fcharset204 Times New Roman;})"
                     R"({\f3\froman\fcharset2 Symbol;}{\f5\fswiss\fcharset0 Liberation Sans;})"
                     R"({\f10\fnil\fcharset2 Wingdings;}})";
    for (int i = 0; i < items.size(); ++i)
        rtf += R"(\pard\plain\f0\fs24 )" + marker(i + 1) + rtfText(items[i]) + R"(\par)" "\r\n";
    return rtf + "}";
}

// The text the writers put into the XML for a value.
QString xmlText(const TTreeNode* value)
{
    QByteArray out;
    RtfToText(value->Data()->Content, out, 0, rmPreview);
    return QString::fromUtf8(out);
}

QAction* keywordItem(const char* caption)
{
    const catalogue::Popup* popup = catalogue::FindPopup("pmKWSeparator");
    const QList<QAction*> actions = FormInstrument->Popup(QStringLiteral("pmKWSeparator"))->actions();
    for (size_t i = 0; i < popup->items.size(); ++i)
        if (QString::fromUtf8(popup->items[i].caption) == QString::fromUtf8(caption))
            return actions[qsizetype(i)];
    ADD_FAILURE() << caption;
    return nullptr;
}

TTreeNode* field(const QString& key)
{
    return FormInstrument->FindNode(nullptr, key, false);
}

QStringList labelsOf(const TTreeNode* category)
{
    QStringList labels;
    for (int i = 0; category && i < category->Count(); ++i)
        labels << category->Item(i)->Text();
    return labels;
}

QStringList xmlTextsOf(const TTreeNode* category)
{
    QStringList texts;
    for (int i = 0; category && i < category->Count(); ++i)
        texts << xmlText(category->Item(i));
    return texts;
}

}  // namespace

class ListMarkers : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        AddArticlePage();
        FormInstrument->AppendMode = 0;
        FormInstrument->TextOnly = 0;
    }
    void TearDown() override
    {
        while (FormMain->PageControlSource->count() > 1)
            delete FormMain->PageControlSource->widget(1);
        AppFixture::TearDown();
    }

    TPageSourceRTF* open(const QByteArray& rtf)
    {
        const QString path = m_dir.filePath(QStringLiteral("list%1.rtf").arg(++m_files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(rtf);
        file.close();
        ModalScript script;
        script.openFile(path);
        FormMain->NSourceOpenClick(FormMain->NRTF);
        return qobject_cast<TPageSourceRTF*>(FormMain->PageControlSource->currentWidget());
    }

    // Selects from the start of paragraph first (its marker) to the end of paragraph last and
    // takes the selection as a marking button's press does.
    static void takeItems(TPageSourceRTF* page, int first, int last)
    {
        QTextDocument* doc = page->RichEdit->document();
        const QTextBlock to = doc->findBlockByNumber(last);
        const int start = doc->findBlockByNumber(first).position();
        page->RichEdit->SetSelection(start, to.position() + to.length() - 1 - start);
        FormInstrument->sbVolumeMouseDown(nullptr);
    }

    QTemporaryDir m_dir;
    int m_files = 0;
};

TEST_F(ListMarkers, MarkedItemsHoldNoMarkers)
{
    struct Case
    {
        const char* name;
        std::function<QByteArray(int)> marker;
        std::function<QString(int)> shown;
    };
    const auto bullet = [](const char* sign) { return [sign](int) { return QString::fromUtf8(sign) + '\t'; }; };
    const Case cases[] = {
        {"Word, Symbol bullets", [](int) { return QByteArray(R"({\listtext\pard\plain\f3\fs24 \'b7\tab})"); }, bullet("•")},
        {"Word, Wingdings bullets", [](int) { return QByteArray(R"({\listtext\pard\plain\f10\fs24 \'a7\tab})"); },
         bullet("▪")},
        {"Word, numbers", [](int n) { return R"({\listtext\pard\plain\f0 )" + QByteArray::number(n) + R"(.\tab})"; },
         [](int n) { return QString::number(n) + ".\t"; }},
        {"older lists",
         [](int) { return QByteArray(R"({\pntext\f3\'b7\tab}{\*\pn\pnlvlblt\pnf3\pnindent0{\pntxtb\'b7}})"); },
         bullet("•")},
        {"LibreOffice", [](int) { return QByteArray(R"({\listtext\pard\plain \ltrch\loch\f5 \u61623\'b7\tab})"); },
         bullet("•")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProject();
        AddArticlePage();
        TPageSourceRTF* page = open(listDocument(c.marker));
        ASSERT_NE(page, nullptr);
        QStringList shown;
        for (int i = 0; i < kItems.size(); ++i)
            shown << c.shown(i + 1) + kItems[i];
        EXPECT_EQ(page->RichEdit->Lines(), shown);

        // Two keywords across two items, then one more from its marker on.
        takeItems(page, 0, 1);
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        EXPECT_EQ(copied->text(), QStringLiteral("половодье;\r\nпаводок"));
        EXPECT_FALSE(copied->html().contains(c.shown(1).trimmed()));
        FormInstrument->Put_KeyWord(keywordItem("Список слов, разделенных точкой с запятой [ ; ]"));
        takeItems(page, 1, 1);
        FormInstrument->Put_KeyWord(keywordItem("Одно ключевое слово"));
        const TTreeNode* keywords = field(QStringLiteral("Ключевые слова [RUS]"));
        EXPECT_EQ(labelsOf(keywords), QStringList({"половодье", "паводок", "паводок"}));
        EXPECT_EQ(xmlTextsOf(keywords), QStringList({"половодье\r\n", "паводок\r\n", "паводок\r\n"}));

        // Two references through the reference list window, one through "Ссылки".
        takeItems(page, 2, 3);
        FormLinkList->ParseLinkList();
        FormLinkList->bbSaveLinkParserClick();
        takeItems(page, 3, 3);
        FormInstrument->sbLinkMouseUp(nullptr);
        EXPECT_EQ(xmlTextsOf(field(QStringLiteral("Ссылки"))),
                  QStringList({kItems[2] + "\r\n", kItems[3] + "\r\n", kItems[3] + "\r\n"}));

        // What was taken is greyed, the marker with its item.
        const QTextBlock taken = page->RichEdit->document()->findBlockByNumber(3);
        EXPECT_EQ(taken.begin().fragment().charFormat().foreground().color(), QColor(0x80, 0x80, 0x80));
        EXPECT_EQ(taken.text(), shown[3]);
    }
}

// Numbers and bullets the author typed into the text are text, and stay in what is taken.
TEST_F(ListMarkers, TypedNumbersStay)
{
    const QStringList items = {QStringLiteral("1. половодье"), QStringLiteral("• паводок")};
    TPageSourceRTF* page = open(listDocument([](int) { return QByteArray(); }, items));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->RichEdit->Lines(), items);
    takeItems(page, 0, 0);
    FormInstrument->Put_KeyWord(keywordItem("Одно ключевое слово"));
    takeItems(page, 1, 1);
    FormInstrument->Put_KeyWord(keywordItem("Одно ключевое слово"));
    EXPECT_EQ(xmlTextsOf(field(QStringLiteral("Ключевые слова [RUS]"))),
              QStringList({"1. половодье\r\n", "• паводок\r\n"}));
}
