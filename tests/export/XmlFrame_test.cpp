// The run frame: node count and control sum, the work file and its tab, the page
// comparison and the decision at the end of a run.
#include "export/XmlRunSupport.h"
#include "platform/core/FileWriter.h"
#include "platform/core/SystemErrors.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

using namespace bw;
using namespace bw::test;

class XmlFrame : public XmlRunFixture
{
};

// The expected sums bear out one formula, spelled out in the fourth case: A + B + A × B + month ×
// day + node count + 1000000. For the first case that is 1 + 459 + 1 × 459 + 3 × 15 + 120 +
// 1000000 = 1001084.
TEST(XmlFrameSum, ControlSumOfTheDateAndTheNodeCount)
{
    const struct { QDateTime time; int cntnode; int sum; } cases[] = {
        // A = 001, B = 459, month x day = 45.
        {QDateTime(QDate(2009, 3, 15), QTime(14, 5, 9)), 120, 1001084},
        // A = 531, B = 246, A + B + A x B = 131403.
        {QDateTime(QDate(2009, 3, 15), QTime(12, 34, 56)), 250, 1131698},
        // Midnight on 1 January: A = B = 0.
        {QDateTime(QDate(2010, 1, 1), QTime(0, 0, 0)), 0, 1000001},
        // 23:59:59 on 31 December: A = 552, B = 399.
        {QDateTime(QDate(2010, 12, 31), QTime(23, 59, 59)), 7, 552 + 399 + 552 * 399 + 12 * 31 + 7 + 1000000},
    };
    // The clock reading is streamed into each failure, so a failing row can be told from the
    // others.
    for (const auto& c : cases)
        EXPECT_EQ(TFormError::ControlSum(c.time, c.cntnode), c.sum) << c.time.toString().toStdString();
}

// LastPage keeps what follows the first dash, so "1-2-3" gives "2-3". A label without a dash, or
// an empty one, comes back unchanged.
TEST(XmlFrameSum, LastPageOfALabel)
{
    EXPECT_EQ(TFormError::LastPage(QStringLiteral("1-21")), QStringLiteral("21"));
    EXPECT_EQ(TFormError::LastPage(QStringLiteral("21")), QStringLiteral("21"));
    EXPECT_EQ(TFormError::LastPage(QStringLiteral("1-2-3")), QStringLiteral("2-3"));
    EXPECT_EQ(TFormError::LastPage(QString()), QString());
}

TEST_F(XmlFrame, NodeCountCountsValuesPageRangesAndCodeCategories)
{
    // The trailing numbers give what each node adds to the count. The totals carry over between
    // trees: the title's 4 plus the article's 3 give 7.
    TTreeView* t = Title();
    FieldValue(t, nullptr, QStringLiteral("Страницы"), 235, QStringLiteral("1-10"));      // 2
    EmptyField(t, nullptr, QStringLiteral("Номер части"), 136);                          // 0
    Field(t, nullptr, QStringLiteral("Код страны  [ru]"), 388);                          // 1
    // A range under "Номер тома" counts once; only the "Страницы" range "1-10" counted two.
    FieldValue(t, nullptr, QStringLiteral("Номер тома"), 70, QStringLiteral("1-2"));     // 1: not pages
    EXPECT_EQ(TFormError::CountNodes(), 4);

    TTreeView* a = ArticleTree(AddArticlePage());
    Field(a, nullptr, QStringLiteral("Тип статьи  [RAR] - Научная статья"), 70);         // 1
    FieldValue(a, nullptr, QStringLiteral("Страницы"), 37, QStringLiteral("7"));         // 1
    // Neither the author category nor its transliteration category adds to the expected 7; only
    // the nodes marked with a number do.
    TTreeNode* author = Field(a, nullptr, QStringLiteral("Автор [1]"), 103);
    TTreeNode* rus = Field(a, author, QStringLiteral("Транслитерация [RUS]"), 1);
    FieldValue(a, rus, QStringLiteral("Фамилия"), 70, QStringLiteral("Петров"));         // 1
    EmptyField(a, rus, QStringLiteral("Email"), 169);                                    // 0
    EXPECT_EQ(TFormError::CountNodes(), 7);

    // The count and the sum of one clock reading go into the card.
    CompleteTitle();
    CompleteArticle(QStringLiteral("1-21"));
    // The count is taken after the complete records are added and before the run. It must match
    // the card's cntnode and the sum shown in status panel 2.
    const int count = TFormError::CountNodes();
    Run(rmTest);
    const QString doc = WorkText(rmTest);
    EXPECT_TRUE(doc.contains(QStringLiteral("      <date>2009-03-15_14:05:09</date>\r\n      <cntnode>%1</cntnode>\r\n"
                                            "      <cs>%2</cs>\r\n")
                                 .arg(count)
                                 .arg(TFormError::ControlSum(FixedRunTime(), count))));
    EXPECT_EQ(FormTree->StatusBar1->PanelText(2), QString::number(TFormError::ControlSum(FixedRunTime(), count)));
}

