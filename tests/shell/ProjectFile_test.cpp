// The project file over the document trees: what the main window writes from its trees
// and how it rebuilds them from any bytes.
#include "export/UnitError.h"
#include "marking/UnitEdit.h"
#include "marking/UnitLink.h"
#include "platform/Icons.h"
#include "platform/core/CodePages.h"
#include "platform/core/ReadableFile.h"
#include "platform/core/SystemErrors.h"
#include "shell/ProjectFile.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageArticle.h"
#include "shell/UnitTree.h"
#include "support/AppFixture.h"

#include <QDir>
#include <QFile>

#include <cerrno>

using namespace bw;
using bw::test::AppFixture;
using bw::test::ModalScript;

namespace {

// Framing bytes spelled out, so the expected files read independently of the code.
const QByteArray S("\x10");  // record start
const QByteArray C("\x11");  // content start
const QByteArray E("\x12");  // record end
const QByteArray F("\x13");  // field end

// Node texts and fields go into the file in code page 1251, so expected bytes are built through
// the same conversion the program uses; the labels test expects '?' for characters that code page
// lacks.
QByteArray cp1251(const QString& text)
{
    return cp::toCp1251Bytes(text);
}

// Builds one record: start byte, tag, each field preceded by the field-end byte, then content
// start, content and record end. For example, record("j", {"RUS", "1"}) gives S j F RUS F 1 C E,
// the whole title record of an empty project.
QByteArray record(const char* tag, const QList<QByteArray>& fields, const QByteArray& content = {})
{
    QByteArray out = S + tag;
    for (const QByteArray& f : fields)
        out += F + f;
    return out + C + content + E;
}

// The second field is the count of pages, title page included: an empty project writes 1, and
// title(3) heads a file with two article records.
QByteArray title(int pageCount = 1)
{
    return record("j", {"RUS", QByteArray::number(pageCount)});
}

// Opens an article page; the node records that follow go into that article's tree, as the "1:В"
// line of the reader test shows.
QByteArray article()
{
    return record("a", {"RUS"});
}

// A field node record (image 3, FlagInfo 0).
QByteArray field(int level, const QString& text, int placeIndex = 10)
{
    // Fields in order: level, image, place index, FlagInfo, then the text in 1251. Level is the
    // depth of the node in its tree.
    return record("n", {QByteArray::number(level), "3", QByteArray::number(placeIndex), "0", cp1251(text)});
}

// The rich-edit flavour of RTF that values are stored in; body is RTF text.
QByteArray richEdit(const QByteArray& body)
{
    // Header and trailer are fixed, so a value built here matches byte for byte what the golden
    // file and the repair test expect; the body goes between the paragraph setup and the closing
    // \par.
    return "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 Times New Roman;}}\r\n"
           "\\viewkind4\\uc1\\pard\\f0\\fs20 "
        + body + "\\par\r\n}\r\n";
}

// Cyrillic text as the RTF writer escapes it.
QByteArray hex(const QString& text)
{
    // Bytes below 0x80 pass unchanged. Each byte of 0x80 or above becomes \' followed by two
    // lowercase hex digits; such bytes always have two, so no padding is needed. For example, 'А'
    // is 0xC0 in 1251 and becomes \'c0.
    QByteArray out;
    for (char c : cp1251(text)) {
        if (uchar(c) < 0x80)
            out += c;
        else
            out += "\\'" + QByteArray::number(uchar(c), 16);
    }
    return out;
}

// Returns an empty array when the file cannot be opened, so a missing golden file shows up as a
// byte mismatch rather than a crash.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE leaves only this helper on failure; the calling test goes on and fails later in its
// own checks.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Page 0 is the title tab with its own tree; each later page is an article whose tree is reached
// through Article(page).
TTreeView* treeOf(int page)
{
    return page == 0 ? FormTree->TV_Title : FormTree->Article(page)->TV_Article;
}

// Every node of every page as "tab:" + two blanks per level + text.
QStringList dump()
{
    // Tabs are read in order, so the title page ("тл:") comes first and then the articles by their
    // tab text. For example, a level-1 node "Б" on the title page reads "тл:  Б".
    QStringList out;
    for (int page = 0; page < FormTree->PageControl1->count(); ++page)
        for (TTreeNode* n : treeOf(page)->AllNodes())
            out << FormTree->PageControl1->tabText(page) + ":" + QString(2 * n->Level(), QLatin1Char(' ')) + n->Text();
    return out;
}

// Everything a node record carries, for every node of every page.
QStringList snapshot()
{
    // The page is the tab index, not its caption. Content is hex-encoded so that any RTF bytes
    // compare exactly as text, and the two-argument arg() fills %6 and %7. Two equal snapshots
    // mean every field a node record carries came back, in tree order.
    QStringList out;
    for (int page = 0; page < FormTree->PageControl1->count(); ++page)
        for (TTreeNode* n : treeOf(page)->AllNodes())
            out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                       .arg(page)
                       .arg(n->Level())
                       .arg(n->ImageIndex())
                       .arg(n->Data()->PlaceIndex)
                       .arg(n->Data()->FlagInfo)
                       .arg(n->Text(), QString::fromLatin1(n->Data()->Content.toHex()));
    return out;
}

}  // namespace

