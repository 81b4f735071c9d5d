/*
 * Tests the HTML preview pages of TFormError: journal and book title pages, article pages and
 * contents pages. Each test marks fields through FormInstrument on the active tree page, then runs
 * a preview method or a main-window command. It then checks FormError->Output, the file saved in
 * the start folder and the tabs of PageControlSource. The fixture sends StartDir to a temporary
 * directory, sets platform 2 and swaps the browser page for a plain widget; TearDown undoes all
 * three and removes every tab after the first. Whole pages are compared with golden files after CR
 * LF is folded to LF.
 */
#include "export/UnitError.h"
#include "marking/UnitInstrument.h"
#include "platform/core/FileWriter.h"
#include "platform/core/SystemErrors.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageArticle.h"
#include "shell/UnitTree.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>

#include <cerrno>

using namespace bw;
using bw::test::AppFixture;
using bw::test::ModalScript;

namespace {

const QString kNoData = QStringLiteral("нет данных");

// Fields and values are marked by code through the marking engine's own operations, on
// the active page of the tree window.
TTreeNode* Field(TTreeNode* parent, const QString& key, int place)
{
    return FormInstrument->AddNode(parent, key, place);
}

TTreeNode* Value(TTreeNode* field, const QString& text)
{
    // false marks a plain-text value; HtmlValue passes true so the engine takes the formatted
    // clipboard content instead.
    return FormInstrument->AddValueNode(field, text, false);
}

// A value pasted with its formatting, as marking takes it from a web page.
TTreeNode* HtmlValue(TTreeNode* field, const QString& html)
{
    // setMimeData hands ownership of the QMimeData to the clipboard, so it is not deleted here.
    // The value text passed is empty because the engine reads the HTML from the clipboard.
    auto* data = new QMimeData;
    data->setHtml(html);
    QApplication::clipboard()->setMimeData(data);
    return FormInstrument->AddValueNode(field, QString(), true);
}

// A field with one value; returns the field.
TTreeNode* Put(TTreeNode* parent, const QString& key, int place, const QString& text)
{
    TTreeNode* field = Field(parent, key, place);
    Value(field, text);
    return field;
}

// One language group of an author. placeWork and email are optional; when null, Author adds no
// node for them at all.
struct Name
{
    const char* lang;
    const char* surname;
    const char* initials;
    const char* placeWork = nullptr;
    const char* email = nullptr;
};

// An author with one language group per name.
void Author(int number, std::initializer_list<Name> names)
{
    TTreeNode* author = Field(nullptr, QStringLiteral("Автор [%1]").arg(number), 106);
    for (const Name& n : names) {
        TTreeNode* group = Field(author, QStringLiteral("Транслитерация [%1]").arg(QLatin1String(n.lang)), 70);
        Put(group, QStringLiteral("Фамилия"), 70, QString::fromUtf8(n.surname));
        Put(group, QStringLiteral("Имя Отчество"), 103, QString::fromUtf8(n.initials));
        // A null optional field leaves its node out entirely. This differs from an empty value,
        // which reads as no data.
        if (n.placeWork)
            Put(group, QStringLiteral("Место работы"), 136, QString::fromUtf8(n.placeWork));
        if (n.email)
            Put(group, QStringLiteral("Email"), 169, QString::fromUtf8(n.email));
    }
}

void TitlePage()
{
    FormTree->SetActivePage(0);
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file yields empty bytes, which ExpectGolden reports as a failure on
    // the golden file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString OutputText()
{
    // Output holds the page as UTF-8 bytes; it is decoded so the tests can search for Cyrillic
    // captions as QString.
    return QString::fromUtf8(FormError->Output);
}

}  // namespace

class Preview : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // StartDir is saved and pointed at the temporary directory so the preview files are
        // written there; TearDown restores it.
        m_startDir = FormMain->StartDir;
        FormMain->StartDir = tempDir.path();
        // Platform 2 is the one whose titles keep sub/superscripts (see
        // MarkupOfValuesFollowsTheFlagAndThePlatform). TearDown sets it back because that test
        // changes it.
        FormMain->PlatformId = 2;
        FormInstrument->TextOnly = 0;
        FormInstrument->SourceKind = -1;
        // No browser engine here: the page a preview is shown on is a plain one.
        TFormError::MakePreviewPage = [](QWidget* owner) { return new QWidget(owner); };
    }
    void TearDown() override
    {
        TFormError::MakePreviewPage = nullptr;
        // Same cleanup as the browser fixture: each delete removes a tab, leaving only the first.
        while (FormMain->PageControlSource->count() > 1)
            delete FormMain->PageControlSource->widget(1);
        FormMain->StartDir = m_startDir;
        FormMain->PlatformId = 2;
        AppFixture::TearDown();
    }

    static void Book()
    {
        // The previews and the preview commands choose the book layouts from this project kind;
        // cases elsewhere compare it with "журнал".
        FormMain->TypeProject = QStringLiteral("книга");
    }

    // The page written matches the golden file line by line, every line ends with CR LF,
    // and the file saved in the start folder holds the page.
    void ExpectGolden(const char* golden, const char* fileName)
    {
        // Every CR LF pair is removed first, so any CR or LF still present is a bare break. For
        // example, "a\r\nb\n" leaves "ab\n" and fails.
        const QByteArray out = FormError->Output;
        QByteArray bare = out;
        bare.replace("\r\n", "");
        EXPECT_FALSE(bare.contains('\n') || bare.contains('\r')) << "a line break other than CR LF";
        QByteArray expected = ReadFile(QStringLiteral(BW_FIXTURES "/preview/") + QLatin1String(golden));
        ASSERT_FALSE(expected.isEmpty()) << golden;
        // Both sides fold CR LF to LF, so the golden file may be stored with either ending and a
        // mismatch prints as readable lines.
        expected.replace("\r\n", "\n");
        QByteArray lines = out;
        lines.replace("\r\n", "\n");
        EXPECT_EQ(lines.toStdString(), expected.toStdString()) << golden;
        // The saved file must equal Output byte for byte, CR LF included.
        EXPECT_EQ(ReadFile(QDir(tempDir.path()).filePath(QLatin1String(fileName))), out) << fileName;
    }

    QString m_startDir;
};

