// Group marking: one field set in every article of the document at once — the article's
// pages (numbered through, or read from the name of its attached file) and its type.
#pragma once

#include "platform/Forms.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

class TFormGroupSectoring : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormGroupSectoring(QWidget* owner);

    // A radio group: a frame with a caption and its items; ItemIndex -1 when none is chosen.
    QGroupBox* RadioGroup1;
    QRadioButton* RadioItem0;
    QRadioButton* RadioItem1;
    QWidget* Panel2;
    QCheckBox* CheckBox2;
    QComboBox* ComboBox1;
    QCheckBox* CheckBox3;
    QPushButton* bbOk;
    QPushButton* bbCancel;

    int ItemIndex() const;
    void SetItemIndex(int index);

    void FormShow() override;
    void CheckBox2Click();
    void bbOkClick();
    void bbCancelClick();

    // The pages an article's file name gives: up to two runs of digits joined by "-",
    // leading zeros kept ("art_007-015.pdf" gives "007-015"); empty without digits.
    static QString PagesFromFileName(const QString& fileName);
    // The article-type field a text of the type list makes ("RAR - Научная статья" gives
    // "Тип статьи  [RAR] - Научная статья"); empty when the text names no type code.
    static QString ArticleTypeCaption(const QString& typeText);

protected:
    void EscapePressed() override { bbCancelClick(); }

private:
    // The pages field of the active article gets pages as its (first) value.
    void PutPages(const QString& pages);
    // The name of the active article's attached file, "" when it has none.
    QString AttachedFileName();
    void PutArticleType(const QString& caption, bool replace);

    QButtonGroup* m_items;
};

extern TFormGroupSectoring* FormGroupSectoring;