class ProjectFile : public AppFixture
{
protected:
    // Each test starts from an empty project. RtfCharsetFix is zeroed so that saves leave value
    // content as built, unless a test turns the repair on.
    void SetUp() override
    {
        AppFixture::SetUp();
        FormMain->ClearProject();
        FormMain->RtfCharsetFix = 0;
    }

    // Opening and saving change what the shared reset does not restore.
    void TearDown() override
    {
        // TypeProject and its label are set together, and the caption is refreshed, so the next
        // test sees the journal kind and no source file name.
        FormMain->ClearProject();
        FormMain->TypeProject = QStringLiteral("журнал");
        FormMain->pTypeProject->setText(FormMain->TypeProject);
        FormMain->LastSourceFileName.clear();
        FormMain->UpdateCaption();
        AppFixture::TearDown();
    }

    // All files of a test live in the fixture's temporary directory.
    QString path(const QString& name) const { return tempDir.filePath(name); }

    // Saves the document as it stands; the file's bytes.
    QByteArray save(const QString& name)
    {
        // SaveProjectFile takes the target name and a status text. A failure is recorded, but the
        // bytes are still read, and they are then empty or whatever the file held before.
        EXPECT_TRUE(FormMain->SaveProjectFile(path(name), QStringLiteral("Сохранение проекта ...")));
        return readFile(path(name));
    }

    // Reads a file into an emptied document; answers the one format-error message with OK
    // and returns the lines that sum up the damage (none for a sound file, which keeps its
    // name; a damaged one is left unnamed).
    QStringList load(const QString& name)
    {
        // Clearing first means the trees show only what the file gave. The name is set beforehand
        // because LoadProjectFile takes no path and reads ProjectFileName.
        FormMain->ClearProject();
        FormMain->ProjectFileName = path(name);
        QStringList messages;
        // Any message box raised during loading must be the warning with this caption and these
        // flags. Each text is collected and answered OK, so reading goes on without an operator.
        setModalHandler([&messages](ModalRequest& r) {
            EXPECT_EQ(r.caption, QStringLiteral("Предупреждение"));
            EXPECT_EQ(r.flags, 0x2030);
            messages << r.text;
            return int(IDOK);
        });
        // LoadProjectFile returns true for a damaged file as well; only unreadable files give
        // false, as UnreadableFilesAreReportedNotThrown shows.
        EXPECT_TRUE(FormMain->LoadProjectFile());
        setModalHandler({});
        if (messages.isEmpty()) {
            EXPECT_EQ(FormMain->ProjectFileName, path(name));
            return {};
        }
        // A damaged file gives exactly one message and leaves the project unnamed.
        EXPECT_EQ(messages.size(), 1);
        EXPECT_TRUE(FormMain->ProjectFileName.isEmpty());
        const QString text = messages[0];
        const QString head = path(name)
            + QStringLiteral(" Ошибка формата файла\nФайл поврежден или не является файлом проекта.\n");
        const QString tail = QStringLiteral("\n\nПрочитанное открыто как безымянный проект, файл на диске не изменен.");
        EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
        EXPECT_TRUE(text.endsWith(tail)) << text.toStdString();
        // Strips the fixed head and tail and splits the middle into lines, one per kind of damage,
        // so tests can compare the damage summary as a list.
        return text.mid(head.size(), text.size() - head.size() - tail.size()).split(QLatin1Char('\n'));
    }

    // Every byte case goes through the same file name, which is overwritten each time.
    QStringList loadBytes(const QByteArray& bytes)
    {
        writeFile(path("in.kiv"), bytes);
        return load("in.kiv");
    }

