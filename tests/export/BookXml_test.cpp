// The book document: whole files against golden files in every mode, and the checks
// with their rows, element by element.
#include "export/XmlRunSupport.h"

using namespace bw;
using namespace bw::test;

namespace {

// Message texts that the checks put in their rows. The tests build whole expected rows from these
// and compare them for equality, so any change in a check's wording has to be made here as well.
const QString kRequired = QStringLiteral("Обязательное поле");
const QString kNoData = QStringLiteral("Нет данных");
const QString kNoInitials = QStringLiteral("Отсутствуют инициалы автора");
const QString kPagesDiffer = QStringLiteral("Несоответствие страниц выпуска и последней статьи");

}  // namespace

// Fixture that adds book-specific helpers to XmlRunFixture: where the book writer saves in each
// mode, how to read that file back as bytes or text, and builders for a complete title tree and
// for article pages.
class BookXml : public XmlRunFixture
{
protected:
    // Gives the file name the writer is expected to save under for a mode. Only rmTest and
    // rmUnicode have their own names, so rmAnsi and any other value fall to the ansi name.
    static QString BookFileName(int mode)
    {
        switch (mode) {
        case rmTest: return QStringLiteral("book_test.xml");
        case rmUnicode: return QStringLiteral("book_unicode.xml");
        default: return QStringLiteral("book_ansi.xml");
        }
    }
    // The file is looked up in the fixture's temporary directory, the same one the writer saves
    // into.
    QString BookPath(int mode) const { return QDir(tempDir.path()).filePath(BookFileName(mode)); }
    QByteArray BookFile(int mode) const
    {
        QFile file(BookPath(mode));
        // A missing or unreadable file gives an empty array instead of failing. The last test
        // relies on this when it checks that a file is not empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString BookText(int mode) const
    {
        const QByteArray bytes = BookFile(mode);
        switch (mode) {
        case rmUnicode:
            // Unicode files are read as UTF-16 after the first two bytes, which are taken as the
            // byte order mark. Half of the remaining byte count is the number of code units, so a
            // 10-byte file gives 4 units. The reinterpret cast reads them in the host byte order.
            return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
        // ANSI files are decoded from code page 1251. Test mode, and any other mode, is read as
        // UTF-8.
        case rmAnsi: return cp::fromCp1251(bytes);
        default: return QString::fromUtf8(bytes);
        }
    }

    // Runs the book writer in a mode, answering every message with OK and the
    // confirmation dialog with Cancel.
    QString Document(int mode)
    {
        // Confirmation forms get mrCancel and every other message gets IDOK. The handler is
        // cleared right after the run, so later modal calls in the same test get no canned answer.
        setModalHandler([](ModalRequest& r) { return r.kind == ModalKind::Form ? int(mrCancel) : int(IDOK); });
        // Mode must be set before WriteBookXml, because it picks both the encoding and the file
        // name that BookText reads back.
        FormError->Mode = mode;
        FormError->WriteBookXml();
        setModalHandler({});
        // Only the text is returned. The check rows stay in FormError, where Rows() and
        // ControlRows() read them after this call.
        return BookText(mode);
    }

    // The title record the checks ask for, with the given pages; fields can be changed
    // or removed afterwards.
    static void CompleteBook(const QString& pages = QStringLiteral("1-250"))
    {
        // Each field the book checks require, so a test can remove exactly one and expect exactly
        // one row. Field adds a caption without a value, and FieldValue adds a caption with a
        // value.
        TTreeView* t = Title();
        Field(t, nullptr, QStringLiteral("Тип книги  [MNG] Монография"), 4);
        TTreeNode* book = Field(t, nullptr, QStringLiteral("Книга [RUS]"), 136);
        FieldValue(t, book, QStringLiteral("Название"), 4, QStringLiteral("Теория групп"));
        FieldValue(t, nullptr, QStringLiteral("Издатель"), 169, QStringLiteral("Наука"));
        FieldValue(t, nullptr, QStringLiteral("Место издания"), 202, QStringLiteral("Москва"));
        FieldValue(t, nullptr, QStringLiteral("Год издания"), 235, QStringLiteral("2009"));
        // The pages value is what PageChecks varies. The last article's pages are compared against
        // it.
        FieldValue(t, nullptr, QStringLiteral("Страницы"), 433, pages);
        Field(t, nullptr, QStringLiteral("Файлы"), 466);
        FieldValue(t, nullptr, QStringLiteral("Исполнитель"), 532, QStringLiteral("НЭБ|Иванова"));
    }

    // An article page with pages, type, a Russian title and an empty files category.
    static TTreeView* CompleteArticle(const QString& pages)
    {
        // Every call adds a new page, so repeated calls give "Статья 1", "Статья 2" and so on in
        // the row places. An empty pages argument adds no pages field, so the caller can add one
        // with its own label.
        TTreeView* a = ArticleTree(AddArticlePage());
        if (!pages.isEmpty())
            FieldValue(a, nullptr, QStringLiteral("Страницы"), 37, pages);
        Field(a, nullptr, QStringLiteral("Тип статьи  [RAR] - Научная статья"), 70);
        FieldValue(a, nullptr, QStringLiteral("Заглавие [RUS]"), 169, QStringLiteral("Статья"));
        Field(a, nullptr, QStringLiteral("Файлы"), 400);
        return a;
    }

    // The book of the golden files: every title element, two book groups (the English
    // one without its title), an article with a section and an author without
    // initials, and an empty article.
    static void BuildGoldenBook()
    {
        // With this data every mode yields the same seven rows listed in GoldenBookInEveryMode.
        // The tree order here is the order the golden files were made from.
        TTreeView* t = Title();
        Field(t, nullptr, QStringLiteral("Тип книги  [MNG] Монография"), 4);
        TTreeNode* rubrics = FieldValue(t, nullptr, QStringLiteral("Рубрики"), 37, QStringLiteral("2700 Математика"));
        Value(t, rubrics, QStringLiteral("2715 Алгебра"));
        TTreeNode* author = Field(t, nullptr, QStringLiteral("Автор [1]"), 106);
        TTreeNode* rus = Field(t, author, QStringLiteral("Транслитерация [RUS]"), 1);
        FieldValue(t, rus, QStringLiteral("Фамилия"), 70, QStringLiteral("Петров"));
        FieldValue(t, rus, QStringLiteral("Имя Отчество"), 103, QStringLiteral("П.П."));
        FieldValue(t, rus, QStringLiteral("Email"), 169, QStringLiteral("petrov@example.ru"));
        Field(t, author, QStringLiteral("Корреспондент"), 1);
        TTreeNode* bookRus = Field(t, nullptr, QStringLiteral("Книга [RUS]"), 136);
        FieldValue(t, bookRus, QStringLiteral("Название"), 4, QStringLiteral("Теория групп"));
        FieldValue(t, bookRus, QStringLiteral("Доп. к названию"), 37, QStringLiteral("учебник"));
        FieldValue(t, bookRus, QStringLiteral("Название тома"), 202, QStringLiteral("Том первый"));
        // The English group has a series title but no "Название", which gives the required-field
        // error on "Книга [ENG] -> Название".
        TTreeNode* bookEng = Field(t, nullptr, QStringLiteral("Книга [ENG]"), 136);
        FieldValue(t, bookEng, QStringLiteral("Название серии"), 268, QStringLiteral("Lectures"));
        FieldValue(t, nullptr, QStringLiteral("Номер тома"), 137, QStringLiteral("1"));
        FieldValue(t, nullptr, QStringLiteral("Номер серии"), 138, QStringLiteral("5"));
        FieldValue(t, nullptr, QStringLiteral("Издатель"), 169, QStringLiteral("Наука"));
        FieldValue(t, nullptr, QStringLiteral("Место издания"), 202, QStringLiteral("Москва"));
        FieldValue(t, nullptr, QStringLiteral("Год издания"), 235, QStringLiteral("2009"));
        FieldValue(t, nullptr, QStringLiteral("Аннотация [RUS]"), 268, QStringLiteral("Книга о <i>группах</i>."));
        FieldValue(t, nullptr, QStringLiteral("ISBN"), 301, QStringLiteral("978-5-02-000000-1"));
        FieldValue(t, nullptr, QStringLiteral("Код УДК"), 334, QStringLiteral("512.54"));
        // EmptyField adds a field whose only text is "нет данных". Here it gives the no-data
        // warning for "Код ББК".
        EmptyField(t, nullptr, QStringLiteral("Код ББК"), 334);
        TTreeNode* keywords = FieldValue(t, nullptr, QStringLiteral("Ключевые слова [RUS]"), 367, QStringLiteral("группа"));
        Value(t, keywords, QStringLiteral("кольцо"));
        FieldValue(t, nullptr, QStringLiteral("Страницы"), 433, QStringLiteral("1-250"));
        FieldValue(t, nullptr, QStringLiteral("Ссылки"), 438, QStringLiteral("Иванов И.И. Алгебра. М., 2001."));
        TTreeNode* files = Field(t, nullptr, QStringLiteral("Файлы"), 466);
        FieldValue(t, files, QStringLiteral("Обложка"), 467, QStringLiteral("cover.jpg"));
        FieldValue(t, files, QStringLiteral("Оглавление"), 468, QStringLiteral("toc.pdf"));
        // The last argument is a shown text separate from the value. Here the value is empty and
        // the text reads "нет данных".
        FieldValue(t, files, QStringLiteral("Открытый фрагмент"), 471, QString(), QStringLiteral("нет данных"));
        FieldValue(t, nullptr, QStringLiteral("Исполнитель"), 532, QStringLiteral("НЭБ|Иванова"));

        TTreeView* a = ArticleTree(AddArticlePage());
        FieldValue(a, nullptr, QStringLiteral("Раздел [RUS]"), 4, QStringLiteral("Глава 1"));
        FieldValue(a, nullptr, QStringLiteral("Страницы"), 37, QStringLiteral("1-120"));
        Field(a, nullptr, QStringLiteral("Тип статьи  [RAR] - Научная статья"), 70);
        // The second author has a surname but no initials field, which gives the missing-initials
        // warning on its RUS group.
        TTreeNode* second = Field(a, nullptr, QStringLiteral("Автор [2]"), 103);
        TTreeNode* secondRus = Field(a, second, QStringLiteral("Транслитерация [RUS]"), 1);
        FieldValue(a, secondRus, QStringLiteral("Фамилия"), 70, QStringLiteral("Сидорова"));
        FieldValue(a, nullptr, QStringLiteral("Заглавие [RUS]"), 169, QStringLiteral("Группы"));
        FieldValue(a, nullptr, QStringLiteral("Заглавие [ENG]"), 169, QStringLiteral("Groups"));
        FieldValue(a, nullptr, QStringLiteral("Код УДК"), 268, QStringLiteral("512.5"));
        FieldValue(a, nullptr, QStringLiteral("Ключевые слова [ENG]"), 301, QStringLiteral("group"));
        TTreeNode* articleFiles = Field(a, nullptr, QStringLiteral("Файлы"), 400);
        FieldValue(a, articleFiles, QStringLiteral("Электронная версия"), 400, QStringLiteral("ch1.pdf"));

        // The empty page yields the three "Статья 2" rows for pages, title and files. It also
        // yields the pages-differ warning, because the last pages compared are still "1-120" from
        // the first article.
        AddArticlePage();  // empty
    }
};

TEST_F(BookXml, GoldenBookInEveryMode)
{
    BuildGoldenBook();
    // Per mode: the golden file to compare against and the image index expected on the opened tab.
    const struct { int mode; const char* golden; int tabImage; } cases[] = {
        {rmTest, "book_test.xml", 7},
        {rmUnicode, "book_unicode.xml", 8},
        {rmAnsi, "book_ansi.xml", 9},
    };
    // The rows are the same in every mode. Title rows come first, then each article in page order.
    const QStringList expectedRows = {
        Error(QStringLiteral("Титульный лист -> Книга [ENG] -> Название"), kRequired),
        Warning(QStringLiteral("Титульный лист -> Код ББК"), kNoData),
        Warning(QStringLiteral("Статья 1 -> Автор [2] -> Транслитерация [RUS]"), kNoInitials),
        Error(QStringLiteral("Статья 2 -> Страницы"), kRequired),
        Error(QStringLiteral("Статья 2 -> Заглавие"), kRequired),
        Warning(QStringLiteral("Статья 2 -> Файлы"), kNoData),
        Warning(QStringLiteral("Статья 2 -> Страницы"), kPagesDiffer),
    };
    for (const auto& c : cases) {
        {
            // The script lives only inside the braces, so it ends before the checks. The non-test
            // modes show the markup-errors message, answered OK; test mode shows none. The saved
            // file is still compared with the golden file afterwards.
            ModalScript script;
            if (c.mode != rmTest)
                script.messageBox(QStringLiteral("Найдены ошибки разметки! Сохранение XML-файла невозможно!"), IDOK);
            FormError->Mode = c.mode;
            FormError->WriteBookXml();
        }
        const QByteArray golden = Golden(c.golden);
        ASSERT_FALSE(golden.isEmpty()) << c.golden;
        // A byte-for-byte comparison, so encoding, byte order mark and CRLF line ends all have to
        // match the golden file.
        EXPECT_EQ(BookFile(c.mode), golden) << c.golden;
        EXPECT_EQ(XmlLintErrors(BookPath(c.mode)), QString()) << c.golden;
        EXPECT_EQ(Rows(), expectedRows) << c.golden;
        // The control rows take date, book title, volume, series number and ISBN from the title
        // record, in this order.
        EXPECT_EQ(ControlRows(), (QStringList{QStringLiteral("Дата = 2009"), QStringLiteral("Книга = Теория групп"),
                                              QStringLiteral("Том = 1"), QStringLiteral("Номер серии = 5"),
                                              QStringLiteral("ISBN = 978-5-02-000000-1")}))
            << c.golden;
        // Both page strings are filled because the book's last page and the last article's last
        // page differ. PageChecks shows they stay empty when nothing differs.
        EXPECT_EQ(FormControl->IssuePages, QStringLiteral("1-250"));
        EXPECT_EQ(FormControl->LastArticlePages, QStringLiteral("1-120"));
        // After each run exactly one XML tab is listed: the file of the current mode.
        EXPECT_EQ(XmlTabs(), QStringList{BookFileName(c.mode)});
        const int tab = FormMain->PageControlSource->count() - 1;
        EXPECT_EQ(FormMain->PageControlSource->widget(tab)->property("ImageIndex").toInt(), c.tabImage);
        // The hint is the ISBN plus "_", followed by the file name with its five-character "book_"
        // prefix dropped. For example, "book_unicode.xml" gives "978-5-02-000000-1_unicode.xml".
        // In test mode only the ISBN and the underscore remain.
        const QString saveName = c.mode == rmTest ? QStringLiteral("978-5-02-000000-1_")
                                                  : QStringLiteral("978-5-02-000000-1_") + BookFileName(c.mode).mid(5);
        EXPECT_EQ(FormMain->PageControlSource->widget(tab)->property("Hint").toString(), saveName);
        EXPECT_EQ(FormTree->StatusBar1->PanelText(2), QStringLiteral("1000999"));
    }
}

TEST_F(BookXml, RequiredTitleFields)
{
    // Each case removes one required title field. It expects that field's element to be missing,
    // exactly one required-field error at that place, and a document that still passes xmllint.
    // "<bookInfo" has no closing bracket because the element carries a lang attribute.
    const struct { const char* key; const char* place; const char* absent; } cases[] = {
        {"Исполнитель", "Титульный лист -> Исполнитель", "<operator>"},
        {"Тип книги", "Титульный лист -> Тип книги", "<bookType>"},
        {"Год издания", "Титульный лист -> Год издания", "<dateUni>"},
        {"Издатель", "Титульный лист -> Издатель", "<publ>"},
        {"Место издания", "Титульный лист -> Место издания", "<placePubl>"},
        {"Страницы", "Титульный лист -> Страницы", "      <pages>"},
        {"Книга", "Титульный лист -> Книга", "<bookInfo"},
    };
    for (const auto& c : cases) {
        // The project is reset on every pass, so a field deleted in one case does not carry over
        // into the next.
        ResetProject();
        CompleteBook();
        // FindNode finds the node even when its caption has more text after the key, as with "Тип
        // книги" and "Книга". Deleting the node takes it out of the tree.
        delete TFormError::FindNode(Title(), nullptr, QString::fromUtf8(c.key));
        const QString doc = Document(rmTest);
        EXPECT_FALSE(doc.contains(QString::fromUtf8(c.absent))) << c.key;
        EXPECT_EQ(Rows(), QStringList{Error(QString::fromUtf8(c.place), kRequired)}) << c.key;
        EXPECT_EQ(XmlLintErrors(BookPath(rmTest)), QString()) << c.key;
    }
    // A value reading "нет данных" is no value; the card keeps its other lines.
    ResetProject();
    CompleteBook();
    // The first value of the operator field is replaced by "нет данных", which the writer treats
    // as no value.
    TFormError::FindNode(Title(), nullptr, QStringLiteral("Исполнитель"))->Item(0)->SetText(QStringLiteral("нет данных"));
    // The operator card keeps its date, cntNode and cs lines and only loses the operator line. The
    // required-field error still names the field.
    EXPECT_EQ(Lines(Document(rmTest), QStringLiteral("<operCard>"), QStringLiteral("</operCard>")),
              (QStringList{QStringLiteral("      <operCard>"), QStringLiteral("        <date>2009-03-15_14:05:09</date>"),
                           QStringLiteral("        <cntNode>6</cntNode>"), QStringLiteral("        <cs>1000970</cs>"),
                           QStringLiteral("      </operCard>")}));
    EXPECT_EQ(Rows(), QStringList{Error(QStringLiteral("Титульный лист -> Исполнитель"), kRequired)});
}

TEST_F(BookXml, CompleteBookWithoutArticles)
{
    CompleteBook();
    ModalScript script;
    // With no rows at all the writer shows the no-critical-errors message, and this script answers
    // it.
    script.message(QStringLiteral("Критических ошибок не обнаружено!\nВозможна генерация XML-файла."));
    FormError->Mode = rmTest;
    FormError->WriteBookXml();
    const QString doc = BookText(rmTest);
    // Even without articles, an empty articles element is written just before the closing book
    // tag. An empty files category likewise gives an empty files element. A title without authors
    // gives no authors element at all.
    EXPECT_TRUE(doc.contains(QStringLiteral("\r\n      <articles>\r\n      </articles>\r\n  </book>\r\n")));
    EXPECT_TRUE(doc.contains(QStringLiteral("\r\n      <files>\r\n      </files>\r\n")));
    EXPECT_FALSE(doc.contains(QStringLiteral("<authors>")));
    EXPECT_EQ(Rows(), QStringList());
    // With no article, no pages are compared, so both control page strings stay empty.
    EXPECT_EQ(FormControl->IssuePages, QString());
    EXPECT_EQ(FormControl->LastArticlePages, QString());
}

TEST_F(BookXml, BookTypeCodeComesFromTheCaption)
{
    // The code is the text between the square brackets: "[EDU]" gives EDU, and a caption without
    // brackets gives an empty element. In element text the ampersand and less-than sign are
    // escaped, while the double quote is written as it is.
    const struct { const char* caption; const char* line; } cases[] = {
        {"Тип книги  [EDU] Учебник", "      <bookType>EDU</bookType>"},
        {"Тип книги", "      <bookType></bookType>"},
        {"Тип книги [A&\"<]", "      <bookType>A&amp;\"&lt;</bookType>"},
    };
    for (const auto& c : cases) {
        ResetProject();
        CompleteBook();
        TTreeNode* type = TFormError::FindNode(Title(), nullptr, QStringLiteral("Тип книги"));
        type->SetText(QString::fromUtf8(c.caption));
        const QString doc = Document(rmTest);
        EXPECT_TRUE(doc.contains(QStringLiteral("\r\n") + QString::fromUtf8(c.line) + QStringLiteral("\r\n"))) << c.caption;
        EXPECT_EQ(XmlLintErrors(BookPath(rmTest)), QString()) << c.caption;
    }
}

TEST_F(BookXml, PageChecks)
{
    // One page scenario: the book's pages, one entry per article, and the rows and control page
    // strings expected afterwards.
    struct Case
    {
        const char* name;
        const char* book;
        std::vector<const char*> articles;  // "" for an article without pages
        QStringList rows;
        const char* issuePages;
        const char* lastArticlePages;
    };
    // Only the last page numbers are compared: "250" agrees with "240-250", and a last article
    // "250" agrees with "1-250". A label repeated exactly on two articles is an error on the
    // second. A trailing blank makes the label differ, so no duplicate is found. An article
    // without pages leaves the previous article's "1-250" as the last pages compared.
    const Case cases[] = {
        {"LastPagesAgree", "1-250", {"1-120", "121-250"}, {}, "", ""},
        {"BookOfOnePageLabel", "250", {"240-250"}, {}, "", ""},
        {"LastArticleOfOnePage", "1-250", {"1-249", "250"}, {}, "", ""},
        {"LastPagesDiffer",
         "1-250",
         {"1-120"},
         {Warning(QStringLiteral("Статья 1 -> Страницы"), kPagesDiffer)},
         "1-250",
         "1-120"},
        {"SamePagesTwice",
         "1-10",
         {"5-10", "5-10"},
         {Error(QStringLiteral("Статья 2 -> Страницы"), QStringLiteral("Совпадение страниц"))},
         "",
         ""},
        {"BlanksMakeAnotherPage", "1-10", {"5-10 ", "5-10"}, {}, "", ""},
        {"ArticleWithoutPagesKeepsThePrevious",
         "1-250",
         {"1-250", ""},
         {Error(QStringLiteral("Статья 2 -> Страницы"), kRequired)},
         "",
         ""},
    };
    for (const Case& c : cases) {
        ResetProject();
        CompleteBook(QString::fromUtf8(c.book));
        for (const char* pages : c.articles) {
            const QString label = QString::fromUtf8(pages);
            // The article is made without pages. The pages field is then added with the trimmed
            // text as value and the raw text as label, so the label keeps any blank.
            TTreeView* a = CompleteArticle(QString());
            if (!label.isEmpty())
                FieldValue(a, nullptr, QStringLiteral("Страницы"), 37, label.trimmed(), label);
        }
        const QString doc = Document(rmTest);
        EXPECT_EQ(Rows(), c.rows) << c.name;
        EXPECT_EQ(FormControl->IssuePages, QString::fromUtf8(c.issuePages)) << c.name;
        EXPECT_EQ(FormControl->LastArticlePages, QString::fromUtf8(c.lastArticlePages)) << c.name;
    }
}

TEST_F(BookXml, AuthorsOnTheTitleAndInArticles)
{
    CompleteBook();
    TTreeView* t = Title();
    // Title: initials "нет данных" (w0 only); no initials field (nothing); an author
    // number copied from the caption; an author without any language.
    TTreeNode* first = Field(t, nullptr, QStringLiteral("Автор [3]"), 106);
    TTreeNode* one = Field(t, first, QStringLiteral("Транслитерация [RUS]"), 1);
    FieldValue(t, one, QStringLiteral("Фамилия"), 70, QStringLiteral("Петров"));
    EmptyField(t, one, QStringLiteral("Имя Отчество"), 103);
    TTreeNode* two = Field(t, first, QStringLiteral("Транслитерация [ENG]"), 70);
    FieldValue(t, two, QStringLiteral("Фамилия"), 70, QStringLiteral("Petrov"));
    Field(t, nullptr, QStringLiteral("Автор [4]"), 106);

    // Article author with an empty initials field and an empty "Другие сведения" in RUS. ENG has
    // no initials, and GER has initials but no surname. In articles a missing initials field does
    // give a warning, unlike on the title.
    TTreeView* a = CompleteArticle(QStringLiteral("1-250"));
    TTreeNode* author = Field(a, nullptr, QStringLiteral("Автор [1]"), 103);
    TTreeNode* rus = Field(a, author, QStringLiteral("Транслитерация [RUS]"), 1);
    FieldValue(a, rus, QStringLiteral("Фамилия"), 70, QStringLiteral("Сидоров"));
    EmptyField(a, rus, QStringLiteral("Имя Отчество"), 103);
    EmptyField(a, rus, QStringLiteral("Другие сведения"), 235);
    Field(a, author, QStringLiteral("Корреспондент"), 1);
    TTreeNode* eng = Field(a, author, QStringLiteral("Транслитерация [ENG]"), 70);
    FieldValue(a, eng, QStringLiteral("Фамилия"), 70, QStringLiteral("Sidorov"));
    TTreeNode* ger = Field(a, author, QStringLiteral("Транслитерация [GER]"), 70);
    FieldValue(a, ger, QStringLiteral("Имя Отчество"), 103, QStringLiteral("S."));

    const QString doc = Document(rmTest);
    const QString t3 = QStringLiteral("Титульный лист -> Автор [3] -> Транслитерация [RUS]");
    const QString a1 = QStringLiteral("Статья 1 -> Автор [1] -> Транслитерация ");
    EXPECT_EQ(Rows(), (QStringList{
                          Warning(t3 + QStringLiteral(" -> Имя Отчество"), kNoData),
                          Warning(a1 + QStringLiteral("[RUS] -> Имя Отчество"), kNoData),
                          Warning(a1 + QStringLiteral("[RUS]"), kNoInitials),
                          Warning(a1 + QStringLiteral("[RUS] -> Другие сведения"), kNoData),
                          Warning(a1 + QStringLiteral("[ENG]"), kNoInitials),
                          Warning(a1 + QStringLiteral("[GER] -> Фамилия"), kNoData),
                      }));
    // Lines returns every line from the first one containing the start text through the one
    // containing the end text. Title authors are indented eight spaces and article authors twelve.
    EXPECT_EQ(Lines(doc, QStringLiteral("      <authors>"), QStringLiteral("      </authors>")),
              (QStringList{
                  QStringLiteral("      <authors>"),
                  QStringLiteral("        <author num=\"3\">"),
                  QStringLiteral("          <correspondent>0</correspondent>"),
                  QStringLiteral("          <individInfo lang=\"RUS\">"),
                  QStringLiteral("            <surname>Петров</surname>"),
                  QStringLiteral("          </individInfo>"),
                  QStringLiteral("          <individInfo lang=\"ENG\">"),
                  QStringLiteral("            <surname>Petrov</surname>"),
                  QStringLiteral("          </individInfo>"),
                  QStringLiteral("        </author>"),
                  QStringLiteral("        <author num=\"4\">"),
                  QStringLiteral("          <correspondent>0</correspondent>"),
                  QStringLiteral("        </author>"),
                  QStringLiteral("      </authors>"),
              }));
    // The correspondent flag sorts between the languages; every language is written.
    EXPECT_EQ(Lines(doc, QStringLiteral("<author num=\"1\">"), QStringLiteral("</author>")),
              (QStringList{
                  QStringLiteral("            <author num=\"1\">"),
                  QStringLiteral("              <correspondent>1</correspondent>"),
                  QStringLiteral("              <individInfo lang=\"RUS\">"),
                  QStringLiteral("                <surname>Сидоров</surname>"),
                  QStringLiteral("              </individInfo>"),
                  QStringLiteral("              <individInfo lang=\"ENG\">"),
                  QStringLiteral("                <surname>Sidorov</surname>"),
                  QStringLiteral("              </individInfo>"),
                  QStringLiteral("              <individInfo lang=\"GER\">"),
                  QStringLiteral("                <initials>S.</initials>"),
                  QStringLiteral("              </individInfo>"),
                  QStringLiteral("            </author>"),
              }));
}

TEST_F(BookXml, SizeLimitsCountTheValueWithItsLineBreak)
{
    // A positive code expects an error with that limit, and a negative code expects a warning with
    // its absolute value. A null row expects no row. The value is counted with one extra character
    // for its line break: 99 + 1 = 100 reaches the Email limit, while 98 + 1 = 99 does not.
    struct Case { int mode; bool title; const char* field; int length; const char* row; int code; };
    // The same rule holds for the others. Six hundred references pass the 500 limit and give a
    // warning on the singular "Ссылка". Four hundred ninety-eight plus one is 499, so no row.
    const Case cases[] = {
        {rmAnsi, true, "Email", 99, "Титульный лист -> Автор [1] -> Транслитерация [RUS] -> Email", 100},
        {rmAnsi, true, "Email", 98, nullptr, 0},
        {rmTest, false, "Место работы", 899, "Статья 1 -> Автор [1] -> Транслитерация [RUS] -> Место работы", 900},
        {rmAnsi, false, "Адрес", 898, nullptr, 0},
        {rmUnicode, true, "Другие сведения", 900, "Титульный лист -> Автор [1] -> Транслитерация [RUS] -> Другие сведения", 900},
        {rmAnsi, false, "Раздел [RUS]", 199, "Статья 1 -> Раздел", 200},
        {rmUnicode, true, "Ссылки", 600, "Титульный лист -> Ссылка", -500},
        {rmUnicode, false, "Ссылки", 498, nullptr, 0},
        {rmTest, false, "Ключевые слова [RUS]", 99, "Статья 1 -> Ключевое слово", -100},
    };
    for (const Case& c : cases) {
        ResetProject();
        CompleteBook(QStringLiteral("1-250"));
        TTreeView* a = CompleteArticle(QStringLiteral("1-250"));
        TTreeView* tree = c.title ? Title() : a;
        const QString value(c.length, QLatin1Char('x'));
        const QString field = QString::fromUtf8(c.field);
        // Section, references and keywords are placed directly in the tree. Every other field goes
        // into an author's RUS group that already has a surname and initials, so the author adds
        // no rows of its own.
        if (field.startsWith(QStringLiteral("Раздел")) || field.startsWith(QStringLiteral("Ссылки"))
            || field.startsWith(QStringLiteral("Ключевые"))) {
            FieldValue(tree, nullptr, field, 300, value);
        } else {
            TTreeNode* author = Field(tree, nullptr, QStringLiteral("Автор [1]"), 103);
            TTreeNode* rus = Field(tree, author, QStringLiteral("Транслитерация [RUS]"), 1);
            FieldValue(tree, rus, QStringLiteral("Фамилия"), 70, QStringLiteral("Петров"));
            FieldValue(tree, rus, QStringLiteral("Имя Отчество"), 103, QStringLiteral("П.П."));
            FieldValue(tree, rus, field, 169, value);
        }
        const QString doc = Document(c.mode);
        QStringList expected;
        if (c.row) {
            const QString message = QStringLiteral("Максимальный размер %1 символов").arg(std::abs(c.code));
            expected << (c.code > 0 ? Error(QString::fromUtf8(c.row), message) : Warning(QString::fromUtf8(c.row), message));
        }
        EXPECT_EQ(Rows(), expected) << c.field << " " << c.length << " in mode " << c.mode;
        if (c.row && c.title)
            EXPECT_EQ(FormError->lvError->topLevelItem(0)->data(0, TFormError::PageIndexRole).toInt(), 0);
        // The limits only add rows. The oversized value still appears whole in the document.
        EXPECT_TRUE(doc.contains(value)) << c.field;  // written in full whatever its size
    }
}

TEST_F(BookXml, KeywordsReferencesAndAbstracts)
{
    CompleteBook();
    TTreeView* t = Title();
    // On the title, ENG keywords and ENG abstract hold only "нет данных" and each gives a warning.
    // References whose only value is "нет данных" give no row and no element.
    EmptyField(t, nullptr, QStringLiteral("Ключевые слова [ENG]"), 367);  // only "нет данных"
    TTreeNode* refs = Field(t, nullptr, QStringLiteral("Ссылки"), 438);
    Value(t, refs, QStringLiteral("нет данных"));
    EmptyField(t, nullptr, QStringLiteral("Аннотация [ENG]"), 268);
    TTreeView* a = CompleteArticle(QStringLiteral("1-250"));
    // In the article, the "нет данных" keyword is dropped and "слово" is kept. The references
    // value that already reads "&amp;" is written as it is, without being escaped a second time.
    TTreeNode* kw = FieldValue(a, nullptr, QStringLiteral("Ключевые слова [RUS]"), 301, QStringLiteral("нет данных"));
    Value(a, kw, QStringLiteral("слово"));
    TTreeNode* articleRefs = FieldValue(a, nullptr, QStringLiteral("Ссылки"), 438, QStringLiteral("Ref &amp; one"));
    Value(a, articleRefs, QStringLiteral("Ref two"));
    FieldValue(a, nullptr, QStringLiteral("Аннотация [ENG]"), 202, QStringLiteral("Abstract"));

    const QString doc = Document(rmTest);
    EXPECT_EQ(Rows(), (QStringList{Warning(QStringLiteral("Титульный лист -> Аннотация [ENG]"), kNoData),
                                   Warning(QStringLiteral("Титульный лист -> Ключевые слова [ENG]"), kNoData)}));
    // The title part is everything before the articles element. None of the four tags may appear
    // there.
    const QString title = doc.left(doc.indexOf(QStringLiteral("<articles>")));
    for (const char* tag : {"<keywords>", "<kwdGroup", "<references>", "<abstracts>"})
        EXPECT_FALSE(title.contains(QLatin1String(tag))) << tag;
    // Article elements follow in this order: abstracts, an empty codes element, keywords, then
    // references.
    EXPECT_EQ(Lines(doc, QStringLiteral("          <abstracts>"), QStringLiteral("          </references>")),
              (QStringList{
                  QStringLiteral("          <abstracts>"),
                  QStringLiteral("            <abstract lang=\"ENG\">Abstract</abstract>"),
                  QStringLiteral("          </abstracts>"),
                  QStringLiteral("          <codes>"),
                  QStringLiteral("          </codes>"),
                  QStringLiteral("          <keywords>"),
                  QStringLiteral("            <kwdGroup lang=\"RUS\">"),
                  QStringLiteral("              <keyword>слово</keyword>"),
                  QStringLiteral("            </kwdGroup>"),
                  QStringLiteral("          </keywords>"),
                  QStringLiteral("          <references>"),
                  QStringLiteral("            <reference>Ref &amp; one</reference>"),
                  QStringLiteral("            <reference>Ref two</reference>"),
                  QStringLiteral("          </references>"),
              }));
}

TEST_F(BookXml, CodesWarnOnlyWhenMarked)
{
    CompleteBook();
    // A present but empty ISBN or "Другие коды" field gives a no-data warning. Codes that are
    // absent, like the title's УДК here, give nothing. The title codes element is then empty, and
    // the article's holds only gsnti.
    EmptyField(Title(), nullptr, QStringLiteral("ISBN"), 301);
    TTreeView* a = CompleteArticle(QStringLiteral("1-250"));
    FieldValue(a, nullptr, QStringLiteral("ГСНТИ"), 268, QStringLiteral("27.17"));
    EmptyField(a, nullptr, QStringLiteral("Другие коды"), 268);
    const QString doc = Document(rmTest);
    EXPECT_EQ(Rows(), (QStringList{Warning(QStringLiteral("Титульный лист -> ISBN"), kNoData),
                                   Warning(QStringLiteral("Статья 1 -> Другие коды"), kNoData)}));
    EXPECT_TRUE(doc.contains(QStringLiteral("\r\n      <codes>\r\n      </codes>\r\n")));
    EXPECT_TRUE(doc.contains(QStringLiteral("\r\n          <codes>\r\n            <gsnti>27.17</gsnti>\r\n          </codes>\r\n")));
    // Without ISBN, volume and series values, the control rows keep only the date and the book
    // title.
    EXPECT_EQ(ControlRows(), (QStringList{QStringLiteral("Дата = 2009"), QStringLiteral("Книга = Теория групп")}));
}

TEST_F(BookXml, FilesByTheirTypeCaption)
{
    // In the title files, only the first fragment value is written. "Обложка " with a trailing
    // blank matches no type and is left out without a row. Оглавление with an empty value is left
    // out, while a type field with no value at all gives an empty content element. Content comes
    // before fragment in the output, although it was added after it.
    CompleteBook();
    TTreeNode* files = TFormError::FindNode(Title(), nullptr, QStringLiteral("Файлы"));
    TTreeNode* fragment = FieldValue(Title(), files, QStringLiteral("Открытый фрагмент"), 471, QStringLiteral("part.pdf"));
    Value(Title(), fragment, QStringLiteral("second.pdf"));  // only the first is written
    FieldValue(Title(), files, QStringLiteral("Обложка "), 467, QStringLiteral("blank.jpg"));  // not a type
    FieldValue(Title(), files, QStringLiteral("Оглавление"), 468, QString(), QStringLiteral("нет данных"));  // empty
    Field(Title(), files, QStringLiteral("Неформатированный текст"), 470);                  // no value at all
    TTreeView* a = CompleteArticle(QStringLiteral("1-250"));
    // Deleting the article's files category still gives an empty files element, plus a no-data
    // warning.
    delete TFormError::FindNode(a, nullptr, QStringLiteral("Файлы"));

    const QString doc = Document(rmTest);
    EXPECT_EQ(Lines(doc, QStringLiteral("      <files>"), QStringLiteral("      </files>")),
              (QStringList{QStringLiteral("      <files>"), QStringLiteral("        <content></content>"),
                           QStringLiteral("        <fragment>part.pdf</fragment>"), QStringLiteral("      </files>")}));
    EXPECT_TRUE(doc.contains(QStringLiteral("\r\n          <files>\r\n          </files>\r\n        </article>\r\n")));
    EXPECT_EQ(Rows(), QStringList{Warning(QStringLiteral("Статья 1 -> Файлы"), kNoData)});
}

// "Название тома" does not count as "Название", so the required-field error remains. The ENG
// group's fields map to reedit, note, resp and volName, and only the RUS title reaches the control
// rows.
TEST_F(BookXml, BookGroupFieldsAreMatchedWhole)
{
    CompleteBook();
    TTreeView* t = Title();
    TTreeNode* eng = Field(t, nullptr, QStringLiteral("Книга [ENG]"), 136);
    FieldValue(t, eng, QStringLiteral("Переиздание"), 70, QStringLiteral("2nd ed."));
    FieldValue(t, eng, QStringLiteral("Примечание"), 103, QStringLiteral("Note"));
    FieldValue(t, eng, QStringLiteral("Ответственность"), 136, QStringLiteral("Ed. by X"));
    FieldValue(t, eng, QStringLiteral("Название тома"), 202, QStringLiteral("Volume name"));
    const QString doc = Document(rmTest);
    EXPECT_EQ(Lines(doc, QStringLiteral("<bookInfo lang=\"ENG\">"), QStringLiteral("</bookInfo>")),
              (QStringList{QStringLiteral("      <bookInfo lang=\"ENG\">"), QStringLiteral("        <reedit>2nd ed.</reedit>"),
                           QStringLiteral("        <note>Note</note>"), QStringLiteral("        <resp>Ed. by X</resp>"),
                           QStringLiteral("        <volName>Volume name</volName>"), QStringLiteral("      </bookInfo>")}));
    EXPECT_EQ(Rows(), QStringList{Error(QStringLiteral("Титульный лист -> Книга [ENG] -> Название"), kRequired)});
    EXPECT_EQ(ControlRows(), (QStringList{QStringLiteral("Дата = 2009"), QStringLiteral("Книга = Теория групп")}));
}

TEST_F(BookXml, ArticleTypeSectionsAndTitles)
{
    CompleteBook();
    TTreeView* a = CompleteArticle(QStringLiteral("1-250"));
    // Without an article type, artType is written as ANY.
    delete TFormError::FindNode(a, nullptr, QStringLiteral("Тип статьи"));
    // An empty ENG section gives a warning on "Раздел" without a language, and only the RUS
    // section title is written. An empty ENG title, by contrast, gives a required-field error that
    // names the language.
    EmptyField(a, nullptr, QStringLiteral("Раздел [ENG]"), 4);
    FieldValue(a, nullptr, QStringLiteral("Раздел [RUS]"), 4, QStringLiteral("Часть I"));
    EmptyField(a, nullptr, QStringLiteral("Заглавие [ENG]"), 169);
    const QString doc = Document(rmTest);
    // The section element is written before the article it belongs to.
    EXPECT_EQ(Lines(doc, QStringLiteral("<section>"), QStringLiteral("</artTitles>")),
              (QStringList{QStringLiteral("        <section>"),
                           QStringLiteral("          <secTitle lang=\"RUS\">Часть I</secTitle>"),
                           QStringLiteral("        </section>"), QStringLiteral("        <article>"),
                           QStringLiteral("          <pages>1-250</pages>"),
                           QStringLiteral("          <artType>ANY</artType>"), QStringLiteral("          <artTitles>"),
                           QStringLiteral("            <artTitle lang=\"RUS\">Статья</artTitle>"),
                           QStringLiteral("          </artTitles>")}));
    EXPECT_EQ(Rows(), (QStringList{Warning(QStringLiteral("Статья 1 -> Раздел"), kNoData),
                                   Error(QStringLiteral("Статья 1 -> Заглавие [ENG]"), kRequired)}));
}

TEST_F(BookXml, MarkupOnlyAboveThe9xFamily)
{
    CompleteBook();
    FieldValue(Title(), nullptr, QStringLiteral("Рубрики"), 37, QStringLiteral("2700 <i>Мат</i>"));
    TTreeView* a = CompleteArticle(QStringLiteral("1-250"));
    FieldValue(a, nullptr, QStringLiteral("Раздел [RUS]"), 4, QStringLiteral("<i>Раздел</i> H<sub>2</sub>"));
    FieldValue(a, nullptr, QStringLiteral("Заглавие [ENG]"), 169, QStringLiteral("<i>Title</i> x<sup>2</sup>"));
    // First run with the fixture's platform setting. The rubric keeps its <i>, the section title
    // loses <i> but keeps <sub>, and the article title keeps both <i> and <sup>.
    const QString marked = Document(rmTest);
    // After PlatformId is set to 1, none of the three tags appears anywhere in the document.
    FormMain->PlatformId = 1;
    const QString plain = Document(rmTest);
    EXPECT_TRUE(marked.contains(QStringLiteral("<rubric>2700 <i>Мат</i></rubric>")));
    EXPECT_TRUE(marked.contains(QStringLiteral("<secTitle lang=\"RUS\">Раздел H<sub>2</sub></secTitle>")));
    EXPECT_TRUE(marked.contains(QStringLiteral("<artTitle lang=\"ENG\"><i>Title</i> x<sup>2</sup></artTitle>")));
    for (const char* tag : {"<i>", "<sup>", "<sub>"})
        EXPECT_FALSE(plain.contains(QLatin1String(tag))) << tag;
}

TEST_F(BookXml, AnyLabelGivesWellFormedXml)
{
    CompleteBook();
    TTreeView* t = Title();
    // Odd characters are put in the book language, the author number, the language group, the
    // keyword language and the article type.
    TFormError::FindNode(t, nullptr, QStringLiteral("Книга"))->SetText(QStringLiteral("Книга [R\"&<S]"));
    TTreeNode* author = Field(t, nullptr, QStringLiteral("Автор [<1>\x01]"), 106);
    TTreeNode* lang = Field(t, author, QStringLiteral("Транслитерация [\"'&]"), 1);
    FieldValue(t, lang, QStringLiteral("Фамилия"), 70, QStringLiteral("A&lt;b &amp; 😀 αβγ"));
    FieldValue(t, nullptr, QStringLiteral("Ключевые слова [E<N]"), 367, QStringLiteral("&amp;&lt;"));
    TTreeView* a = CompleteArticle(QStringLiteral("1-250"));
    TFormError::FindNode(a, nullptr, QStringLiteral("Тип статьи"))->SetText(QStringLiteral("Тип статьи  [R&\"] - x"));
    FieldValue(a, nullptr, QStringLiteral("Раздел [<&>]"), 4, QStringLiteral("x<sup>2 & y"));
    // In every mode the file must pass xmllint. Attribute values escape the quote, ampersand,
    // less-than and greater-than signs. Element text, as with artType, escapes the ampersand but
    // keeps the double quote.
    for (int mode : {int(rmTest), int(rmUnicode), int(rmAnsi)}) {
        const QString doc = Document(mode);
        EXPECT_EQ(XmlLintErrors(BookPath(mode)), QString()) << "mode " << mode;
        EXPECT_TRUE(doc.contains(QStringLiteral("<bookInfo lang=\"R&quot;&amp;&lt;S\">"))) << "mode " << mode;
        EXPECT_TRUE(doc.contains(QStringLiteral("<author num=\"&lt;1&gt;\">"))) << "mode " << mode;
        EXPECT_TRUE(doc.contains(QStringLiteral("<artType>R&amp;\"</artType>"))) << "mode " << mode;
    }
}

TEST_F(BookXml, BookProjectCommandsRunTheBookWriter)
{
    // The project type is saved and set to "книга" so that the menu commands take the book path.
    // It is restored before the checks.
    const QString kind = FormMain->TypeProject;
    FormMain->TypeProject = QStringLiteral("книга");
    CompleteBook();
    FieldValue(Title(), nullptr, QStringLiteral("ISBN"), 301, QStringLiteral("978-0"));
    CompleteArticle(QStringLiteral("1-250"));
    // The error search shows its message. The ANSI run then opens FormControl, whose Label1 has to
    // be empty; the test cancels it there.
    ModalScript script;
    script.message(QStringLiteral("Критических ошибок не обнаружено!"));
    script.form(QStringLiteral("FormControl"), [](ModalRequest&) {
        EXPECT_EQ(FormControl->Label1->text(), QString());
        FormControl->bbCancelClick();
        return mrCancel;
    });
    FormMain->NFindErrorClick(FormMain->NFindError);
    FormMain->NRunXML_ANSIClick(FormMain->NRunXML_ANSI);
    FormMain->TypeProject = kind;
    // The error search has written the test-mode file, and the ANSI command has written the ansi
    // file, starting with the windows-1251 declaration.
    EXPECT_FALSE(BookFile(rmTest).isEmpty());
    EXPECT_TRUE(BookFile(rmAnsi).startsWith("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n  <book>\r\n"));
    EXPECT_EQ(XmlTabs(), QStringList{QStringLiteral("book_ansi.xml")});
    // The hint is built from the short ISBN "978-0" and the file name without "book_".
    EXPECT_EQ(FormMain->PageControlSource->widget(FormMain->PageControlSource->count() - 1)->property("Hint").toString(),
              QStringLiteral("978-0_ansi.xml"));
    // No journal file appears, so only the book writer ran.
    EXPECT_FALSE(QFileInfo::exists(QDir(tempDir.path()).filePath(QStringLiteral("journal_test.xml"))));
}