// --- Whole pages --------------------------------------------------------------------------------

TEST_F(Preview, JournalTitlePage)
{
    TitlePage();
    Put(nullptr, QStringLiteral("ISSN/Код Velk"), 4, QStringLiteral("12345678"));
    TTreeNode* rus = Field(nullptr, QStringLiteral("Журнал [RUS]"), 37);
    Put(rus, QStringLiteral("Название"), 4, QStringLiteral("Вестник науки"));
    Put(rus, QStringLiteral("Сокращение"), 37, QStringLiteral("Вестн. науки"));
    Put(rus, QStringLiteral("Издатель"), 70, QStringLiteral("Наука & жизнь"));
    // The English group lacks its title: the caption is red and the group says so.
    TTreeNode* eng = Field(nullptr, QStringLiteral("Журнал [ENG]"), 37);
    Put(eng, QStringLiteral("Издатель"), 70, QStringLiteral("Science"));
    Put(nullptr, QStringLiteral("Номер тома"), 70, QStringLiteral("5"));
    Put(nullptr, QStringLiteral("Номер выпуска"), 103, QStringLiteral("2"));
    Put(nullptr, QStringLiteral("Дата издания"), 202, QStringLiteral("200903"));

    FormError->PreViewTitleJournal();
    ExpectGolden("journal_title.html", "view_title.html");
}

