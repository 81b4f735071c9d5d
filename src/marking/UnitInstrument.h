// The marking panel: six panels of field buttons; the main window hosts one at a time.
#pragma once

#include "marking/core/FieldCatalogue.h"
#include "platform/Forms.h"

#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QMenu>

class TFormInstrument : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormInstrument(QWidget* owner);

    QWidget* pInstrumentJournal;
    QWidget* pInstrumentJournalTitle;
    QWidget* pInstrumentBook;
    QWidget* pInstrumentBookTitle;
    QWidget* pInstrumentArticle;
    QWidget* pInstrumentAuthor;

    // Buttons the shell switches by name.
    bw::TSpeedButton* sbArtType;
    bw::TSpeedButton* sbArtText;
    bw::TSpeedButton* sbFiles;
    bw::TSpeedButton* sbBookArticleFiles;
    bw::TSpeedButton* sbLinkList;
    bw::TSpeedButton* sbAuthorUnion;
    QLabel* Image6;
    QComboBox* cbAuthor;
    QLabel* stFIOAuthor;

    // Any button of the catalogue by its component name (null when unknown).
    bw::TSpeedButton* Button(const QString& name) const { return m_buttons.value(name); }
    QMenu* Popup(const QString& name) const { return m_popups.value(name); }
    QWidget* PanelOf(bw::catalogue::Panel panel) const;

private:
    QWidget* makePanel(bw::catalogue::Panel panel);
    QHash<QString, bw::TSpeedButton*> m_buttons;
    QHash<QString, QMenu*> m_popups;
};

extern TFormInstrument* FormInstrument;