// No modal script is set because this title lacks the required fields, and a check run with errors
// asks nothing. The 120 nodes and the fixed clock give the same 1001084 as the first ControlSum
// case.
TEST_F(XmlFrame, ControlSumOfACardWith120Nodes)
{
    // 120 values with data under one field: the card reads 1001084.
    TTreeNode* field = Field(Title(), nullptr, QStringLiteral("Ключевые слова [RUS]"), 300);
    for (int i = 0; i < 120; ++i)
        Value(Title(), field, QStringLiteral("w"));
    Run(rmTest);
    const QString doc = WorkText(rmTest);
    EXPECT_TRUE(doc.contains(QStringLiteral("<cntnode>120</cntnode>\r\n      <cs>1001084</cs>")));
    EXPECT_EQ(FormTree->StatusBar1->PanelText(2), QStringLiteral("1001084"));
}

TEST_F(XmlFrame, WorkFileDeclarationAndTabPerMode)
{
    CompleteTitle();
    CompleteArticle(QStringLiteral("1-21"));
    // Each head is the file's exact first bytes. The UTF-16 head is the FF FE mark plus 40
    // two-byte characters of the declaration line, and its length is passed because the embedded
    // zero bytes would end a plain C string. The "\0" "1" splits keep a zero from being read
    // together with the following digit.
    const struct { int mode; const char* name; QByteArray head; int image; const char* hint; } cases[] = {
        {rmTest, "journal_test.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n  <journals>\r\n", 7,
         "12345678_2009_12_3_"},
        {rmUnicode, "journal_unicode.xml",
         QByteArray("\xFF\xFE<\0?\0x\0m\0l\0 \0v\0e\0r\0s\0i\0o\0n\0=\0\"\0" "1\0.\0" "0\0\"\0 \0s\0t\0a\0n\0d\0a\0l\0o\0n\0e\0=\0\"\0n\0o\0\"\0 \0?\0>\0\r\0\n\0",
                    2 + 2 * 40),
         8, "12345678_2009_12_3_unicode.xml"},
        {rmAnsi, "journal_ansi.xml", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n  <journals>\r\n", 9,
         "12345678_2009_12_3_ansi.xml"},
    };
    for (const auto& c : cases) {
        // The script is made inside the loop, so each mode's run answers only its own dialog: the
        // check message in test mode, the cancelled confirmation otherwise.
        ModalScript script;
        if (c.mode == rmTest)
            script.message(QStringLiteral("Критических ошибок не обнаружено!\nВозможна генерация XML-файла."));
        else
            script.form(QStringLiteral("FormControl"), [](ModalRequest&) {
                FormControl->bbCancelClick();
                return mrCancel;
            });
        Run(c.mode);
        EXPECT_TRUE(WorkFile(c.mode).startsWith(c.head)) << c.name;
        // Thirteen UTF-16 characters make 26 bytes for "</journals>\r\n".
        EXPECT_TRUE(WorkFile(c.mode).endsWith(c.mode == rmUnicode ? QByteArray("<\0/\0j\0o\0u\0r\0n\0a\0l\0s\0>\0\r\0\n\0", 26)
                                                                  : QByteArray("</journals>\r\n")))
            << c.name;
        QTabWidget* pages = FormMain->PageControlSource;
        ASSERT_EQ(XmlTabs(), QStringList{QString::fromUtf8(c.name)});
        EXPECT_EQ(pages->currentIndex(), pages->count() - 1);
        EXPECT_EQ(pages->tabText(pages->currentIndex()), QString::fromUtf8(c.name));
        // The hint joins ISSN 12345678, date 2009, volume 12 and issue 3 from CompleteTitle; the
        // mode then adds its own ending.
        EXPECT_EQ(FormMain->PageHint(pages->currentIndex()), QString::fromUtf8(c.hint));
        EXPECT_EQ(pages->tabToolTip(pages->currentIndex()), QString::fromUtf8(c.hint));  // what the tab shows
        EXPECT_EQ(pages->currentWidget()->property("ImageIndex").toInt(), c.image);
        EXPECT_EQ(FormMain->StatusBarMain->PanelText(1), QStringLiteral("Open XML"));
        EXPECT_EQ(FormMain->ProgressBar1->maximum(), 100);
    }
    // The fixture's page factory counts every page a run makes, so three runs made one page each.
    EXPECT_EQ(PagesMade, 3);
}

