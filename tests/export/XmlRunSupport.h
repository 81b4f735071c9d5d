// Shared by the XML run tests: a journal project built by code, a fixed clock, the work
// file's page made without a browser, and readers for the run's results.
#pragma once

#include "export/UnitControl.h"
#include "export/UnitError.h"
#include "platform/core/CodePages.h"
#include "platform/core/RtfWriter.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageArticle.h"
#include "shell/UnitTree.h"
#include "support/AppFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextDocument>
#include <ostream>

// Readable strings in the failure messages of these tests.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace bw::test {

// A golden file of tests/fixtures/xml, as its bytes.
inline QByteArray Golden(const char* name)
{
    QFile file(QStringLiteral(BW_FIXTURES "/xml/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines of a document from the first line containing from to the next line
// containing to, both included, with their indent.
inline QStringList Lines(const QString& text, const QString& from, const QString& to)
{
    QStringList out;
    bool inside = false;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        if (!inside && line.contains(from))
            inside = true;
        if (inside) {
            out << line;
            if (line.contains(to) && out.size() > 1)
                break;
        }
    }
    return out;
}

// Start of a test run: 14:05:09 on 15 March 2009.
inline QDateTime FixedRunTime()
{
    return QDateTime(QDate(2009, 3, 15), QTime(14, 5, 9));
}

class XmlRunFixture : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        m_startDir = FormMain->StartDir;
        m_platformId = FormMain->PlatformId;
        FormMain->StartDir = tempDir.path();
        FormMain->PlatformId = 2;
        TFormError::Clock = [] { return FixedRunTime(); };
        // The work file's page is made and shown, never loaded into a browser.
        TFormError::MakeXmlPage = [this](QWidget* owner) {
            ++PagesMade;
            return new QWidget(owner);
        };
    }

    void TearDown() override
    {
        QTabWidget* pages = FormMain->PageControlSource;
        while (pages->count() > 1)
            delete pages->widget(1);
        TFormError::Clock = {};
        TFormError::MakeXmlPage = {};
        FormMain->StartDir = m_startDir;
        FormMain->PlatformId = m_platformId;
        FormError->ResetRun();
        FormControl->lvControl->clear();
        AppFixture::TearDown();
    }

    // --- Building the project -------------------------------------------------------------

    static TTreeView* Title() { return FormTree->TV_Title; }
    static TTreeView* ArticleTree(int page) { return FormTree->Article(page)->TV_Article; }

    // A category node.
    static TTreeNode* Field(TTreeView* tree, TTreeNode* parent, const QString& text, int placeIndex)
    {
        return AddNode(tree, parent, text, placeIndex, 0);
    }

    // A value node whose content is the RTF the rich edit stores for html; its label is
    // the plain text unless given.
    static TTreeNode* Value(TTreeView* tree, TTreeNode* field, const QString& html, const QString& label = QString())
    {
        QTextDocument doc;
        doc.setHtml(html);
        TTreeNode* value = AddNode(tree, field, label.isEmpty() ? doc.toPlainText() : label, 1, 1);
        value->Data()->Content = rtf::writeRtf(&doc);
        return value;
    }

    // A category with one value.
    static TTreeNode* FieldValue(TTreeView* tree, TTreeNode* parent, const QString& text, int placeIndex,
                                 const QString& html, const QString& label = QString())
    {
        TTreeNode* field = Field(tree, parent, text, placeIndex);
        Value(tree, field, html, label);
        return field;
    }

    // An "нет данных" value under a new category.
    static TTreeNode* EmptyField(TTreeView* tree, TTreeNode* parent, const QString& text, int placeIndex)
    {
        return FieldValue(tree, parent, text, placeIndex, QStringLiteral("нет данных"));
    }

    // The title record the checks ask for: ISSN, a Russian journal title, volume, issue,
    // date, pages and operator. Fields can be changed or removed afterwards.
    static void CompleteTitle(const QString& pages = QStringLiteral("1-21"))
    {
        TTreeView* t = Title();
        FieldValue(t, nullptr, QStringLiteral("ISSN/Код Velk"), 4, QStringLiteral("12345678"));
        TTreeNode* journal = Field(t, nullptr, QStringLiteral("Журнал [RUS]"), 37);
        FieldValue(t, journal, QStringLiteral("Название"), 4, QStringLiteral("Вестник"));
        FieldValue(t, nullptr, QStringLiteral("Номер тома"), 70, QStringLiteral("12"));
        FieldValue(t, nullptr, QStringLiteral("Номер выпуска"), 103, QStringLiteral("3"));
        FieldValue(t, nullptr, QStringLiteral("Дата издания"), 202, QStringLiteral("2009"));
        FieldValue(t, nullptr, QStringLiteral("Страницы"), 235, pages);
        FieldValue(t, nullptr, QStringLiteral("Исполнитель"), 301, QStringLiteral("НЭБ|Иванова"));
    }

    // An article page holding what the checks ask for: pages, type, a Russian title, a
    // text and the files category with a PDF of the given name.
    static int CompleteArticle(const QString& pages, const QString& pdf = QString())
    {
        const int page = AddArticlePage();
        TTreeView* t = ArticleTree(page);
        FieldValue(t, nullptr, QStringLiteral("Страницы"), 37, pages);
        Field(t, nullptr, QStringLiteral("Тип статьи  [RAR] - Научная статья"), 70);
        FieldValue(t, nullptr, QStringLiteral("Заглавие [RUS]"), 169, QStringLiteral("Статья ") + pages);
        FieldValue(t, nullptr, QStringLiteral("Текст [RUS]"), 235, QStringLiteral("Полный текст"));
        TTreeNode* files = Field(t, nullptr, QStringLiteral("Файлы"), 400);
        FieldValue(t, files, QStringLiteral("PDF"), 400,
                   pdf.isEmpty() ? QStringLiteral("article%1.pdf").arg(page) : pdf);
        return page;
    }

    // --- Running ------------------------------------------------------------------------------

    // Runs the journal writer in a mode. Modal requests go to the script or handler in
    // place; without one, any modal request fails the test instead of blocking it.
    static void Run(int mode)
    {
        const bool answered = hasModalHandler();
        if (!answered)
            setModalHandler([](ModalRequest& r) {
                ADD_FAILURE() << "unexpected modal request: " << r.text.toStdString();
                return r.kind == ModalKind::Form ? int(mrCancel) : int(IDCANCEL);
            });
        FormError->Mode = mode;
        FormError->WriteJournalXml();
        if (!answered)
            setModalHandler({});
    }

    static QString WorkFileName(int mode)
    {
        switch (mode) {
        case rmTest: return QStringLiteral("journal_test.xml");
        case rmUnicode: return QStringLiteral("journal_unicode.xml");
        default: return QStringLiteral("journal_ansi.xml");
        }
    }

    QString WorkFilePath(int mode) const { return QDir(tempDir.path()).filePath(WorkFileName(mode)); }

    QByteArray WorkFile(int mode) const
    {
        QFile file(WorkFilePath(mode));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The work file as text, whatever its encoding.
    QString WorkText(int mode) const
    {
        const QByteArray bytes = WorkFile(mode);
        switch (mode) {
        case rmUnicode:
            return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
        case rmAnsi: return cp::fromCp1251(bytes);
        default: return QString::fromUtf8(bytes);
        }
    }

    // xmllint's verdict on a file: empty when it is well-formed.
    static QString XmlLintErrors(const QString& path)
    {
        QProcess lint;
        lint.setProcessChannelMode(QProcess::MergedChannels);
        lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
        if (!lint.waitForFinished(30000))
            return QStringLiteral("xmllint did not finish");
        if (lint.exitStatus() != QProcess::NormalExit || lint.exitCode() != 0)
            return QStringLiteral("exit %1: ").arg(lint.exitCode()) + QString::fromUtf8(lint.readAll());
        return QString();
    }

    // The rows of the error list, each "kind | place | message".
    static QStringList Rows()
    {
        QStringList rows;
        for (int i = 0; i < FormError->lvError->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = FormError->lvError->topLevelItem(i);
            rows << row->text(0) + QStringLiteral(" | ") + row->text(1) + QStringLiteral(" | ") + row->text(2);
        }
        return rows;
    }

    // The rows of the confirmation list, each "caption = value".
    static QStringList ControlRows()
    {
        QStringList rows;
        for (int i = 0; i < FormControl->lvControl->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = FormControl->lvControl->topLevelItem(i);
            rows << row->text(0) + QStringLiteral(" = ") + row->text(1);
        }
        return rows;
    }

    // Tabs of the source page control whose caption ends with ".xml".
    static QStringList XmlTabs()
    {
        QStringList tabs;
        for (int i = 0; i < FormMain->PageControlSource->count(); ++i)
            if (FormMain->PageControlSource->tabText(i).endsWith(QLatin1String(".xml")))
                tabs << FormMain->PageControlSource->tabText(i);
        return tabs;
    }

    int PagesMade = 0;

private:
    QString m_startDir;
    int m_platformId = 2;
};

// Shorthands for expected rows.
inline QString Error(const QString& place, const QString& message)
{
    return QStringLiteral("Ошибка | ") + place + QStringLiteral(" | ") + message;
}
inline QString Warning(const QString& place, const QString& message)
{
    return QStringLiteral("Предупреждение | ") + place + QStringLiteral(" | ") + message;
}

}  // namespace bw::test
