// The application object: Qt's own dialogs in Russian.
#include "platform/Application.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(Application, QtsStandardDialogsSpeakRussian)
{
    // The cast assumes the test runner created a `bw::TApplication`, whose `Translations()` is
    // expected to list `qtbase_ru`.
    auto* app = static_cast<bw::TApplication*>(QCoreApplication::instance());
    EXPECT_TRUE(app->Translations().contains(QStringLiteral("qtbase_ru")));

    // Button texts are compared with their '&' mnemonic markers removed, so only the visible
    // wording is checked.
    QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Open)->text().remove(QLatin1Char('&')), "Открыть");
    EXPECT_EQ(buttons.button(QDialogButtonBox::Save)->text().remove(QLatin1Char('&')), "Сохранить");
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), "Отмена");

    // Qt's own file dialog (no desktop portal or native dialog stands in for it here).
    QFileDialog dialog(nullptr, QStringLiteral("Открыть источник"));
    // Without this option the platform could supply its own dialog, and `findChildren` would find
    // no Qt labels or button box to inspect.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text().remove(QLatin1Char('&'));
    EXPECT_TRUE(labels.contains(QStringLiteral("Имя файла:"))) << labels.join(" | ").toStdString();
    const auto* box = dialog.findChild<QDialogButtonBox*>();
    // `ASSERT` stops the test here, because the loop below would dereference a null box.
    ASSERT_NE(box, nullptr);
    QStringList texts;
    for (const QAbstractButton* b : box->buttons())
        texts << b->text().remove(QLatin1Char('&'));
    EXPECT_TRUE(texts.contains(QStringLiteral("Открыть"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Отмена"))) << texts.join(" | ").toStdString();
}