TEST_F(Preview, BookTitlePage)
{
    Book();
    TitlePage();
    Field(nullptr, QStringLiteral("Тип книги  [MNG] - Монография"), 4);
    TTreeNode* rubrics = Field(nullptr, QStringLiteral("Рубрики"), 37);
    // Value returns the new value node, so "1101 Логика" nests under "1100 Философия", while "2000
    // История" sits beside it.
    Value(Value(rubrics, QStringLiteral("1100 Философия")), QStringLiteral("1101 Логика"));
    Value(rubrics, QStringLiteral("2000 История"));
    // The Russian name carries a place of work and an email; the English one has neither, so both
    // shapes of a group reach the page.
    Author(1, {{"RUS", "Иванов", "Иван Иванович", "МГУ", "ivanov@example.org"}, {"ENG", "Ivanov", "Ivan"}});
    TTreeNode* book = Field(nullptr, QStringLiteral("Книга [RUS]"), 136);
    Put(book, QStringLiteral("Название"), 4, QStringLiteral("Основы логики"));
    Put(book, QStringLiteral("Примечание"), 103, QStringLiteral("Учебное пособие"));
    Put(nullptr, QStringLiteral("Номер тома"), 137, QStringLiteral("2"));
    Put(nullptr, QStringLiteral("Издатель"), 169, QStringLiteral("Наука"));
    Put(nullptr, QStringLiteral("Год издания"), 235, QStringLiteral("2010"));
    Put(nullptr, QStringLiteral("Аннотация [RUS]"), 268, QStringLiteral("Краткое описание."));
    Put(nullptr, QStringLiteral("ISBN"), 301, QStringLiteral("978-5-02-000000-1"));
    Put(nullptr, QStringLiteral("Код УДК"), 334, QStringLiteral("161.1"));
    TTreeNode* words = Put(nullptr, QStringLiteral("Ключевые слова [RUS]"), 367, QStringLiteral("логика"));
    Value(words, QStringLiteral("мышление"));
    Put(nullptr, QStringLiteral("Ключевые слова [ENG]"), 367, QStringLiteral("logic"));
    Put(nullptr, QStringLiteral("Ссылки"), 438, QStringLiteral("Аристотель. Органон."));
    Put(Field(nullptr, QStringLiteral("Файлы"), 466), QStringLiteral("Обложка"), 467, QStringLiteral("cover.jpg"));

    FormError->PreViewTitleBook();
    ExpectGolden("book_title.html", "view_title.html");
}

TEST_F(Preview, JournalArticlePageWithAuthorsInTwoTransliterations)
{
    // The fields below are marked on the article page added here, which is what PreViewArticle
    // reads.
    AddArticlePage();
    Put(nullptr, QStringLiteral("Раздел [RUS]"), 4, QStringLiteral("Физика"));
    Put(nullptr, QStringLiteral("Страницы"), 37, QStringLiteral("5-12"));
    Field(nullptr, QStringLiteral("Тип статьи  [RAR] - Научная статья"), 70);
    Author(1, {{"RUS", "Петров", "Пётр", "ФИАН"}, {"ENG", "Petrov", "Petr"}});
    Put(nullptr, QStringLiteral("Заглавие [RUS]"), 169, QStringLiteral("О свете"));
    Put(nullptr, QStringLiteral("Заглавие [ENG]"), 169, QStringLiteral("On light"));
    Put(nullptr, QStringLiteral("Аннотация [RUS]"), 202, QStringLiteral("Статья о свете."));
    Put(nullptr, QStringLiteral("Текст [RUS]"), 235, QStringLiteral("Полный текст статьи"));
    Put(nullptr, QStringLiteral("Код УДК"), 268, QStringLiteral("535"));
    Put(nullptr, QStringLiteral("Ключевые слова [RUS]"), 301, QStringLiteral("свет"));
    TTreeNode* files = Field(nullptr, QStringLiteral("Файлы"), 400);
    Put(files, QStringLiteral("PDF"), 400, QStringLiteral("light.pdf"));
    Put(files, QStringLiteral("DOC"), 400, QStringLiteral("light.doc"));  // not a full-text kind
    TTreeNode* refs = Field(nullptr, QStringLiteral("Ссылки"), 438);
    // The first reference has two values nested under it and the second has none, so both forms of
    // a reference are written.
    TTreeNode* parsed = Value(refs, QStringLiteral("Ньютон И. Оптика. 1704."));
    Value(parsed, QStringLiteral("Ньютон И."));
    Value(parsed, QStringLiteral("Оптика"));
    Value(refs, QStringLiteral("Гюйгенс Х. Трактат о свете."));

    FormError->PreViewArticle();
    ExpectGolden("journal_article.html", "view_article.html");
}