TEST_F(XmlFrame, TwoRunsLeaveOneXmlTabAndOtherTabsAlone)
{
    // The tab with another caption must survive both runs. The older ".xml" tab, which no run
    // made, is expected to be gone, leaving one XML tab.
    auto* other = new QWidget(FormMain);
    other->setProperty("Hint", QStringLiteral("/tmp/notes.txt"));
    FormMain->PageControlSource->addTab(other, QStringLiteral("notes.txt"));
    auto* older = new QWidget(FormMain);
    FormMain->PageControlSource->addTab(older, QStringLiteral("book_ansi.xml"));
    Run(rmTest);  // errors: no message in the check run
    Run(rmTest);
    EXPECT_EQ(XmlTabs(), QStringList{QStringLiteral("journal_test.xml")});
    // Index 0 is the page control's first tab, which TearDown never removes, so the kept tab sits
    // at 1 or later.
    EXPECT_GE(FormMain->PageControlSource->indexOf(other), 1);
}

TEST_F(XmlFrame, LastPagesDisagreeWarningAndDialogLabel)
{
    CompleteTitle(QStringLiteral("1-200"));
    CompleteArticle(QStringLiteral("1-189"));
    CompleteArticle(QStringLiteral("190-198"));

    QString label;
    ModalScript script;
    // The label is read inside the handler while the dialog is up. Cancel then keeps the run from
    // offering the copy.
    script.form(QStringLiteral("FormControl"), [&label](ModalRequest&) {
        label = FormControl->Label1->text();
        FormControl->bbCancelClick();
        return mrCancel;
    });
    Run(rmUnicode);
    // The warning falls on the last article: issue range 1-200 ends at 200 but 190-198 ends at
    // 198. PageIndexRole then holds that article's page, 2.
    EXPECT_EQ(Rows(), QStringList{Warning(QStringLiteral("Статья 2 -> Страницы"),
                                          QStringLiteral("Несоответствие страниц выпуска и последней статьи"))});
    EXPECT_EQ(FormError->lvError->topLevelItem(0)->data(0, TFormError::PageIndexRole).toInt(), 2);
    EXPECT_EQ(label, QStringLiteral("Внимание! Несоответствие страниц издания (1-200) и последней статьи (190-198)"));
    // The error list was shown before the dialog.
    EXPECT_TRUE(FormMain->PanelError->isVisible());
}

TEST_F(XmlFrame, ProjectWithoutArticles)
{
    CompleteTitle(QStringLiteral("1-21"));
    FormMain->ProgressBar1->reset();
    QList<int> maxima;
    QObject guard;
    QObject::connect(FormMain->ProgressBar1, &QProgressBar::valueChanged, &guard,
                     [&maxima](int) { maxima << FormMain->ProgressBar1->maximum(); });
    ModalScript script;
    script.message(QStringLiteral("Критических ошибок"));
    Run(rmTest);
    // With no articles the bar's maximum is 1, for the title page alone, and it reports two
    // positions.
    EXPECT_EQ(maxima, (QList<int>{1, 1}));  // the title page alone
    const QString doc = WorkText(rmTest);
    EXPECT_TRUE(doc.contains(QStringLiteral("        <pages>1-21</pages>\r\n      </issue>\r\n    </journal>\r\n  </journals>\r\n")));
    EXPECT_FALSE(doc.contains(QStringLiteral("<article>")));
    // With no article to compare against, the warning points at the title page (index 0), and
    // LastArticlePages stays empty.
    EXPECT_EQ(Rows(), QStringList{Warning(QStringLiteral("Титульный лист -> Страницы"),
                                          QStringLiteral("Несоответствие страниц выпуска и последней статьи"))});
    EXPECT_EQ(FormError->lvError->topLevelItem(0)->data(0, TFormError::PageIndexRole).toInt(), 0);
    EXPECT_EQ(FormControl->IssuePages, QStringLiteral("1-21"));
    EXPECT_EQ(FormControl->LastArticlePages, QString());
}