    // A journal issue with two articles: title data, a section heading, numbered authors
    // with nested language groups, keywords, pages and formatted values.
    void buildIssue()
    {
        // Field values are stored as the rich-edit RTF the program writes, with Cyrillic escaped
        // by hex(), so the saved file can match the golden copy.
        TTreeView* t = FormTree->TV_Title;
        TTreeNode* name = AddNode(t, nullptr, "Название журнала [RUS]", 40, 0);
        value(name, "Вестник науки", richEdit(hex("Вестник науки")));
        TTreeNode* issn = AddNode(t, nullptr, "ISSN/Код Velk", 20, 0);
        value(issn, "12345678", richEdit("12345678"));
        TTreeNode* number = AddNode(t, nullptr, "Номер выпуска", 60, 0);
        value(number, "3", richEdit("3"));

        AddArticlePage();
        // AddArticlePage makes the new page current, so the tree is fetched again after each call.
        t = FormTree->CurrentTree();
        TTreeNode* section = AddNode(t, nullptr, "Раздел [RUS]", 5, 0);
        value(section, "Физика", richEdit(hex("Физика")));
        // Two authors, each with a RUS group holding a surname, give three levels of nesting under
        // a root.
        for (int i = 1; i <= 2; ++i) {
            TTreeNode* author = AddNode(t, nullptr, QStringLiteral("Автор [%1]").arg(i), 30, 0);
            TTreeNode* rus = AddNode(t, author, "RUS", 1, 0);
            TTreeNode* surname = AddNode(t, rus, "Фамилия", 10, 0);
            value(surname, i == 1 ? "Иванов" : "Петрова", richEdit(hex(i == 1 ? "Иванов" : "Петрова")));
        }
        TTreeNode* keywords = AddNode(t, nullptr, "Ключевые слова [RUS]", 70, 0);
        value(keywords, "атом", richEdit(hex("атом")));
        // Two values under one field must keep their order through the file.
        value(keywords, "ядро", richEdit(hex("ядро")));
        TTreeNode* pages = AddNode(t, nullptr, "Страницы", 50, 0);
        value(pages, "12-19", richEdit("12-19"));
        TTreeNode* abstract = AddNode(t, nullptr, "Аннотация [RUS]", 90, 0);
        // Bold, italic and subscript control words check that formatted RTF passes through the
        // file unchanged.
        value(abstract, "Изучено ядро атома...",
              richEdit("\\b " + hex("Изучено") + "\\b0  \\i " + hex("ядро") + "\\i0  " + hex("атома") + " H\\sub 2\\nosupersub O"));

        AddArticlePage();
        t = FormTree->CurrentTree();
        TTreeNode* author = AddNode(t, nullptr, "Автор [1]", 30, 0);
        // The second article's author has an ENG group, so the two articles differ in language.
        TTreeNode* eng = AddNode(t, author, "ENG", 2, 0);
        value(AddNode(t, eng, "Фамилия", 10, 0), "Smith", richEdit("Smith"));
        value(AddNode(t, nullptr, "Название статьи [ENG]", 40, 0), "нет данных", richEdit(hex("нет данных")));
    }

    TTreeNode* value(TTreeNode* field, const QString& label, const QByteArray& content)
    {
        // The value goes into the same tree as its field, which is recovered from the field's
        // widget. Content is set after AddNode, so the node holds exactly the bytes given.
        TTreeNode* v = AddNode(static_cast<TTreeView*>(field->treeWidget()), field, label, 1, 1);
        v->Data()->Content = content;
        return v;
    }
};

TEST_F(ProjectFile, EmptyProjectsAreTheMagicAndOneTitleRecord)
{
    // Of these kinds only журнал gives {kiv1}; a book and an empty kind both give {kiv2}. The same
    // title record follows in all three cases.
    const struct
    {
        const char* kind;
        QByteArray expected;
    } cases[] = {
        {"журнал", "{kiv1}" + S + "j" + F + "RUS" + F + "1" + C + E},
        {"книга", "{kiv2}" + S + "j" + F + "RUS" + F + "1" + C + E},
        {"", "{kiv2}" + S + "j" + F + "RUS" + F + "1" + C + E},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The same file name is overwritten each round, so each expectation sees one save only.
        FormMain->TypeProject = QString::fromUtf8(c.kind);
        EXPECT_EQ(save("empty.kiv"), c.expected);
    }
}

TEST_F(ProjectFile, NodeTextKeepsItsLineFeedAndLosesControlBytes)
{
    // \x13 is the field-end byte, so it cannot stay inside a text; the save turns it into a space
    // and keeps the line feed.
    AddNode(FormTree->TV_Title, nullptr, QStringLiteral("две\nстроки\x13конец"), 10, 0);
    const QByteArray file = save("text.kiv");
    // The text is the last field of its record, so it sits between a field-end byte and the
    // content-start byte.
    EXPECT_TRUE(file.contains(F + cp1251(QStringLiteral("две\nстроки конец")) + C));

    EXPECT_TRUE(load("text.kiv").isEmpty());
    EXPECT_EQ(dump(), QStringList{QStringLiteral("тл:две\nстроки конец")});
}