TEST_F(Preview, IssueContentsPage)
{
    // The issue's own data is marked on the title page first. Each AddArticlePage that follows
    // adds one article to the contents, in order.
    TitlePage();
    Put(nullptr, QStringLiteral("ISSN/Код Velk"), 4, QStringLiteral("99991234"));
    Put(Field(nullptr, QStringLiteral("Журнал [RUS]"), 37), QStringLiteral("Название"), 4, QStringLiteral("Вестник"));
    Put(Field(nullptr, QStringLiteral("Журнал [ENG]"), 37), QStringLiteral("Название"), 4, QStringLiteral("Herald"));
    Put(nullptr, QStringLiteral("Номер тома"), 70, QStringLiteral("5"));
    Put(nullptr, QStringLiteral("Номер выпуска"), 103, QStringLiteral("2"));
    Put(nullptr, QStringLiteral("Дата издания"), 202, QStringLiteral("2009"));
    Put(nullptr, QStringLiteral("Страницы"), 235, QStringLiteral("1-100"));

    // 1: two titles with their authors, a full text.
    AddArticlePage();
    Put(nullptr, QStringLiteral("Раздел [RUS]"), 4, QStringLiteral("Физика"));
    Put(nullptr, QStringLiteral("Страницы"), 37, QStringLiteral("5-12"));
    Author(1, {{"RUS", "Петров", "Пётр", "ФИАН"}, {"ENG", "Petrov", "Petr"}});
    Put(nullptr, QStringLiteral("Заглавие [RUS]"), 169, QStringLiteral("О свете"));
    Put(nullptr, QStringLiteral("Заглавие [ENG]"), 169, QStringLiteral("On light"));
    Put(Field(nullptr, QStringLiteral("Файлы"), 400), QStringLiteral("PDF"), 400, QStringLiteral("light.pdf"));
    // 2: the same section; a files field without files.
    AddArticlePage();
    Put(nullptr, QStringLiteral("Раздел [RUS]"), 4, QStringLiteral("Физика"));
    Put(nullptr, QStringLiteral("Страницы"), 37, QStringLiteral("13-20"));
    Put(nullptr, QStringLiteral("Заглавие [RUS]"), 169, QStringLiteral("О звуке"));
    Field(nullptr, QStringLiteral("Файлы"), 400);
    // 3: another section; no files field.
    AddArticlePage();
    Put(nullptr, QStringLiteral("Раздел [RUS]"), 4, QStringLiteral("Химия"));
    Put(nullptr, QStringLiteral("Заглавие [RUS]"), 169, QStringLiteral("О воде"));
    // 4: a section without data empties the last section...
    AddArticlePage();
    // An empty value reads as no data, which counts as a section change of its own.
    Put(nullptr, QStringLiteral("Раздел [RUS]"), 4, QString());
    Put(nullptr, QStringLiteral("Заглавие [RUS]"), 169, QStringLiteral("Разное"));
    // 5: ...so the section of 3 is headed again.
    AddArticlePage();
    Put(nullptr, QStringLiteral("Раздел [RUS]"), 4, QStringLiteral("Химия"));
    Put(nullptr, QStringLiteral("Заглавие [RUS]"), 169, QStringLiteral("О соли"));

    FormError->PreViewIssue();
    ExpectGolden("issue.html", "view_issue.html");
}

TEST_F(Preview, BookContentsPage)
{
    Book();
    TitlePage();
    Author(1, {{"RUS", "Иванов", "Иван", "МГУ"}});
    // The book's contents take the volume, year, ISBN, page count and cover from the title page
    // marked here.
    Put(Field(nullptr, QStringLiteral("Книга [RUS]"), 136), QStringLiteral("Название"), 4, QStringLiteral("Основы логики"));
    Put(nullptr, QStringLiteral("Номер тома"), 137, QStringLiteral("2"));
    Put(nullptr, QStringLiteral("Год издания"), 235, QStringLiteral("2010"));
    Put(nullptr, QStringLiteral("ISBN"), 301, QStringLiteral("978-5"));
    Put(nullptr, QStringLiteral("Страницы"), 433, QStringLiteral("320"));
    Put(Field(nullptr, QStringLiteral("Файлы"), 466), QStringLiteral("Обложка"), 467, QStringLiteral("cover.jpg"));

    AddArticlePage();
    Put(nullptr, QStringLiteral("Раздел [RUS]"), 4, QStringLiteral("Часть 1"));
    Put(nullptr, QStringLiteral("Раздел [ENG]"), 4, QStringLiteral("Part 1"));
    Put(nullptr, QStringLiteral("Страницы"), 37, QStringLiteral("1-10"));
    Author(1, {{"RUS", "Иванов", "Иван", "МГУ"}});
    Put(nullptr, QStringLiteral("Заглавие [RUS]"), 169, QStringLiteral("Введение"));
    Put(Field(nullptr, QStringLiteral("Файлы"), 466), QStringLiteral("Электронная версия"), 469, QStringLiteral("intro.pdf"));
    // Only the first section of a book's article counts.
    AddArticlePage();
    Put(nullptr, QStringLiteral("Раздел [RUS]"), 4, QStringLiteral("Часть 1"));
    // Same Russian section, different English one. If the English part counted, this article would
    // start a new section heading.
    Put(nullptr, QStringLiteral("Раздел [ENG]"), 4, QStringLiteral("Part 2"));
    Put(nullptr, QStringLiteral("Заглавие [RUS]"), 169, QStringLiteral("Глава 1"));

    FormError->PreViewContent();
    ExpectGolden("content.html", "view_content.html");
}

