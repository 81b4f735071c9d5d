// The reference dialog and the storage of references: one reference of an article's list
// of literature becomes one value of its "Ссылки" field, either as a block of formatted
// text or, parsed, with one child node per part (author, title, source ... URL).
#pragma once

#include "platform/Forms.h"
#include "platform/TRichEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

class TTreeNode;

class TFormLink : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormLink(QWidget* owner);

    QWidget* Panel1;
    bw::TRichEdit* RE_Link;
    bw::TRichEdit* RE_Authors;
    QPlainTextEdit* M_Title;
    QLineEdit* E_Source;
    QLineEdit* E_Publ;
    QLineEdit* E_Year;
    QLineEdit* E_Volume;
    QLineEdit* E_Number;
    QLineEdit* E_Pages;
    QLineEdit* E_URL;
    QPlainTextEdit* M_Work;
    QLabel* Label1;   // "Исходный текст ссылки"
    QLabel* Label2;   // "Список авторов"
    QLabel* Label3;   // "Название"
    QLabel* Label4;   // "Источник"
    QLabel* Label5;   // "Место изд-я и изд-во"
    QLabel* Label6;   // "Год"
    QLabel* Label7;   // "Том "
    QLabel* Label8;   // "Номер"
    QLabel* Label9;   // "Страницы"
    QLabel* Label10;  // "Адрес статьи в Интернет"
    QLabel* Label11;  // "Неразобранный текст"
    QPushButton* bbNewParserLink;
    QPushButton* bbSaveLinkParser;
    QPushButton* bbSaveLinkBlok;
    QPushButton* bbCancel;

    // The reference node the current store operation made; the part nodes go under it.
    // Null outside a store operation (the openers clear it, the save buttons reset it).
    TTreeNode* EditNode = nullptr;

    // A new reference from the clipboard, made one line and parsed into the part fields.
    void FormShow() override;
    // Parses the reference again after the user edited it.
    void bbNewParserLinkClick(QObject* Sender);
    // Stores the reference with its parts and closes.
    void bbSaveLinkParserClick(QObject* Sender);
    // Stores the reference in RE_Link as one block and closes (also on the hidden form).
    void bbSaveLinkBlokClick(QObject* Sender);
    void bbCancelClick(QObject* Sender);

    // Empties the part fields and the unparsed text.
    void ClearFields();
    // Makes the reference in RE_Link one line, its former lines joined by blanks.
    void JoinLinkLines();
    // Text of a reference or part node: at most 21 characters and "...", on one line.
    static QString NodeCaption(const QString& text);
    // The reference node under "Ссылки" of the current tree, with RE_Link's RTF.
    void SaveLinkNode();
    // One part node per part text under EditNode.
    void SaveLinkElements();
    // A part node (code 1 author .. 9 URL) under EditNode; null for an empty text.
    TTreeNode* AddElementNode(const QString& text, int code);

protected:
    void FormClose(bw::CloseAction& action) override;
    void EscapePressed() override { bbCancelClick(this); }
};

extern TFormLink* FormLink;

// The reference parser's driver and its normalisation of RE_Link (the first line is
// edited in place, keeping the formatting of the untouched characters).
void ParseLink();
QString NormalizeLinkText();