TEST_F(ProjectFile, LabelsOutsideTheCodePageReadTheSameAfterReopening)
{
    // Each value is stored as the program stores it: through the value editor.
    auto store = [](TTreeNode* field, const QString& text, const QString& label = {}) {
        // Goes through the value editor. The editor's clean text gives the label unless one is
        // passed, and SaveContent stores the editor's RTF in the node's data.
        FormEdit->RichEditInfo->Clear();
        FormEdit->RichEditInfo->setPlainText(text);
        const QString cleanLabel = FormEdit->GetCleanText();
        TTreeNode* v = AddNode(static_cast<TTreeView*>(field->treeWidget()), field, label.isEmpty() ? cleanLabel : label, 1, 1);
        FormEdit->SaveContent(v->Data());
        return v;
    };
    // A reference text whose label comes from the link caption rule instead of the editor's clean
    // text.
    const QString reference = QStringLiteral("Иванов И.И. Спектры α-частиц // ЖЭТФ. 2020. Т. 1. С. 5-9.");
    const struct
    {
        const char* name;
        QString text;
        QString label;     // empty: the label rule's
        QString reopened;  // empty: the label as it was
    } cases[] = {
        {"Greek letters and a relation", QStringLiteral("α-частицы и β≥γ"), {}, {}},
        {"a long title that the label rule cuts",
         QStringLiteral("Распад µ-мезонов ≥ 3‰ событий с энергией 5 ГэВ и более"), {}, {}},
        {"an emoji where the label rule cuts", QString(34, QChar(0x436)) + QStringLiteral("😀 конец"), {}, {}},
        {"a value on two lines", QStringLiteral("Спектр β\nи γ-излучения"), {}, {}},
        {"a question at the end of the value", QStringLiteral("Что такое β-распад?"), {}, {}},
        {"a real question mark", QStringLiteral("Кто виноват?"), {}, {}},
        {"a reference captioned by the reference rule", reference, TFormLink::NodeCaption(reference), {}},
        {"a label of its own with a real question mark", QStringLiteral("β-распад"), QStringLiteral("Распад ?"), {}},
        {"a label of its own that the code page changed", QStringLiteral("β"), QStringLiteral("α?"), QStringLiteral("??")},
    };
    TTreeNode* field = AddNode(FormTree->TV_Title, nullptr, QStringLiteral("Заглавие [RUS]"), 40, 0);
    // A field node's text is the operator's, not a value's label: it is read as stored.
    AddNode(FormTree->TV_Title, nullptr, QStringLiteral("Поле α"), 50, 0);
    QStringList expected{QStringLiteral("тл:Заглавие [RUS]")};
    for (const auto& c : cases) {
        const QString label = store(field, c.text, c.label)->Text();
        // A value's label is expected back unchanged, though the file stores it in 1251; only the
        // last case, an operator's own label the code page changed, is expected to read back
        // changed.
        expected << QStringLiteral("тл:  ") + (c.reopened.isEmpty() ? label : c.reopened);
    }
    // The field node "Поле α" is read as stored, so its α, which the file cannot hold, comes back
    // as '?'.
    expected << QStringLiteral("тл:Поле ?");
    // Checks that the label held in memory before the save still has its Greek letters.
    ASSERT_EQ(dump()[1], QStringLiteral("тл:  α-частицы и β≥γ"));

    const QByteArray file = save("labels.kiv");
    // In the file the first label has '?' for every character outside 1251, yet after reopening it
    // reads whole, as the expected list requires.
    EXPECT_TRUE(file.contains(F + cp1251(QStringLiteral("?-частицы и ???")) + C));  // the format as it was
    EXPECT_TRUE(load("labels.kiv").isEmpty());
    const QStringList reopened = dump();
    ASSERT_EQ(reopened.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // Index 0 is the field at the top and the last index is the "Поле α" node; both are traced
        // as "field".
        SCOPED_TRACE(i > 0 && i <= qsizetype(std::size(cases)) ? cases[i - 1].name : "field");
        EXPECT_EQ(reopened[i], expected[i]);
    }
    // Saved again, the file is the same.
    EXPECT_EQ(save("again.kiv"), file);
}