// --- Rows ---------------------------------------------------------------------------------------

TEST_F(Preview, EmptyTreesGiveCompletePagesWithEveryMandatoryFieldRed)
{
    struct Case
    {
        const char* name;
        bool book;
        bool article;
        void (TFormError::*run)();
        int missing;  // red captions, each with "???"
        int rows;
    } cases[] = {
        {"journal title", false, false, &TFormError::PreViewTitleJournal, 4, 8},
        {"book title", true, false, &TFormError::PreViewTitleBook, 4, 16},
        {"journal article", false, true, &TFormError::PreViewArticle, 3, 11},
        {"book article", true, true, &TFormError::PreViewArticle, 2, 9},
    };
    for (const Case& c : cases) {
        // Each case starts from a reset project, so the kind and article page set just after it
        // are the only state carried in.
        bw::test::ResetProject();
        if (c.book)
            Book();
        if (c.article)
            AddArticlePage();
        (FormError->*c.run)();
        const QString page = OutputText();
        EXPECT_EQ(page.count(QStringLiteral("class=TDC2")), c.missing) << c.name;
        EXPECT_EQ(page.count(QStringLiteral("\r\n???\r\n")), c.missing) << c.name;
        EXPECT_EQ(page.count(QStringLiteral("<tr>")), c.rows) << c.name;
        // Even an empty tree gives a page closed through </html>.
        EXPECT_TRUE(page.endsWith(QStringLiteral("</tbody>\r\n</table>\r\n</body>\r\n</html>\r\n"))) << c.name;
        EXPECT_EQ(FormError->ValueFlag, 0) << c.name;
    }
}

TEST_F(Preview, AValueReadingNoDataCountsAsMissing)
{
    TitlePage();
    Put(nullptr, QStringLiteral("ISSN/Код Velk"), 4, QString());
    TTreeNode* journal = Field(nullptr, QStringLiteral("Журнал [RUS]"), 37);
    Put(journal, QStringLiteral("Название"), 4, QString());
    // Item(0) of the group is the field "Название" and its Item(0) the value, so this checks that
    // an empty value reads as kNoData before the preview runs.
    ASSERT_EQ(journal->Item(0)->Item(0)->Text(), kNoData);
    FormError->PreViewTitleJournal();
    const QString page = OutputText();
    EXPECT_TRUE(page.contains(QStringLiteral("class=TDC2  valign=top>ISSN/Код Velk</td>\r\n<td bgcolor=#eeeeee>\r\n???\r\n")));
    EXPECT_TRUE(page.contains(QStringLiteral("class=TDC2  valign=top>Журнал</td>\r\n<td bgcolor=#eeeeee>\r\n[RUS] ???\r\n")));
    EXPECT_FALSE(page.contains(kNoData));
}