TEST_F(XmlFrame, ProgressFollowsTheArticles)
{
    CompleteTitle();
    CompleteArticle(QStringLiteral("1-10"));
    CompleteArticle(QStringLiteral("11-21"));
    FormMain->ProgressBar1->reset();
    QList<int> positions;
    QList<int> maxima;
    QObject guard;
    // Both the value and the maximum at each step are recorded, to show the maximum equals the
    // page count during the run.
    QObject::connect(FormMain->ProgressBar1, &QProgressBar::valueChanged, &guard, [&](int value) {
        positions << value;
        maxima << FormMain->ProgressBar1->maximum();
    });
    ModalScript script;
    script.message(QStringLiteral("Критических ошибок"));
    Run(rmTest);
    // The title page and two articles: 1 after the title, then one step per article.
    EXPECT_EQ(positions, (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(maxima, (QList<int>{3, 3, 3, 3}));
    // After the run the bar returns to a maximum of 100.
    EXPECT_EQ(FormMain->ProgressBar1->maximum(), 100);
    EXPECT_EQ(FormMain->StatusBarMain->PanelText(1), QStringLiteral("Open XML"));
}

TEST_F(XmlFrame, ErrorsStillWriteAndShowTheFileAndRefuseTheCopy)
{
    CompleteTitle();
    CompleteArticle(QStringLiteral("1-21"));
    // Removing the operator field yields exactly one error, so every mode below reports it.
    delete TFormError::FindNode(Title(), nullptr, QStringLiteral("Исполнитель"));
    for (int mode : {int(rmUnicode), int(rmAnsi)}) {
        ModalScript script;
        script.messageBox(QStringLiteral("Найдены ошибки разметки! Сохранение XML-файла невозможно!"), IDOK);
        Run(mode);
        EXPECT_EQ(script.Last().caption, QStringLiteral("Ошибка"));
        // The flags value is fixed by the test, not derived.
        EXPECT_EQ(script.Last().flags, 0x2010);
        EXPECT_TRUE(QFileInfo::exists(WorkFilePath(mode)));
        EXPECT_EQ(XmlTabs(), QStringList{WorkFileName(mode)});
        EXPECT_EQ(FormError->ErrorCount, 1);
        EXPECT_TRUE(FormMain->PanelError->isVisible());
        // The file is still written and shown, just without the removed operator element.
        EXPECT_FALSE(WorkText(mode).contains(QStringLiteral("<operator>")));
        // The save commands stay off while the run has errors.
        FormMain->NXMLClick();
        EXPECT_FALSE(FormMain->NMainSaveXML->isEnabled());
    }
}

TEST_F(XmlFrame, ConfirmedRunCopiesTheFileWhereTheUserSays)
{
    CompleteTitle();
    CompleteArticle(QStringLiteral("1-21"));
    const QString target = QDir(tempDir.path()).filePath(QStringLiteral("out/delivered.xml"));
    QDir().mkpath(QFileInfo(target).path());
    QStringList rows;
    QString proposed;
    {
        ModalScript script;
        // The confirmation rows are read while the dialog is shown, before Ok closes it and the
        // save dialog receives the target.
        script.form(QStringLiteral("FormControl"), [&rows](ModalRequest&) {
            rows = ControlRows();
            FormControl->bbOkClick();
            return mrOk;
        });
        script.saveFile(target);
        Run(rmAnsi);
        proposed = script.Last().fileName;
    }
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Журнал = Вестник"), QStringLiteral("Том = 12"), QStringLiteral("Номер = 3"),
                                 QStringLiteral("Дата = 2009")}));
    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The delivered copy must equal the work file byte for byte, and its path is remembered as the
    // last XML file.
    EXPECT_EQ(copy.readAll(), WorkFile(rmAnsi));
    EXPECT_EQ(FormMain->LastXmlFileName, target);
    // Cancel copies nothing.
    QFile::remove(target);
    {
        ModalScript script;
        script.form(QStringLiteral("FormControl"), [](ModalRequest&) {
            FormControl->bbCancelClick();
            return mrCancel;
        });
        Run(rmAnsi);
    }
    EXPECT_FALSE(QFileInfo::exists(target));
    // The proposed name is what the save dialog offered in the confirmed run, the same as the ANSI
    // tab hint.
    EXPECT_EQ(proposed, QStringLiteral("12345678_2009_12_3_ansi.xml"));
}