TEST_F(ProjectFile, SaveOpenSaveGivesTheSameBytes)
{
    buildIssue();
    // The language shown is set before saving and checked again after reopening.
    FormMain->ST_Language->setText(QStringLiteral("ENG"));
    // Article 1 is made current so the check after the save can see whether the page moved.
    FormTree->SetActivePage(1);
    const QStringList before = snapshot();
    const QByteArray first = save("issue.kiv");
    // The writer does not leave the page it was on.
    EXPECT_EQ(FormTree->PageControl1->currentIndex(), 1);

    // The golden file fixes the exact bytes for this issue, so any change in the writer's output
    // shows up here.
    const QString goldenPath = QStringLiteral(BW_FIXTURES "/project/journal_two_articles.kiv");
    const QByteArray golden = readFile(goldenPath);
    EXPECT_EQ(first, golden) << "golden file " << goldenPath.toStdString();
    // On a mismatch the actual bytes are left in the system temporary directory, to compare with
    // the golden file.
    if (first != golden) {
        QFile actual(QDir::temp().filePath(QStringLiteral("journal_two_articles.actual.kiv")));
        if (actual.open(QIODevice::WriteOnly))
            actual.write(first);
    }

    // The kind is set to book before loading, so reading journal back from the {kiv1} magic is a
    // visible change.
    FormMain->TypeProject = QStringLiteral("книга");
    EXPECT_TRUE(load("issue.kiv").isEmpty());
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(FormMain->TypeProject, QStringLiteral("журнал"));
    EXPECT_EQ(FormMain->ST_Language->text(), QStringLiteral("ENG"));  // from the title section
    EXPECT_EQ(FormTree->ArticleCount(), 2);
    EXPECT_EQ(FormTree->PageControl1->currentIndex(), 2);  // the last article read
    // Article tabs are numbered from 1 in the order they are read.
    EXPECT_EQ(FormTree->PageControl1->tabText(1), QStringLiteral("1"));
    EXPECT_EQ(FormTree->PageControl1->tabText(2), QStringLiteral("2"));
    // Every tab is in the strip again, each with a place of its own.
    for (int page = 0; page < FormTree->PageControl1->count(); ++page) {
        EXPECT_TRUE(FormTree->PageControl1->isTabVisible(page)) << page;
        if (page > 0)
            EXPECT_GT(FormTree->PageControl1->tabBar()->tabRect(page).left(),
                      FormTree->PageControl1->tabBar()->tabRect(page - 1).left()) << page;
    }
    // Counters and status are rebuilt from the file: two articles, empty status and progress, and
    // an unmodified project.
    EXPECT_EQ(FormTree->StatusBar1->PanelText(1), QStringLiteral(" Статей : 2"));
    EXPECT_EQ(FormMain->PanelNumArticle->text(), QStringLiteral("2"));
    EXPECT_EQ(FormMain->StatusBarMain->PanelText(1), QString());
    EXPECT_EQ(FormMain->ProgressBar1->value(), 0);
    EXPECT_EQ(FormMain->Modified, 0);
    // A section heading marks its article's tab; the other keeps the article image.
    EXPECT_EQ(FormTree->PageControl1->tabIcon(1).cacheKey(), ImageList2(imgSectionTab).cacheKey());
    EXPECT_EQ(FormTree->PageControl1->tabIcon(2).cacheKey(), ImageList2(imgArticleTab).cacheKey());
    // Values are visible: their ancestors are expanded.
    TTreeView* second = FormTree->Article(2)->TV_Article;
    // Root(0) is the author, Item(0) is its ENG group, and that group's Item(0) is the surname
    // field above the value.
    TTreeNode* author = second->Root(0);
    EXPECT_TRUE(author->isExpanded());
    EXPECT_TRUE(author->Item(0)->isExpanded());
    EXPECT_TRUE(author->Item(0)->Item(0)->isExpanded());

    EXPECT_EQ(save("again.kiv"), first);
}