TEST_F(Preview, BookGroupTitleMissingOrWithoutDataIsRedAndNotTakenFromTheVolumeName)
{
    struct Case
    {
        const char* name;
        bool titleNode;
        const char* title;
    } cases[] = {
        {"no title", false, ""},
        {"title without data", true, ""},
    };
    for (const Case& c : cases) {
        bw::test::ResetProject();
        Book();
        TitlePage();
        TTreeNode* book = Field(nullptr, QStringLiteral("Книга [RUS]"), 136);
        if (c.titleNode)
            Put(book, QStringLiteral("Название"), 4, QString::fromUtf8(c.title));
        Put(book, QStringLiteral("Название тома"), 202, QStringLiteral("Том первый"));
        FormError->PreViewTitleBook();
        const QString page = OutputText();
        const QString indent = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;");
        EXPECT_TRUE(page.contains(QStringLiteral("class=TDC2  valign=top>") + indent
                                  + QStringLiteral("Название</td>\r\n<td bgcolor=#eeeeee>??\?</td></tr>\r\n")))
            << c.name;
        EXPECT_TRUE(page.contains(QStringLiteral("class=TDC  valign=top>") + indent
                                  + QStringLiteral("Название тома</td>\r\n<td bgcolor=#eeeeee>Том первый\r\n</td></tr>")))
            << c.name;
        // Exactly one occurrence: the volume name fills only its own row and is never copied into
        // the missing title.
        EXPECT_EQ(page.count(QStringLiteral("Том первый")), 1) << c.name;
    }

    // The book's contents leave such a group out as well.
    bw::test::ResetProject();
    Book();
    TitlePage();
    Put(Field(nullptr, QStringLiteral("Книга [RUS]"), 136), QStringLiteral("Название тома"), 202, QStringLiteral("Том первый"));
    FormError->PreViewContent();
    EXPECT_FALSE(OutputText().contains(QStringLiteral("Том первый")));
}

TEST_F(Preview, MarkupOfValuesFollowsTheFlagAndThePlatform)
{
    AddArticlePage();
    // Both values come in through the clipboard as HTML. The title and the reference then get
    // different markup on the page.
    HtmlValue(Field(nullptr, QStringLiteral("Заглавие [RUS]"), 169), QStringLiteral("<i>E</i>=mc<sup>2</sup>"));
    HtmlValue(Field(nullptr, QStringLiteral("Ссылки"), 438), QStringLiteral("<i>Opticks</i>, H<sub>2</sub>O"));
    struct Case
    {
        int platform;
        const char* title;
        const char* reference;
    } cases[] = {
        // The title takes italics and sub/superscripts, a reference italics only.
        {2, "[RUS]<br><b><i>E</i>=mc<sup>2</sup>", "<b><i>Opticks</i>, H2O"},
        // Without sub/superscripts on the platform the title is plain; italics stay.
        {1, "[RUS]<br><b>E=mc2", "<b><i>Opticks</i>, H2O"},
    };
    for (const Case& c : cases) {
        // Only PlatformId changes between runs; the tree stays as marked and Output is rebuilt by
        // each call.
        FormMain->PlatformId = c.platform;
        FormError->PreViewArticle();
        const QString page = OutputText();
        EXPECT_TRUE(page.contains(QString::fromUtf8(c.title))) << c.platform << "\n" << page.toStdString();
        EXPECT_TRUE(page.contains(QString::fromUtf8(c.reference))) << c.platform;
        EXPECT_EQ(FormError->ValueFlag, 0);
    }
}

TEST_F(Preview, LabelsAndNodeTextsAreEscaped)
{
    TitlePage();
    Put(nullptr, QStringLiteral("Дата издания"), 202, QStringLiteral("2009 <b>&"));
    // The "<U>" inside the group caption checks that the language tag is escaped as well, not only
    // the value.
    Put(Field(nullptr, QStringLiteral("Журнал [R<U>]"), 37), QStringLiteral("Название"), 4, QStringLiteral("A < B"));
    FormError->PreViewTitleJournal();
    const QString page = OutputText();
    EXPECT_TRUE(page.contains(QStringLiteral("<b>2009 &lt;b&gt;&amp;</b>")));
    EXPECT_TRUE(page.contains(QStringLiteral("[R&lt;U&gt;]<br><b>A &lt; B")));
    EXPECT_FALSE(page.contains(QStringLiteral("<U>")));
}

