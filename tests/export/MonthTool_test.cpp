// The month node count as the project menu runs it: the folder picker, the summary and
// the missing list, the stop at a wrong control sum, and its agreement with the sum the
// XML runs write.
#include "export/UnitError.h"
#include "platform/core/CodePages.h"
#include "shell/UnitMain.h"
#include "support/AppFixture.h"

#include <QDir>
#include <QFile>

using namespace bw;
using bw::test::AppFixture;

namespace {

// Answers the folder picker with folder (empty: cancel) and takes every message.
class MonthScript
{
public:
    // Installs a modal handler for the script's lifetime. Folder picker requests are counted,
    // their title is kept, and the given folder is written back as the chosen path. Every other
    // request is appended to shown and answered with IDOK. The lambda captures this, so the script
    // must stay where it was built while the handler is installed.
    explicit MonthScript(const QString& folder)
    {
        setModalHandler([this, folder](ModalRequest& r) -> int {
            if (r.kind == ModalKind::Folder) {
                ++pickerShown;
                pickerTitle = r.text;
                r.fileName = folder;
                // An empty folder returns 0, which the tool reads as a cancelled picker. Any other
                // folder returns 1.
                return folder.isEmpty() ? 0 : 1;
            }
            shown.push_back(r);
            return IDOK;
        });
    }
    // Clearing the handler keeps later code from calling into a destroyed script.
    ~MonthScript() { setModalHandler({}); }

    int pickerShown = 0;
    QString pickerTitle;
    QList<ModalRequest> shown;  // messages and message boxes, in order
};

QString Fixture(const QString& name)
{
    // BW_FIXTURES is a path prefix from the build, so fixtures are read where they sit, not from
    // the working directory.
    return QStringLiteral(BW_FIXTURES "/month/") + name;
}

// Copies a fixture to root/journal/issue/journal_issue_ansi.xml.
void PlaceIssue(const QString& root, const QString& journal, const QString& issue, const QString& fixture)
{
    // Example: root, "1234-5678", "2009_10_1" gives
    // root/1234-5678/2009_10_1/1234-5678_2009_10_1_ansi.xml, the layout the tool scans for.
    const QString folder = root + QLatin1Char('/') + journal + QLatin1Char('/') + issue;
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(Fixture(fixture), folder + QLatin1Char('/') + journal + QLatin1Char('_') + issue
                                                  + QStringLiteral("_ansi.xml")));
}

QString Summary(const QString& root, int files, qint64 nodes)
{
    // This is the exact summary text: root, a blank line, the file count, a blank line, then the
    // node count. A cancel is expected to give an empty root with 0 and 0.
    return root + QStringLiteral("\n\nНайдено файлов (_ansi.xml) = ") + QString::number(files)
         + QStringLiteral("\n\nКоличество узлов = ") + QString::number(nodes);
}

}  // namespace

class MonthTool : public AppFixture
{
};

TEST_F(MonthTool, TheCommandStaysHiddenButIsConnected)
{
    // The action is hidden from the menu, yet trigger() still reaches the handler. An empty folder
    // makes the picker cancel, so nothing else runs.
    EXPECT_FALSE(FormMain->NCNTNode->isVisible());
    EXPECT_EQ(FormMain->NCNTNode->text(), QStringLiteral("Подсчет узлов (месяц)"));
    MonthScript script{QString()};
    FormMain->NCNTNode->trigger();
    EXPECT_EQ(script.pickerShown, 1);
    EXPECT_EQ(script.pickerTitle, QStringLiteral("Выберите корневую папку (месяц)"));
}

TEST_F(MonthTool, CancelShowsAnEmptySummary)
{
    MonthScript script{QString()};
    // Calling the slot directly behaves like trigger(). A cancel still shows the summary once,
    // with no missing list.
    FormMain->NCNTNodeClick(FormMain->NCNTNode);
    ASSERT_EQ(script.shown.size(), 1);
    EXPECT_EQ(script.shown[0].kind, ModalKind::Message);
    EXPECT_EQ(script.shown[0].text, Summary(QString(), 0, 0));
}

TEST_F(MonthTool, SummaryOfTwoFilesThenTheMissingList)
{
    const QString root = tempDir.path();
    // The two fixtures are expected to total 200 nodes across the two files.
    PlaceIssue(root, "1234-5678", "2009_10_1", "valid_120.xml");
    PlaceIssue(root, "87654321", "2009_10_2", "valid_80.xml");

    {
        // The block ends this script before the next one is installed, so each script sees only
        // its own run.
        MonthScript script(root);
        FormMain->NCNTNode->trigger();
        ASSERT_EQ(script.shown.size(), 1);
        EXPECT_EQ(script.shown[0].text, Summary(root, 2, 200));
    }

    // An issue folder with no _ansi.xml file inside adds a second message after the summary.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/87654321/2009_11_1")));
    MonthScript script(root);
    FormMain->NCNTNode->trigger();
    ASSERT_EQ(script.shown.size(), 2);
    EXPECT_EQ(script.shown[0].text, Summary(root, 2, 200));
    EXPECT_EQ(script.shown[1].kind, ModalKind::Message);
    // The journal folder is "87654321", but the expected file name reads "8765-4321". The missing
    // path is therefore built with a hyphen after four characters, not copied from the folder
    // name.
    EXPECT_EQ(script.shown[1].text,
              QStringLiteral("Файл не найден:\n\n") + root + QStringLiteral("/87654321/2009_11_1/8765-4321_2009_11_1_ansi.xml\n"));
}

