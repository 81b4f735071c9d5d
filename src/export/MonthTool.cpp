// The month node count of the project menu: checks a month's delivered "ansi" journal
// files and reports how many were found and how many nodes they hold. It reads files
// only.
#include "export/core/MonthTool.h"
#include "platform/Application.h"
#include "platform/Modal.h"
#include "shell/UnitMain.h"

void TFormMain::NCNTNodeClick(QObject* Sender)
{
    Q_UNUSED(Sender);
    QString root;
    bw::MonthCount count;
    if (bw::SelectDirectory(QStringLiteral("Выберите корневую папку (месяц)"), root))
        count = bw::CountMonthNodes(root);
    else
        root.clear();

    switch (count.outcome) {
    case bw::MonthCount::Mismatch:
        // The message names the file that failed (a fixed word stood there before).
        bw::ShowMessage(QStringLiteral("ERROR: ") + count.failedFile + QStringLiteral("\n\nERROR: Контрольная сумма cs=")
                        + QString::number(count.recount));
        return;
    case bw::MonthCount::NotAnInteger:
        // As the message loop shows a failed conversion; the count ends there.
        bw::TApplication::ShowException(bw::NotAnIntegerMessage(count.badText));
        return;
    case bw::MonthCount::Finished:
        break;
    }

    bw::ShowMessage(root + QStringLiteral("\n\nНайдено файлов (_ansi.xml) = ") + QString::number(count.files)
                    + QStringLiteral("\n\nКоличество узлов = ") + QString::number(count.nodes));
    if (!count.missing.isEmpty())
        bw::ShowMessage(QStringLiteral("Файл не найден:\n\n") + count.missing);
}
