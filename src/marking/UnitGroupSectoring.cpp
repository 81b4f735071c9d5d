/*
 * Dialog that marks every article at once: on OK it makes each page of the tree window active in
 * turn, from page 1 on, and puts into that page's tree the pages field and, when asked, the
 * article-type field. FormInstrument's tree operations work on the active page's tree, so
 * SetActivePage has to come before each put. Once all pages are done, the page that was active
 * before is restored and the view refreshed. FormShow clears every choice each time the dialog
 * opens, and CheckBox2 enables the type list and the replace box.
 */
#include "marking/UnitGroupSectoring.h"

#include "marking/UnitEdit.h"
#include "marking/UnitInstrument.h"
#include "marking/core/FieldCatalogue.h"
#include "platform/Modal.h"
#include "platform/core/RegExpr.h"
#include "platform/core/RtfReader.h"
#include "shell/TreeNodes.h"
#include "shell/UnitTree.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

TFormGroupSectoring* FormGroupSectoring = nullptr;

namespace cat = bw::catalogue;

TFormGroupSectoring::TFormGroupSectoring(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormGroupSectoring"));
    setWindowTitle(QStringLiteral("Групповая разметка"));

    RadioGroup1 = new QGroupBox(QStringLiteral(" Групповая разметка поля <Страницы> статей  "), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioItem0 = new QRadioButton(
        QStringLiteral("Сквозная инкрементная нумерация (только для реферативных изданий !)"), RadioGroup1);
    RadioItem0->setObjectName(QStringLiteral("RadioItem0"));
    RadioItem1 = new QRadioButton(
        QStringLiteral("Нумерация на основании цифровых данных в имени присоединённых файлов"), RadioGroup1);
    RadioItem1->setObjectName(QStringLiteral("RadioItem1"));
    // The ids 0 and 1 are the values ItemIndex returns and bbOkClick tests: 0 numbers the pages
    // through, 1 reads them from the file name.
    m_items = new QButtonGroup(this);
    m_items->addButton(RadioItem0, 0);
    m_items->addButton(RadioItem1, 1);
    auto* items = new QVBoxLayout(RadioGroup1);
    items->addWidget(RadioItem0);
    items->addWidget(RadioItem1);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    CheckBox2 = new QCheckBox(QStringLiteral("Групповая разметка поля <Тип статьи>"), Panel2);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    ComboBox1 = new QComboBox(Panel2);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Editable, so a "CODE - name" text not in the list can be typed; ArticleTypeCaption parses
    // whatever the text is.
    ComboBox1->setEditable(true);
    ComboBox1->addItems({QStringLiteral("RAR - Научная статья"), QStringLiteral("CNF - Материалы конференций"),
                         QStringLiteral("REV - Обзорная статья")});
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setMinimumWidth(260);
    CheckBox3 = new QCheckBox(QStringLiteral("С заменой существующей разметки"), Panel2);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    auto* type = new QVBoxLayout(Panel2);
    type->addWidget(CheckBox2);
    auto* typeRow = new QHBoxLayout;
    typeRow->addSpacing(20);
    typeRow->addWidget(ComboBox1);
    typeRow->addStretch(1);
    type->addLayout(typeRow);
    auto* replaceRow = new QHBoxLayout;
    replaceRow->addSpacing(20);
    replaceRow->addWidget(CheckBox3);
    replaceRow->addStretch(1);
    type->addLayout(replaceRow);

    bbOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("Разметить"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    // With bbOk the default and bbCancel not auto-default, Enter always presses bbOk.
    bbOk->setDefault(true);
    bbCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Отменить"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));
    bbCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RadioGroup1);
    layout->addWidget(Panel2);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // The dialog's size is fixed to what its contents need.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(CheckBox2, &QCheckBox::toggled, this, &TFormGroupSectoring::CheckBox2Click);
    connect(bbOk, &QPushButton::clicked, this, &TFormGroupSectoring::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &TFormGroupSectoring::bbCancelClick);
}

int TFormGroupSectoring::ItemIndex() const
{
    return m_items->checkedId();
}

void TFormGroupSectoring::SetItemIndex(int index)
{
    // button() is null for -1 or any id not in the group, which falls through to clearing every
    // item.
    if (QAbstractButton* item = m_items->button(index)) {
        item->setChecked(true);
        return;
    }
    // No item chosen: an exclusive group cannot uncheck its last button by itself.
    m_items->setExclusive(false);
    for (QAbstractButton* item : m_items->buttons())
        item->setChecked(false);
    // Exclusivity is turned back on so that later clicks behave as radio items again.
    m_items->setExclusive(true);
}

void TFormGroupSectoring::FormShow()
{
    SetItemIndex(-1);
    CheckBox2->setChecked(false);
    CheckBox3->setChecked(false);
    // Set explicitly: setChecked(false) on an already unchecked CheckBox2 emits no toggled, so
    // CheckBox2Click would not run.
    ComboBox1->setEnabled(false);
    CheckBox3->setEnabled(false);
}

void TFormGroupSectoring::CheckBox2Click()
{
    ComboBox1->setEnabled(CheckBox2->isChecked());
    CheckBox3->setEnabled(CheckBox2->isChecked());
}

QString TFormGroupSectoring::PagesFromFileName(const QString& fileName)
{
    QString name = fileName;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last dot goes, so "a.b.pdf" becomes "a.b"; a name made only of an extension, such
    // as ".pdf", ends up empty.
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return QString();
    // Digits, something else, digits: the page range is in there ("v3_12-19" keeps "3_12-19").
    static const bw::RegExpr range(QStringLiteral("\\d+\\D+\\d+\\D*"));
    // Narrows the name to the first digits-gap-digits stretch; "x12_v2.pdf" keeps "12_v2" and
    // gives "12-2", while "page7.pdf" has no such stretch and gives just "7".
    if (const bw::RegMatch m = range.match(name))
        name = name.mid(m.offset(), m.length());
    static const bw::RegExpr number(QStringLiteral("\\d+"));
    const bw::RegMatch first = number.match(name);
    if (!first)
        return QString();
    QString pages = name.mid(first.offset(), first.length());
    // Any third run is dropped: "1_2_3" is narrowed to "1_2_" and gives "1-2".
    if (const bw::RegMatch second = number.matchNext(first))
        pages += QLatin1Char('-') + name.mid(second.offset(), second.length());
    return pages;
}

QString TFormGroupSectoring::ArticleTypeCaption(const QString& typeText)
{
    // "CODE - name"; a text without "-" is taken as the code alone.
    const qsizetype dash = typeText.indexOf(QLatin1Char('-'));
    // For "RAR - Научная статья" the dash is at 4, so the code is "RAR"; for "CNF" alone the code
    // is "CNF" and the name is empty, which leaves a trailing space after "]".
    const QString code = (dash < 0 ? typeText : typeText.left(dash)).trimmed();
    if (code.isEmpty())
        return QString();
    // mid(dash) keeps the dash, which is where the "- " after the brackets comes from.
    const QString name = dash < 0 ? QString() : typeText.mid(dash).trimmed();
    return cat::CaptionOf("sbArtType") + QStringLiteral("  [") + code + QStringLiteral("] ") + name;
}

void TFormGroupSectoring::PutPages(const QString& pages)
{
    const QString key = cat::CaptionOf("sbArticlePages");
    TTreeNode* field = FormInstrument->FindNode(nullptr, key, false);
    // An existing field loses only its first value before the new one is added; any further values
    // stay.
    if (!field)
        field = FormInstrument->AddNode(nullptr, key, cat::TopOf("sbArticlePages"));
    else if (field->Count() > 0)
        delete field->Item(0);
    FormTree->CurrentTree()->scrollToItem(FormInstrument->AddValueNode(field, pages, false));
}

QString TFormGroupSectoring::AttachedFileName()
{
    // "Файлы" holds one node per file type, and beneath it the file's value.
    const TTreeNode* files = FormInstrument->FindNode(nullptr, cat::CaptionOf("sbFiles"), false);
    // Only the first file-type node and its first value are looked at.
    if (!files || files->Count() == 0 || files->Item(0)->Count() == 0)
        return QString();
    const TTreeNode* value = files->Item(0)->Item(0);
    if (value->Text() == kNoData)
        return QString();
    // The whole name: the node's label stops after 35 characters.
    QTextDocument doc;
    // Falls back to the label when the node carries no payload or its Content cannot be read as
    // RTF.
    if (value->Data() && bw::rtf::readRtf(value->Data()->Content, &doc))
        return doc.toPlainText();
    return value->Text();
}

void TFormGroupSectoring::PutArticleType(const QString& caption, bool replace)
{
    // The partial search finds a type field whatever code it has, so any existing type counts as
    // already marked.
    if (TTreeNode* existing = FormInstrument->FindNode(nullptr, cat::CaptionOf("sbArtType"), true)) {
        if (!replace)
            return;
        delete existing;
    }
    FormInstrument->AddNode(nullptr, caption, cat::TopOf("sbArtType"));
}

void TFormGroupSectoring::bbOkClick()
{
    const int item = ItemIndex();
    // Neither a pages rule nor the type was chosen, so the dialog simply closes as cancelled.
    if (item < 0 && !CheckBox2->isChecked()) {
        setModalResult(bw::mrCancel);
        return;
    }
    const QString typeCaption = CheckBox2->isChecked() ? ArticleTypeCaption(ComboBox1->currentText()) : QString();
    // Remembered so the loop's page switching does not change the page the operator ends up on.
    const int remembered = FormTree->PageControl1->currentIndex();
    // Page 0 is never marked.
    for (int i = 1; i < FormTree->PageControl1->count(); ++i) {
        FormTree->SetActivePage(i);
        if (item == 0) {
            PutPages(QString::number(i));
        } else if (item == 1) {
            // An article with no attached file, or whose name has no digits, keeps its pages field
            // untouched.
            const QString pages = PagesFromFileName(AttachedFileName());
            if (!pages.isEmpty())
                PutPages(pages);
        }
        // An empty caption, from a type text without a code, skips the type on every page.
        if (!typeCaption.isEmpty())
            PutArticleType(typeCaption, CheckBox3->isChecked());
    }
    FormTree->SetActivePage(remembered);
    FormTree->UpdatePageView();
}

void TFormGroupSectoring::bbCancelClick()
{
    setModalResult(bw::mrCancel);
}
