// The main window's source pages: opening and closing documents, the URL browser, zoom.
#include "shell/UnitMain.h"

void TFormMain::connectSourceCommands()
{
    for (QAction* a : {NSourceOpen, tbOpenSource, NRTF, tbRTF})
        connect(a, &QAction::triggered, this, [this, a] { NSourceOpenClick(a); });
    NotAvailableYet({NURL, tbOpenURL, N7, NSourceCloseAll, NMainSaveXML,
                     NSourceClose, NSaveXML, NMoveToProject, tbBack, tbForward, tbStop, tbRefresh, tbHome});
    NotAvailableYet(ZoomItems);
    connect(sbGo, &QToolButton::clicked, this, [this] { NotAvailableYet(sbGo->text()); });
}

void TFormMain::NSourceOpenClick(QObject* Sender)
{
    NotAvailableYet(bw::Caption(Sender));
}

QStringList TFormMain::SourceDocumentPaths() const
{
    QStringList paths;
    for (int i = 1; i < PageControlSource->count(); ++i) {
        const QString hint = PageControlSource->widget(i)->property("Hint").toString();
        if (!hint.isEmpty())
            paths << hint;
    }
    return paths;
}