TEST_F(MonthTool, AWrongControlSumStopsWithoutSummaryOrMissingList)
{
    const QString root = tempDir.path();
    PlaceIssue(root, "1234-5678", "2009_10_1", "valid_120.xml");
    PlaceIssue(root, "1234-5678", "2009_10_2", "wrong_sum.xml");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/1234-5678/2009_10_0")));  // missing, listed first

    MonthScript script(root);
    // A bad cs in the second file ends the run at once. No summary appears, and the missing
    // 2009_10_0 folder is never reported, even though it comes first.
    FormMain->NCNTNode->trigger();
    ASSERT_EQ(script.shown.size(), 1);
    EXPECT_EQ(script.shown[0].kind, ModalKind::Message);
    EXPECT_EQ(script.shown[0].text, QStringLiteral("ERROR: ") + root
                                        + QStringLiteral("/1234-5678/2009_10_2/1234-5678_2009_10_2_ansi.xml\n\nERROR: Контрольная сумма cs=121"));
}

TEST_F(MonthTool, ANumberThatIsNoIntegerStopsWithTheConversionError)
{
    const QString root = tempDir.path();
    // This fixture makes the integer conversion fail on an empty string. The error comes up as a
    // message box, not as a plain message.
    PlaceIssue(root, "1234-5678", "2009_10_1", "no_end_tag.xml");

    MonthScript script(root);
    FormMain->NCNTNode->trigger();
    ASSERT_EQ(script.shown.size(), 1);
    EXPECT_EQ(script.shown[0].kind, ModalKind::MessageBox);
    EXPECT_EQ(script.shown[0].text, QStringLiteral("'' is not a valid integer value"));
    EXPECT_EQ(script.shown[0].caption, QStringLiteral("Ошибка"));
    // The exact flag value is part of the expected message box call.
    EXPECT_EQ(script.shown[0].flags, 0x2010);
}

TEST_F(MonthTool, CountsCardsSummedAsTheXmlRunSumsThem)
{
    // Cards as the "ansi" run writes them, at moments that use every digit of the time.
    const struct { QDateTime time; int cntnode; } cards[] = {
        {QDateTime(QDate(2009, 3, 15), QTime(14, 5, 9)), 120},
        {QDateTime(QDate(2010, 12, 31), QTime(23, 59, 59)), 7},
        {QDateTime(QDate(2011, 1, 1), QTime(0, 0, 0)), 0},
        {QDateTime(QDate(2012, 7, 9), QTime(9, 40, 1)), 4321},
    };
    const QString root = tempDir.path();
    int expectedNodes = 0;
    int issue = 0;
    for (const auto& c : cards) {
        // arg(++issue, 3, 10, '0') pads the number to three digits, so the folders run from
        // 2012_001 to 2012_004.
        const QString folder = root + QStringLiteral("/0028-0836/2012_%1").arg(++issue, 3, 10, QLatin1Char('0'));
        ASSERT_TRUE(QDir().mkpath(folder));
        // The file name takes the journal and the folder's own name, giving
        // 0028-0836_2012_001_ansi.xml for the first card.
        QFile file(folder + QStringLiteral("/0028-0836_") + QDir(folder).dirName() + QStringLiteral("_ansi.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QString card = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<journals>\r\n"
                                            "  <opercard>\r\n    <operator>Петрова</operator>\r\n"
                                            "    <date>%1</date>\r\n    <cntnode>%2</cntnode>\r\n    <cs>%3</cs>\r\n"
                                            "  </opercard>\r\n</journals>\r\n")
                                 .arg(c.time.toString(QStringLiteral("yyyy-MM-dd_hh:mm:ss")))
                                 .arg(c.cntnode)
                                 .arg(TFormError::ControlSum(c.time, c.cntnode));
        // The text is written as cp1251 bytes to match its encoding declaration. The Cyrillic
        // operator name would not read back otherwise.
        file.write(cp::toCp1251Bytes(card));
        file.close();
        // 120 + 7 + 0 + 4321 = 4448 nodes expected.
        expectedNodes += c.cntnode;
    }

    MonthScript script(root);
    FormMain->NCNTNode->trigger();
    ASSERT_EQ(script.shown.size(), 1);
    // std::size(cards) is 4, one file per card. The cs values come from TFormError::ControlSum, so
    // an accepted run shows that the counter and the writer agree on the sum.
    EXPECT_EQ(script.shown[0].text, Summary(root, int(std::size(cards)), expectedNodes));
}