TEST_F(XmlFrame, ConfirmationDialogColoursAndLabel)
{
    FormControl->lvControl->clear();
    FormControl->AddRow(QStringLiteral("Том"), QStringLiteral("12"));
    const QTreeWidgetItem* row = FormControl->lvControl->topLevelItem(0);
    EXPECT_EQ(row->foreground(0).color(), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(row->foreground(1).color(), QColor(0x80, 0x00, 0x00));
    EXPECT_EQ(FormControl->bbOk->text(), QStringLiteral("Сохранить XML"));
    EXPECT_EQ(FormControl->bbCancel->text(), QStringLiteral("Отменить"));
    EXPECT_EQ(FormControl->windowTitle(), QStringLiteral("Контроль параметров"));

    // A label appears only when both ranges are given and their last pages differ. The second case
    // has no article range, and the third has no ranges at all.
    const struct { const char* issue; const char* article; const char* label; } cases[] = {
        {"1-200", "190-198", "Внимание! Несоответствие страниц издания (1-200) и последней статьи (190-198)"},
        {"1-21", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        FormControl->IssuePages = QString::fromUtf8(c.issue);
        FormControl->LastArticlePages = QString::fromUtf8(c.article);
        FormControl->FormShow();
        EXPECT_EQ(FormControl->Label1->text(), QString::fromUtf8(c.label)) << c.issue;
    }
}

TEST_F(XmlFrame, FailedWriteIsReportedAndEndsTheRun)
{
    CompleteTitle();
    CompleteArticle(QStringLiteral("1-21"));
    // Pointing the start directory at a folder that does not exist makes the write fail before any
    // page or tab is made.
    FormMain->StartDir = QDir(tempDir.path()).filePath(QStringLiteral("missing/folder"));
    ModalScript script;
    script.messageBox(QStringLiteral("Не удалось записать файл"), IDOK);
    Run(rmUnicode);
    EXPECT_EQ(script.Last().flags, 0x2010);
    EXPECT_TRUE(script.Last().text.contains(QStringLiteral("journal_unicode.xml")));
    EXPECT_EQ(XmlTabs(), QStringList());
    EXPECT_EQ(PagesMade, 0);

    // A disk that fills up during the write: the earlier work file keeps its bytes, and the
    // run neither says that the check passed nor offers the copy.
    FormMain->StartDir = tempDir.path();
    for (const int mode : {rmTest, rmUnicode, rmAnsi}) {
        // The mode is added to every failure in this iteration.
        SCOPED_TRACE(mode);
        {
            QFile earlier(WorkFilePath(mode));
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            // Stale bytes are planted so the test can show a failed write leaves the earlier file
            // untouched rather than truncated.
            earlier.write("earlier run");
        }
        io::ScopedFailingWrites full(100);
        ModalScript failed;
        // The message expected is the file name, a colon and line break, and the system's text for
        // a full disk.
        failed.messageBox(WorkFileName(mode) + QStringLiteral(":\n") + bw::io::ErrorText(ENOSPC), IDOK);
        Run(mode);
        EXPECT_EQ(WorkFile(mode), QByteArray("earlier run"));
        EXPECT_EQ(XmlTabs(), QStringList());
        EXPECT_EQ(PagesMade, 0);
    }
}

TEST_F(XmlFrame, CheckCommandRunsTheJournalWriter)
{
    CompleteTitle();
    CompleteArticle(QStringLiteral("1-21"));
    ModalScript script;
    script.message(QStringLiteral("Критических ошибок не обнаружено!"));
    // Triggering the menu action is enough to start a check run; the mode it sets and the work
    // file it writes are then checked.
    FormMain->NFindError->trigger();
    EXPECT_EQ(FormError->Mode, rmTest);
    EXPECT_TRUE(QFileInfo::exists(WorkFilePath(rmTest)));
    EXPECT_EQ(XmlTabs(), QStringList{QStringLiteral("journal_test.xml")});
}
