// What the operator takes from a rich-text source holding footnotes, a text box and a
// picture, and what a word processor's copy of such text stores.
#include "marking/UnitInstrument.h"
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
#include <QTextDocument>
#include <QTest>

using namespace bw;
using bw::test::AppFixture;
using bw::test::ModalScript;

namespace {

QString fixture(const char* name)
{
    return QStringLiteral(BW_FIXTURES "/rtf/") + QLatin1String(name);
}

QString storedText(const TTreeNode* value)
{
    QTextDocument doc;
    rtf::readRtf(value->Data()->Content, &doc);
    return doc.toRawText().replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
}

}  // namespace

class RichSource : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        FormInstrument->AppendMode = 0;
        FormInstrument->TextOnly = 0;
    }
    void TearDown() override
    {
        while (FormMain->PageControlSource->count() > 1)
            delete FormMain->PageControlSource->widget(1);
        AppFixture::TearDown();
    }
    static TPageSourceRTF* openRtf(const QString& path)
    {
        ModalScript script;
        script.openFile(path);
        FormMain->NSourceOpenClick(FormMain->NRTF);
        return qobject_cast<TPageSourceRTF*>(FormMain->PageControlSource->currentWidget());
    }
    // Selects from the start of one text to the end of another and stores it.
    // The surname and name of every author in the current tree, as "Surname I.I.".
    static QStringList authorNames()
    {
        QStringList names;
        for (int i = 1;; ++i) {
            const TTreeNode* group = FormInstrument->FindNode(
                FormInstrument->FindNode(nullptr, QStringLiteral("Автор [%1]").arg(i), false),
                QStringLiteral("Транслитерация [RUS]"), false);
            if (!group)
                return names;
            const auto value = [group](const char* caption) {
                const TTreeNode* field = FormInstrument->FindNode(const_cast<TTreeNode*>(group),
                                                                  QString::fromUtf8(caption), false);
                return field && field->Count() > 0 ? field->Item(0)->Text() : QString();
            };
            names << value("Фамилия") + ' ' + value("Имя Отчество");
        }
    }
    static TTreeNode* take(TPageSourceRTF* page, const QString& from, const QString& to, const QString& key)
    {
        QTextDocument* doc = page->RichEdit->document();
        const int start = doc->find(from).selectionStart();
        const int end = doc->find(to).selectionEnd();
        page->RichEdit->SetSelection(start, end - start);
        FormInstrument->sbVolumeMouseDown(nullptr);
        return FormInstrument->PutValue(nullptr, key, 70, QString());
    }
};

TEST_F(RichSource, NotesBoxesAndTextAcrossAPictureAreTaken)
{
    TPageSourceRTF* page = openRtf(fixture("libreoffice_notes.rtf"));
    ASSERT_NE(page, nullptr);
    // The author's line with its mark, the footnote's e-mail, the text box, and a sentence
    // across a picture: each as it reads, the picture leaving no character behind.
    TTreeNode* author = take(page, "Иванов", "статью.", "Заглавие [RUS]");
    EXPECT_EQ(storedText(author), "Иванов Иван Иванович1 пишет статью.");
    TTreeNode* email = take(page, "ivanov@", "example.org", "Номер тома");
    EXPECT_EQ(storedText(email), "ivanov@example.org");
    TTreeNode* code = take(page, "519.6", "519.6", "Номер выпуска");
    EXPECT_EQ(storedText(code), "519.6");
    TTreeNode* across = take(page, "рисунок", "здесь.", "Страницы");
    EXPECT_EQ(storedText(across), "рисунок  здесь.");
    EXPECT_EQ(across->text(0), "рисунок  здесь.");
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->text().contains(QChar(QChar::ObjectReplacementCharacter)));
}

TEST_F(RichSource, AWordProcessorsCopyStoresItsBodyTextAlone)
{
    QFile file(fixture("word_notes.rtf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kRtfMime), file.readAll());
    QApplication::clipboard()->setMimeData(data);
    TTreeNode* value = FormInstrument->PutValue(nullptr, "Заглавие [RUS]", 70, QString());
    EXPECT_EQ(storedText(value), "Петров П.П., инженер.\nРисунок  на странице 7");
}

TEST_F(RichSource, TheFirstPagesHeaderIsTakenLikeTheText)
{
    TPageSourceRTF* page = openRtf(fixture("word_headers.rtf"));
    ASSERT_NE(page, nullptr);
    TTreeNode* source = take(page, "Вестник СПбГУ. 2023", "10–20", "Номер тома");
    EXPECT_EQ(storedText(source), "Вестник СПбГУ. 2023. Т. 5, № 2. С. 10–20");
    TTreeNode* title = take(page, "Заглавие", "статьи", "Заглавие [RUS]");
    EXPECT_EQ(storedText(title), "Заглавие статьи");
}

// Authors in the cells of a table, a table's or a table's in a table, are marked each as
// an author of their own; a reference in a Latin font of a Cyrillic document is taken as it
// reads.
TEST_F(RichSource, TableCellsAreTakenApartAndLatinTextAsItReads)
{
    AddArticlePage();
    FormInstrument->FillAuthorList();
    TPageSourceRTF* page = openRtf(fixture("word_tables.rtf"));
    ASSERT_NE(page, nullptr);
    const auto mark = [page](const QString& from, const QString& to) {
        QTextDocument* doc = page->RichEdit->document();
        const int start = doc->find(from).selectionStart();
        page->RichEdit->SetSelection(start, doc->find(to, start).selectionEnd() - start);
        QTest::mouseClick(FormInstrument->Button("sbListAuthor"), Qt::LeftButton);
    };
    mark("Иванов", "П.П.");
    EXPECT_EQ(authorNames(), QStringList({"Иванов И.И.", "Петров П.П."}));
    mark("Сидоров", "К.К.");
    EXPECT_EQ(authorNames(), QStringList({"Иванов И.И.", "Петров П.П.", "Сидоров С.С.", "Козлов К.К."}));
    TTreeNode* reference = take(page, "Müller", "vu.", "Заглавие [RUS]");
    EXPECT_EQ(storedText(reference), "Müller J., Gödel K. Déjà vu.");
}