TEST_F(ProjectFile, ValueRepairsGoIntoTheDocumentAndSparePagesAndNumbers)
{
    // A value whose end lost a character to a font switch, under three kinds of field.
    const QByteArray broken = richEdit("12-19") + "\\f0\\fs20 x\\par }\r\n";
    // The form the save is expected to give a value under an ordinary field: the trailing x under
    // \f0\fs20 becomes \f1\fs18 followed by a line break.
    const QByteArray repaired = richEdit("12-19") + "\\f1\\fs18 \r\n\\par }\r\n";
    // A value whose font table declares charset 0 although its text is escaped Cyrillic.
    const QByteArray latin = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\\pard " + hex("Текст") + "\\par }";
    TTreeView* t = FormTree->TV_Title;
    TTreeNode* pages = value(AddNode(t, nullptr, "Страницы", 10, 0), "12-19", broken);
    TTreeNode* number = value(AddNode(t, nullptr, "Номер выпуска", 20, 0), "3", broken);
    TTreeNode* other = value(AddNode(t, nullptr, "Аннотация [RUS]", 30, 0), "12-19", broken);
    TTreeNode* latinFont = value(AddNode(t, nullptr, "Заглавие [RUS]", 40, 0), "Текст", latin);

    // With RtfCharsetFix on, the save applies its repairs to the nodes of the document, not only
    // to the bytes it writes.
    FormMain->RtfCharsetFix = 1;
    const QByteArray file = save("repairs.kiv");
    // Values under the pages and issue-number fields keep the broken form; only the annotation
    // field's value is repaired.
    EXPECT_EQ(pages->Data()->Content, broken);
    EXPECT_EQ(number->Data()->Content, broken);
    EXPECT_EQ(other->Data()->Content, repaired);
    // The Latin font declaration is switched to charset 204 in place, and the rest of the value is
    // unchanged.
    EXPECT_EQ(latinFont->Data()->Content, QByteArray(latin).replace("fcharset0", "fcharset204"));
    // The file carries both forms: repaired for the annotation, and broken for the other two.
    EXPECT_TRUE(file.contains(C + repaired + E));
    EXPECT_TRUE(file.contains(C + broken + E));
}

TEST_F(ProjectFile, SourceRecordsAreWrittenAndNeverRead)
{
    // A source page is just a tab whose Hint property holds its path; the save writes it as a "d"
    // record at the end of the file.
    auto* page = new QWidget;
    page->setProperty("Hint", QStringLiteral("/home/u/статья.rtf"));
    FormMain->PageControlSource->addTab(page, QStringLiteral("статья.rtf"));
    const QByteArray file = save("sources.kiv");
    // Deleting the page also removes its tab, so the source strip is back to what it was before
    // the load.
    delete page;
    EXPECT_TRUE(file.endsWith(S + "d" + F + cp1251(QStringLiteral("/home/u/статья.rtf")) + C + E));

    // Loading must not add a source tab back, even though the file names one.
    const int pagesBefore = FormMain->PageControlSource->count();
    EXPECT_TRUE(load("sources.kiv").isEmpty());
    EXPECT_EQ(FormMain->PageControlSource->count(), pagesBefore);
    // The "d" record adds no node either.
    EXPECT_TRUE(dump().isEmpty());
}