TEST_F(Preview, SectionRowsAppearWhereTheSectionChanges)
{
    // A section: its text, or null for a field without a value.
    struct Case
    {
        const char* name;
        // Each entry adds one article page with a "Раздел [RUS]" field. rows counts "colspan=4"
        // cells, one per section heading. For example, {"A","B","A"} changes section twice and
        // gives 3, while "A A", "AA" and "A A" compare equal and give 1. The two blank-only values
        // give 2.
        std::vector<const char*> sections;
        int rows;
    } cases[] = {
        {"one section", {"A", "A", "A"}, 1},
        {"another between", {"A", "B", "A"}, 3},
        {"blanks and breaks do not count", {"A A", "AA", "A A"}, 1},
        {"without data", {"A", "", "A"}, 3},
        {"field without value", {"A", nullptr, "A"}, 1},
        {"nothing but blanks", {"\t", "\t"}, 2},
    };
    for (const Case& c : cases) {
        bw::test::ResetProject();
        for (const char* section : c.sections) {
            AddArticlePage();
            TTreeNode* field = Field(nullptr, QStringLiteral("Раздел [RUS]"), 4);
            // The "\t" marker builds the value directly with AddNode, setting its text and RTF
            // content itself rather than through Value.
            if (section && QByteArray(section) == "\t") {
                // A value whose text is all blanks and breaks, as an old project may hold.
                TTreeNode* v = AddNode(FormTree->CurrentTree(), field, QStringLiteral("\t"), 1, 1);
                v->Data()->Content = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard\\f0 \\tab  \\par\r\n}";
            } else if (section) {
                Value(field, QString::fromUtf8(section));
            }
        }
        FormError->PreViewIssue();
        EXPECT_EQ(OutputText().count(QStringLiteral("colspan=4")), c.rows) << c.name;
    }
}

TEST_F(Preview, ArticlePreviewOnTheTitlePageIsAnEmptyTable)
{
    // No AddArticlePage here, so the article preview finds no article and writes only the empty
    // table frame.
    Put(nullptr, QStringLiteral("ISSN/Код Velk"), 4, QStringLiteral("12345678"));
    FormError->PreViewArticle();
    EXPECT_TRUE(OutputText().endsWith(QStringLiteral("<body bgColor=#f5f5f5>\r\n"
                                                     "<table cellspacing=1  cellpadding=3 width=100% bgcolor=#ffffff>\r\n"
                                                     "<tbody>\r\n</tbody>\r\n</table>\r\n</body>\r\n</html>\r\n")));
}

// --- Saving and showing ---------------------------------------------------------------------------

TEST_F(Preview, ARunReplacesEveryTabOfItsPageAndShowsTheNewOneLast)
{
    QTabWidget* tabs = FormMain->PageControlSource;
    // The tabs are plain widgets parented to FormMain. Only their captions tell the preview which
    // tabs are its own.
    auto addTab = [tabs](const char* caption) {
        auto* page = new QWidget(FormMain);
        tabs->addTab(page, QString::fromUtf8(caption));
        return page;
    };
    addTab("view_title.html");
    addTab("view_title.html");
    QWidget* source = addTab("article.rtf");
    addTab("view_title.html");

    // All three "view_title.html" tabs go, "article.rtf" moves to index 1, and one new title tab
    // is appended, leaving 3.
    FormError->PreViewTitleJournal();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->widget(1), source);
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("view_title.html"));
    EXPECT_EQ(tabs->currentIndex(), 2);
    EXPECT_EQ(tabs->widget(2)->property("ImageIndex").toInt(), 5);
    QWidget* journalTab = tabs->widget(2);

    // The contents page has a tab of its own; a book's title record takes the journal's tab.
    FormError->PreViewIssue();
    FormMain->TypeProject = QStringLiteral("книга");
    // PreViewIssue appends the contents tab at 3 and leaves the title tab alone. The book title
    // run then deletes the journal's title tab, so contents moves to 2 and the new title tab lands
    // at 3.
    FormError->PreViewTitleBook();
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->indexOf(journalTab), -1);
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("view_issue.html"));
    EXPECT_EQ(tabs->widget(2)->property("ImageIndex").toInt(), 19);
    EXPECT_EQ(tabs->tabText(3), QStringLiteral("view_title.html"));
    EXPECT_EQ(tabs->currentIndex(), 3);
    // A caption column of width 150 is the book title layout, as the command cases below also
    // expect for "Книга".
    EXPECT_TRUE(OutputText().contains(QStringLiteral("<td width=150 ")));
    // Preview tabs name no source document of the project.
    EXPECT_TRUE(FormMain->SourceDocumentPaths().isEmpty());
}

