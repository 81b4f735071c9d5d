// File and folder dialogs: the folder they start in; message boxes: long paths wrap, Enter
// answers the flag word's default button.
#include "platform/Modal.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace bw;

TEST(ModalSeam, OnlyADrivePathStartsInTheHomeFolder)
{
    const QString home = QDir::homePath();
    struct Case { QString given; QString start; } cases[] = {
        {"/data/issue:2024", "/data/issue:2024"},
        {"/data/issue:2024/", "/data/issue:2024/"},
        {"/srv/a:b/c:", "/srv/a:b/c:"},
        {"ab:/x", "ab:/x"},
        {"/tmp", "/tmp"},
        {"", home},
        {"C:", home},
        {"c:\\", home},
        {"D:\\Журналы\\2024", home},
        {"C:/work", home},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        QStringList seen;
        setModalHandler([&](ModalRequest& r) {
            seen << r.initialDir;
            return 0;
        });
        FileDialogOptions open;
        open.initialDir = c.given;
        ExecuteOpenDialog(open);
        FileDialogOptions save;
        save.initialDir = c.given;
        ExecuteSaveDialog(save);
        QString folder = c.given;
        SelectDirectory(QStringLiteral("Папка"), folder);
        setModalHandler({});
        EXPECT_EQ(seen, QStringList(3, c.start));
        EXPECT_EQ(folder, c.given);  // a cancelled folder dialog leaves the folder as it was
    }
}

namespace {

// The runs between blanks and break opportunities.
QStringList pieces(const QString& text)
{
    QString split = text;
    split.replace(QChar(0x200B), QLatin1Char(' '));
    return split.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

}  // namespace

TEST(ModalSeam, LongPathsInMessagesGetBreakOpportunities)
{
    const QString folder = "/home/operator/" + QString(30, QLatin1Char('a')) + "/журналы/";
    const QString longName = QString(250, QLatin1Char('n')) + ".kiv";
    const QString astral = QString::fromUtf8("\xF0\x9D\x9B\xBC").repeated(30);  // 30 characters, 60 units
    const struct
    {
        const char* name;
        QString text;
        int breaks;  // expected number of U+200B
    } cases[] = {
        {"a short message", QStringLiteral("Сохранить проект issue.kiv?"), 0},
        {"a short path", QStringLiteral("Файл /home/u/issue.kiv не найден"), 0},
        {"a run of exactly the limit", QString(40, QLatin1Char('x')), 0},
        {"a long path, broken after each folder", "Файл\n" + folder + "issue.kiv\nНет прав доступа", 5},
        {"a long name without folders", longName, 6},
        {"a long path ending in a long name", folder + longName, 5 + 6},
        {"characters outside the basic plane stay whole", astral, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = breakLongRuns(c.text);
        EXPECT_EQ(shown.count(QChar(0x200B)), c.breaks);
        EXPECT_EQ(QString(shown).remove(QChar(0x200B)), c.text);
        for (const QString& piece : pieces(shown)) {
            EXPECT_LE(piece.size(), 40) << piece.toStdString();
            EXPECT_FALSE(piece.back().isHighSurrogate());
        }
        if (c.text.contains(folder))
            EXPECT_TRUE(shown.contains(QStringLiteral("/\u200Bжурналы/\u200B")));
    }
}

TEST(ModalSeam, AMessageBoxWrapsALongPathInsteadOfCuttingItOff)
{
    // The real box of the seam, looked at while it is shown and then closed.
    ASSERT_FALSE(hasModalHandler());
    const QString text = QStringLiteral("Не удалось сохранить проект в файл\n/home/operator/") + QString(300, QLatin1Char('b'))
        + QLatin1Char('/') + QString(200, QLatin1Char('c')) + QStringLiteral(".kiv\nНет прав доступа");
    int boxWidth = -1, screenWidth = 0, labelWidth = 0, widestLine = 0;
    QString shown;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                labelWidth = label->width();
                widestLine = label->minimumSizeHint().width();
                shown = label->text();
            }
            boxWidth = box->width();
            screenWidth = box->screen()->availableGeometry().width();
            box->done(0);
        }
    });
    EXPECT_EQ(MessageBox(text, QStringLiteral("Предупреждение"), MB_TASKMODAL | MB_ICONSTOP), IDOK);
    ASSERT_GT(boxWidth, 0) << "the box was not shown";
    EXPECT_LE(boxWidth, screenWidth);
    // The label holds its widest line in full, and all of the text.
    EXPECT_LE(widestLine, labelWidth);
    EXPECT_EQ(shown.remove(QChar(0x200B)), text);
}