TEST_F(ProjectFile, ReaderSurvivesBadRecordsAndReportsThemOnce)
{
    const QByteArray magic = "{kiv1}";
    // What the reader reports when the title record carries no page count.
    const QString lostArticles = QStringLiteral("Прочитано статей: 0 из ?.");
    // Each case gives the bytes, the tree after loading and the damage lines. A non-numeric image
    // counts under Image<0, so the two "x" records give "- 2", and a level of 5 counts under
    // Level>4. Bytes outside records come to 2 for CR LF, plus the UTF-8 length of "мусор", plus 2
    // control bytes, plus 6 for the unfinished frame S n F 0 C x. The byte offset of an unknown
    // record is the sum of the lengths of the records before it.
    const struct
    {
        const char* name;
        QByteArray bytes;
        // The dump() lines expected after loading.
        QStringList tree;
        // The lines between the message's head and tail; empty for a file that reads without
        // complaint.
        QStringList damage;
    } cases[] = {
        {"a node record with four fields is skipped",
         magic + title() + field(0, "А") + record("n", {"0", "3", "10", "0"}) + field(1, "Б"),
         {"тл:А", "тл:  Б"},
         {"Пропущено неверных записей: 1", "    (Open_NODE: cnt<5) - 1"}},
        {"level 2 right after a section becomes a root",
         magic + title(2) + field(0, "А") + field(1, "Б") + article() + field(2, "В"),
         {"тл:А", "тл:  Б", "1:В"},
         {}},
        {"a level without a node above becomes a root",
         magic + title() + field(0, "А") + field(3, "Г") + field(1, "Б") + field(4, "Д"),
         {"тл:А", "тл:  Б", "тл:Г", "тл:  Д"},
         {}},
        {"nodes before any section go to the title tree",
         magic + field(1, "А") + title(),
         {"тл:А"},
         {"Первая запись файла - не запись титула."}},
        {"bad numbers are summed up by reason",
         magic + title() + record("n", {"-1", "3", "1", "0", "a"}) + record("n", {"0", "x", "1", "0", "b"})
             + record("n", {"0", "3", "-5", "0", "c"}) + record("n", {"0", "3", "1", "", "d"})
             + record("n", {"5", "3", "1", "0", "e"}) + record("n", {"0", "x", "1", "0", "f"}) + field(0, "ok"),
         {"тл:ok"},
         {"Пропущено неверных записей: 6", "    (Open_NODE: Level<0) - 1", "    (Open_NODE: Image<0) - 2",
          "    (Open_NODE: PlaceIndex<0) - 1", "    (Open_NODE: FlagInfo<0) - 1", "    (Open_NODE: Level>4) - 1"}},
        {"an unknown tag ends the reading",
         magic + title() + field(0, "А") + record("x", {}) + field(0, "Б"),
         {"тл:А"},
         {QStringLiteral("Чтение остановлено на неизвестной записи (байт %1), остаток файла не прочитан.")
              .arg(magic.size() + title().size() + field(0, "А").size())}},
        {"an empty header ends the reading",
         magic + title() + field(0, "А") + S + C + E + field(0, "Б"),
         {"тл:А"},
         {QStringLiteral("Чтение остановлено на неизвестной записи (байт %1), остаток файла не прочитан.")
              .arg(magic.size() + title().size() + field(0, "А").size())}},
        {"bytes between records and unfinished frames are passed over",
         magic + "\r\nмусор" + title() + field(0, "А") + "\x01\x02" + field(0, "Б") + S + "n" + F + "0" + C + "x",
         {"тл:А", "тл:Б"},
         {QStringLiteral("Пропущено байтов вне записей: %1").arg(2 + QByteArray("мусор").size() + 2 + 6)}},
        {"fields beyond eight are ignored",
         magic + title() + record("n", {"0", "3", "1", "0", cp1251("А"), "6", "7", "8", "9", "10"}), {"тл:А"}, {}},
        {"a title record without numbers", magic + record("j", {}) + field(0, "А"), {"тл:А"}, {lostArticles}},
        {"an image outside the image list", magic + title() + record("n", {"0", "99", "1", "0", cp1251("А")}), {"тл:А"}, {}},
    };
    // Each case goes through a fresh load, so the damage lines and the tree belong to that file
    // alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loadBytes(c.bytes), c.damage);
        EXPECT_EQ(dump(), c.tree);
    }
}

TEST_F(ProjectFile, UnknownMagicGivesNoKindAndIsSavedAsABook)
{
    // An unknown magic is reported, but the records after it are still read.
    EXPECT_EQ(loadBytes("{kiv9}" + title() + field(0, "А")),
              QStringList{QStringLiteral("Файл не начинается с заголовка файла проекта.")});
    // No kind is taken from an unknown magic, and saving with no kind gives {kiv2}, as the
    // empty-project test also shows.
    EXPECT_EQ(FormMain->TypeProject, QString());
    EXPECT_EQ(dump(), QStringList{"тл:А"});
    EXPECT_TRUE(save("out.kiv").startsWith("{kiv2}" + S + "j"));
}

TEST_F(ProjectFile, ReadingStartsWithEmptyLevelSlots)
{
    // The first file leaves a node in every level slot; the second, read over it, starts
    // with nested nodes before any section, which must not hang under the first file's.
    EXPECT_TRUE(loadBytes("{kiv1}" + title() + field(0, "А") + field(1, "Б") + field(2, "В")).isEmpty());
    // The second file has no title record, so its level-2 and then level-1 nodes must become roots
    // of the title tree.
    writeFile(path("second.kiv"), "{kiv1}" + field(2, "Г") + field(1, "Д"));
    // The name is set by hand instead of through load(), which would clear the project; the first
    // file's nodes must stay.
    FormMain->ProjectFileName = path("second.kiv");
    // The only message expected is the missing-title warning, answered OK.
    ModalScript script;
    script.messageBox(QStringLiteral("Первая запись файла - не запись титула."), IDOK);
    // Read over the first file without clearing it, so the new roots follow that file's nodes.
    EXPECT_TRUE(FormMain->LoadProjectFile());
    EXPECT_EQ(dump(), (QStringList{"тл:А", "тл:  Б", "тл:    В", "тл:Г", "тл:Д"}));
}