TEST_F(Preview, AFileThatCannotBeWrittenIsReportedAndLeavesTheTabs)
{
    // This first run makes the contents tab at index 1, which both failing runs must leave in
    // place.
    FormError->PreViewIssue();
    QTabWidget* tabs = FormMain->PageControlSource;
    QWidget* old = tabs->widget(1);
    // The folder does not exist, so writing the page fails. The modal script answers with OK the
    // message box naming the file.
    FormMain->StartDir = QDir(tempDir.path()).filePath(QStringLiteral("missing"));
    {
        ModalScript script;
        script.messageBox(QStringLiteral("view_issue.html"), IDOK);
        FormError->PreViewIssue();
    }
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->widget(1), old);
    EXPECT_FALSE(QFile::exists(QDir(FormMain->StartDir).filePath(QStringLiteral("view_issue.html"))));

    // A disk that fills up during the write: the page of the earlier run keeps its bytes.
    FormMain->StartDir = tempDir.path();
    const QString page = tempDir.filePath(QStringLiteral("view_issue.html"));
    {
        QFile earlier(page);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier page");
    }
    {
        // Writes fail while this object is in scope. The expected message is the file name
        // followed by the system text for ENOSPC.
        io::ScopedFailingWrites full(64);
        ModalScript script;
        script.messageBox(QStringLiteral("view_issue.html: ") + bw::io::ErrorText(ENOSPC), IDOK);
        FormError->PreViewIssue();
    }
    // After the failed write the tab at 1 is still the old one; no new tab is added.
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->widget(1), old);
    QFile kept(page);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("earlier page"));
}

TEST_F(Preview, TheCommandsShowThePageThatFitsKindAndActivePage)
{
    struct Case
    {
        const char* kind;
        bool articlePage;
        // A pointer to a QAction member of TFormMain, so one loop can trigger menu and toolbar
        // actions alike.
        QAction* TFormMain::*command;
        const char* file;
        const char* mark;  // a line only that page has
    } cases[] = {
        {"журнал", false, &TFormMain::NPreViewArticleHTML, "view_title.html", "<td width=100 bgcolor=#dddddd class=TDC2  valign=top>ISSN/Код Velk</td>"},
        {"книга", false, &TFormMain::tbPreViewHTML, "view_title.html", "<td width=150 bgcolor=#dddddd class=TDC2  valign=top>Книга</td>"},
        {"журнал", true, &TFormMain::tbPreViewHTML, "view_article.html", "<td width=100 bgcolor=#dddddd class=TDC2  valign=top>Тип</td>"},
        {"книга", true, &TFormMain::NPreViewArticleHTML, "view_article.html", "<td width=100 bgcolor=#dddddd class=TDC2  valign=top>Заглавие</td>"},
        {"журнал", true, &TFormMain::NPreViewContent, "view_issue.html", "Название<br>журнала</td>"},
        {"книга", false, &TFormMain::tbPreViewIssue, "view_content.html", "Книга</td>"},
    };
    for (const Case& c : cases) {
        bw::test::ResetProject();
        FormMain->TypeProject = QString::fromUtf8(c.kind);
        if (c.articlePage)
            AddArticlePage();
        FormError->Mode = rmTest;  // the command sets the preview's mode itself
        (FormMain->*c.command)->trigger();
        EXPECT_EQ(FormError->Mode, rmPreview) << c.file;
        QTabWidget* tabs = FormMain->PageControlSource;
        EXPECT_EQ(tabs->tabText(tabs->currentIndex()), QString::fromUtf8(c.file));
        // The mark is a line only that page writes, so a wrong page with the right tab caption
        // still fails.
        EXPECT_TRUE(OutputText().contains(QString::fromUtf8(c.mark))) << c.kind << " " << c.file;
        // Each command also saves its page under the expected name in the temporary start folder.
        EXPECT_TRUE(QFile::exists(QDir(tempDir.path()).filePath(QString::fromUtf8(c.file))));
    }
}
