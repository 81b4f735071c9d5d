/*
 * Builds the marking panels and their popup menus from the field catalogue. makePanel creates one
 * speed button for each catalogue button of a panel, at the catalogue's position, and registers it
 * by name in m_buttons; the popups go into m_popups the same way. The named members are then
 * fetched from m_buttons, which is why they are assigned only after every panel exists. The field
 * handlers are connected last, once every widget is in place.
 */
#include "marking/UnitInstrument.h"

#include "platform/Icons.h"

TFormInstrument* FormInstrument = nullptr;

namespace {
constexpr int kPanelWidth = 126;
constexpr int kButtonHeight = 30;
}  // namespace

TFormInstrument::TFormInstrument(QWidget* owner)
    : bw::TForm(owner)
{
    setObjectName(QStringLiteral("FormInstrument"));
    using bw::catalogue::Panel;
    pInstrumentJournal = makePanel(Panel::Journal);
    pInstrumentJournalTitle = makePanel(Panel::JournalTitle);
    pInstrumentBook = makePanel(Panel::Book);
    pInstrumentBookTitle = makePanel(Panel::BookTitle);
    pInstrumentArticle = makePanel(Panel::Article);
    pInstrumentAuthor = makePanel(Panel::Author);

    // Each popup item whose caption is "-" becomes a separator; every other item becomes an
    // action.
    for (const bw::catalogue::Popup& p : bw::catalogue::Popups()) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QString::fromLatin1(p.name));
        for (const bw::catalogue::PopupItem& item : p.items) {
            const QString caption = QString::fromUtf8(item.caption);
            if (caption == QLatin1String("-")) {
                menu->addSeparator();
                continue;
            }
            QAction* a = menu->addAction(caption);
            // An item with an empty name gets no objectName, so it can't be found by name.
            if (*item.name)
                a->setObjectName(QString::fromLatin1(item.name));
        }
        // Keyed by the menu's name; a later popup with the same name replaces the earlier one in
        // the lookup.
        m_popups.insert(menu->objectName(), menu);
    }

    // Button() returns null for a name no panel created, so these lookups depend on the makePanel
    // calls above.
    sbArtType = Button(QStringLiteral("sbArtType"));
    sbArtText = Button(QStringLiteral("sbArtText"));
    sbFiles = Button(QStringLiteral("sbFiles"));
    sbBookArticleFiles = Button(QStringLiteral("sbBookArticleFiles"));
    sbLinkList = Button(QStringLiteral("sbLinkList"));
    sbAuthorUnion = Button(QStringLiteral("sbAuthorUnion"));

    // The article-type mark beside its button.
    Image6 = new QLabel(pInstrumentArticle);
    Image6->setObjectName(QStringLiteral("Image6"));
    Image6->setPixmap(bw::GlyphIcon(QStringLiteral("!"), QColor(0xF9, 0xA8, 0x25)).pixmap(12, 12));
    // A 12 by 12 mark at x 112, that is 14 pixels in from the panel's right edge.
    Image6->setGeometry(kPanelWidth - 14, 70 + 2, 12, 12);

    cbAuthor = new QComboBox(pInstrumentAuthor);
    cbAuthor->setObjectName(QStringLiteral("cbAuthor"));
    cbAuthor->setGeometry(4, 4, kPanelWidth - 8, 24);
    // Clicking the list does not take keyboard focus away from the widget that holds it.
    cbAuthor->setFocusPolicy(Qt::NoFocus);
    stFIOAuthor = new QLabel(pInstrumentAuthor);
    stFIOAuthor->setObjectName(QStringLiteral("stFIOAuthor"));
    stFIOAuthor->setGeometry(4, 34, kPanelWidth - 8, 30);
    stFIOAuthor->setWordWrap(true);

    // Comes last, since the handlers are connected to the buttons, menus and list built above.
    ConnectFieldHandlers();
}

QWidget* TFormInstrument::makePanel(bw::catalogue::Panel panel)
{
    auto* p = new QWidget(this);
    p->setObjectName(QString::fromLatin1(bw::catalogue::PanelName(panel)));
    // Lowest button edge seen so far; it sets the panel's height.
    int bottom = 0;
    for (const bw::catalogue::Button& b : bw::catalogue::Buttons()) {
        if (b.panel != panel)
            continue;
        auto* sb = new bw::TSpeedButton(p);
        sb->setObjectName(QString::fromLatin1(b.name));
        sb->setText(bw::catalogue::CaptionOf(b));
        sb->setToolTip(sb->text());
        sb->setTop(b.top);
        bw::SetTag(sb, b.tag);
        QFont f = sb->font();
        f.setBold(b.style & bw::catalogue::Bold);
        f.setUnderline(b.style & bw::catalogue::Underline);
        sb->setFont(f);
        // A zero width stretches the button to 4 pixels short of the panel's right edge: a button
        // at left 4 gets 126 - 4 - 4 = 118.
        const int width = b.width ? b.width : kPanelWidth - b.left - 4;
        sb->setGeometry(b.left, b.top, width, kButtonHeight);
        sb->setAutoRaise(false);
        sb->setVisible(b.visible);
        // Keyed by name across all six panels; a repeated name keeps only the last button in the
        // lookup.
        m_buttons.insert(sb->objectName(), sb);
        bottom = std::max(bottom, b.top + kButtonHeight);
    }
    // With the lowest button at top 70 the panel is 70 + 30 + 4 = 104 high; a panel without
    // buttons is 4 high.
    p->setMinimumSize(kPanelWidth, bottom + 4);
    p->resize(kPanelWidth, bottom + 4);
    p->hide();
    return p;
}

QWidget* TFormInstrument::PanelOf(bw::catalogue::Panel panel) const
{
    using bw::catalogue::Panel;
    switch (panel) {
    case Panel::Journal: return pInstrumentJournal;
    case Panel::JournalTitle: return pInstrumentJournalTitle;
    case Panel::Book: return pInstrumentBook;
    case Panel::BookTitle: return pInstrumentBookTitle;
    case Panel::Article: return pInstrumentArticle;
    case Panel::Author: return pInstrumentAuthor;
    }
    // Reached only for a value outside the six enumerators.
    return nullptr;
}