TEST_F(ProjectFile, SectionRootSetsTheSectionImageOnItsOwnTab)
{
    // A title count of 3 with two articles: the first article's root is a section heading, the
    // second's an author.
    EXPECT_TRUE(
        loadBytes("{kiv1}" + title(3) + article() + field(0, "Раздел [RUS]") + article() + field(0, "Автор [1]"))
            .isEmpty());
    EXPECT_EQ(FormTree->PageControl1->tabIcon(1).cacheKey(), ImageList2(imgSectionTab).cacheKey());
    EXPECT_EQ(FormTree->PageControl1->tabIcon(2).cacheKey(), ImageList2(imgArticleTab).cacheKey());
}

TEST_F(ProjectFile, UnreadableFilesAreReportedNotThrown)
{
    // A folder with a project name cannot be opened as a file.
    QDir(tempDir.path()).mkdir("folder.kiv");
    // Four bytes, shorter than the six-byte magic.
    writeFile(path("short.kiv"), "{kiv");
    const struct
    {
        const char* name;
        QString file;
        QString reason;
    } cases[] = {
        {"missing", path("missing.kiv"), io::NotReadableReason(path("missing.kiv"))},
        {"a folder", path("folder.kiv"), io::NotReadableReason(path("folder.kiv"))},
        {"shorter than the magic", path("short.kiv"), QStringLiteral("файл короче заголовка проекта.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FormMain->ClearProject();
        // The kind is set so the test can see that a failed open leaves it alone.
        FormMain->TypeProject = QStringLiteral("книга");
        FormMain->ProjectFileName = c.file;
        ModalScript script;
        // The box is answered OK, and its text is checked below through Last().
        script.messageBox(c.file, IDOK);
        // An unreadable file makes LoadProjectFile return false, unlike a damaged one.
        EXPECT_FALSE(FormMain->LoadProjectFile());
        EXPECT_TRUE(script.Last().text.startsWith(QStringLiteral("Не удалось открыть проект\n")));
        EXPECT_TRUE(script.Last().text.endsWith(c.reason)) << script.Last().text.toStdString();
        // Nothing of the project changes: kind, trees and status stay as they were before the
        // failed open.
        EXPECT_EQ(FormMain->TypeProject, QStringLiteral("книга"));
        EXPECT_TRUE(dump().isEmpty());
        EXPECT_EQ(FormMain->StatusBarMain->PanelText(1), QString());
    }
}

TEST_F(ProjectFile, FailedSavesSayWhyAndLeaveTheOldFile)
{
    AddNode(FormTree->TV_Title, nullptr, "Новое поле", 10, 0);
    // A folder at the target name cannot be replaced by the save.
    QDir(tempDir.path()).mkdir("folder.kiv");
    const struct
    {
        const char* name;
        QString file;
    } cases[] = {
        {"the target is a folder", path("folder.kiv")},
        {"the folder does not exist", path("no/such/folder/p.kiv")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModalScript script;
        script.messageBox(QStringLiteral("Не удалось сохранить проект в файл\n") + c.file, IDOK);
        EXPECT_FALSE(FormMain->SaveProjectFile(c.file, QStringLiteral("Сохранение проекта ...")));
        // The failed-save box carries flags of its own, different from the load warning's.
        EXPECT_EQ(script.Last().flags, 0x2010);
        EXPECT_EQ(FormMain->StatusBarMain->PanelText(1), QString());
    }
    // The folder is still there after the failed save.
    EXPECT_TRUE(QFileInfo(path("folder.kiv")).isDir());
}

TEST_F(ProjectFile, InterruptedSaveLeavesTheOldFileWhole)
{
    // The old file on disk, written directly in the file format.
    writeFile(path("p.kiv"), "{kiv1}" + title() + field(0, "Старое"));
    const QByteArray old = readFile(path("p.kiv"));
    AddNode(FormTree->TV_Title, nullptr, "Новое", 10, 0);

    QByteArray seenAtCommit;
    // The hook runs when the new file is about to take the old one's place. Reading fileName there
    // shows what is on disk at that moment, and returning false makes the save fail at that point.
    SetProjectCommitHook([&](const QString& fileName) {
        seenAtCommit = readFile(fileName);
        return false;  // the program dies here
    });
    ModalScript script;
    // The save reports that the writing was interrupted.
    script.messageBox(QStringLiteral("Запись прервана."), IDOK);
    EXPECT_FALSE(FormMain->SaveProjectFile(path("p.kiv"), QStringLiteral("Сохранение проекта ...")));
    // The hook is cleared so later saves commit normally.
    SetProjectCommitHook({});

    // At commit time the target still held the old bytes, so the new data had been written
    // somewhere else.
    EXPECT_EQ(seenAtCommit, old);
    EXPECT_EQ(readFile(path("p.kiv")), old);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(tempDir.path()).entryList(QDir::Files), QStringList{"p.kiv"});
}