// The box the program shows for each flag word it uses: the button Enter answers is the
// one the default-button bits name, the first where they name none (or one the box lacks);
// Esc answers as it always did.
TEST(ModalSeam, EnterAnswersTheDefaultButtonOfTheFlagWord)
{
    const struct
    {
        int flags;
        QStringList buttons;
        int enter;
        int escape;
    } cases[] = {
        {0x2030, {"OK"}, IDOK, IDOK},
        {0x2010, {"OK"}, IDOK, IDOK},
        {0x2020, {"OK"}, IDOK, IDOK},
        {0x2031, {"OK", "Отмена"}, IDOK, IDCANCEL},
        {0x2131, {"OK", "Отмена"}, IDCANCEL, IDCANCEL},
        {0x2033, {"Да", "Нет", "Отмена"}, IDYES, IDCANCEL},
        {0x2133, {"Да", "Нет", "Отмена"}, IDNO, IDCANCEL},
        {0x2233, {"Да", "Нет", "Отмена"}, IDCANCEL, IDCANCEL},
        {0x2024, {"Да", "Нет"}, IDYES, IDNO},
        {0x2034, {"Да", "Нет"}, IDYES, IDNO},
        {0x2124, {"Да", "Нет"}, IDNO, IDNO},
        {0x2134, {"Да", "Нет"}, IDNO, IDNO},
        {0x2224, {"Да", "Нет"}, IDYES, IDNO},  // no third button: the first
        {0x2130, {"OK"}, IDOK, IDOK},
        {0x2021, {"OK", "Отмена"}, IDOK, IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::number(c.flags, 16).toStdString());
        ModalRequest request;
        request.kind = ModalKind::MessageBox;
        request.text = QStringLiteral("Заменить его?");
        request.caption = QStringLiteral("Предупреждение");
        request.flags = c.flags;
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            const std::unique_ptr<QMessageBox> box = makeMessageBox(request);
            QStringList shown;
            for (QAbstractButton* b : box->buttons())
                shown << b->text();
            std::sort(shown.begin(), shown.end());
            QStringList expected = c.buttons;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(shown, expected);
            ASSERT_NE(box->defaultButton(), nullptr);
            box->show();
            QTest::keyClick(box.get(), key);
            EXPECT_FALSE(box->isVisible());
            EXPECT_EQ(messageBoxAnswer(*box, c.flags), key == Qt::Key_Escape ? c.escape : c.enter) << key;
        }
    }
}

// The whole seam, as the program calls it: the box it shows answers Enter with its default.
TEST(ModalSeam, TheShownBoxAnswersEnterWithItsDefault)
{
    ASSERT_FALSE(hasModalHandler());
    for (const auto& [flags, answer] : {std::pair{0x2124, int(IDNO)}, std::pair{0x2024, int(IDYES)}}) {
        QString focused;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible())
                    continue;
                if (auto* f = box->focusWidget())
                    focused = f->property("text").toString();
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        EXPECT_EQ(MessageBox(QStringLiteral("Заменить его?"), QStringLiteral("Предупреждение"), flags), answer);
        // The focus starts on the default button too, so Enter on a focused button agrees.
        EXPECT_EQ(focused, answer == IDNO ? "Нет" : "Да");
    }
}
