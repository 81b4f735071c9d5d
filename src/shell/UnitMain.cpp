/*
 * Builds and runs the main window. Construction goes menus, tool bars, body, command wiring and
 * then FormCreate, because later steps use widgets made earlier: the first tool bar row carries
 * the menus, and FormCreate sizes the docks and the status bar. The menu bar itself is hidden; its
 * menus open from buttons on the first tool bar row. The centre holds the source pages in a nested
 * main window whose bottom dock is the error list, beside a right column of navigation, language
 * and marking tools, with the tree dock on the left. Show, activation, state and resize events
 * keep the window inside the available screen area. Closing goes through FormClose, which may save
 * and keeps the window open while the project is still modified.
 */
#include "shell/UnitMain.h"

#include "export/UnitError.h"
#include "marking/UnitEdit.h"
#include "marking/UnitInstrument.h"
#include "platform/Forms.h"
#include "platform/Icons.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "shell/UnitTree.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Global main window pointer; it starts as null.
TFormMain* FormMain = nullptr;

namespace {

// Keeps a dock site on the screen when it floats. Qt floats a site at the size it had
// docked (for the tree window the height of the main window) and, while the operator drags
// it out, lets it follow the pointer: the size is fitted as it comes out, the place once
// the button is let go.
class FloatingOnScreen : public QObject
{
public:
    // Parented to the site, so the filter goes away with it. Floating fits the size at once and
    // marks that a drag may be in progress; the final place is fitted after the release.
    explicit FloatingOnScreen(QDockWidget* site)
        : QObject(site)
        , m_site(site)
    {
        site->installEventFilter(this);
        connect(site, &QDockWidget::topLevelChanged, this, [this](bool floating) {
            m_dragMayEnd = floating;
            if (floating)
                TFormMain::KeepOnScreen(m_site);
        });
    }

protected:
    // Returns false, so the site still sees the release and finishes its own drag. The fit is
    // queued with zero delay so that it runs after that drag handling has set the final position.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The site finishes its drag when it sees the release; the place is final after that.
        if (watched == m_site && m_dragMayEnd && event->type() == QEvent::MouseButtonRelease) {
            m_dragMayEnd = false;
            // The site is the context object of the queued call, so the call is dropped if the
            // site is destroyed first; the floating test skips sites that docked again meanwhile.
            QTimer::singleShot(0, m_site, [site = m_site] {
                if (site->isFloating())
                    TFormMain::KeepOnScreen(site);
            });
        }
        return false;
    }

private:
    QDockWidget* m_site;
    bool m_dragMayEnd = false;
};

}  // namespace

void NotAvailableYet(const QString& command)
{
    // Every '&' mnemonic marker is removed before the name is quoted, so "&Открыть" appears as
    // "Открыть".
    QString name = command;
    name.remove(QLatin1Char('&'));
    bw::ShowMessage(QStringLiteral("Команда «%1» в этой версии программы недоступна.").arg(name));
}

TFormMain::TFormMain(QWidget* owner)
    : QMainWindow(owner)
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Brindlewick 3"));
    // The same 1002 by 750 size is used again by PlaceOnScreen at the first show.
    resize(1002, 750);
    createMenus();
    createToolBars();
    createBody();
    connectCommands();
    FormCreate();
}

TFormMain::~TFormMain() = default;

// --- Construction ------------------------------------------------------------------------

QAction* TFormMain::addItem(QMenu* menu, const char* name, const QString& caption)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

QAction* TFormMain::addTool(const char* name, const QString& hint, const QString& glyph, QColor tile)
{
    QAction* a = ToolBar2->addAction(bw::GlyphIcon(glyph, tile), hint);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(hint);
    return a;
}

// The fixed 28 by 24 size lets four buttons share one grid row of the 134-pixel right column: 4 ×
// 28 plus 3 pixels of spacing and 4 of margin come to 119.
bw::TSpeedButton* TFormMain::addNavButton(QWidget* parent, const char* name, const QString& hint, const QString& glyph)
{
    auto* b = new bw::TSpeedButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(glyph);
    b->setToolTip(hint);
    b->setFixedSize(28, 24);
    return b;
}

void TFormMain::createMenus()
{
    // The menu bar is built but hidden and never installed as the window's menu bar;
    // setMenuBar(nullptr) leaves the window without one, and the menus open from the ToolBar1
    // buttons.
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->hide();
    setMenuBar(nullptr);
    // Gives both the menu and the action that opens it the same object name.
    auto topMenu = [this](const char* name, const QString& caption) {
        QMenu* m = MainMenu1->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };
    NProject = topMenu("NProject", QStringLiteral("Проект"));
    NNewProject_Journal = addItem(NProject, "NNewProject_Journal", QStringLiteral("Новый проект - Журнал"));
    NNewProject_Book = addItem(NProject, "NNewProject_Book", QStringLiteral("Новый проект - Книга"));
    NOpenProject = addItem(NProject, "NOpenProject", QStringLiteral("Открыть проект"));
    NSaveProject = addItem(NProject, "NSaveProject", QStringLiteral("Сохранить проект"));
    NSaveProjectAs = addItem(NProject, "NSaveProjectAs", QStringLiteral("Сохранить проект как ..."));
    NProject->addSeparator();
    NAutoSaveProject = addItem(NProject, "NAutoSaveProject", QStringLiteral("Автосохранение проекта"));
    // The checked state of this item is what FormClose reads to decide whether to save without
    // asking.
    NAutoSaveProject->setCheckable(true);
    NCNTNode = addItem(NProject, "NCNTNode", QStringLiteral("Подсчет узлов (месяц)"));
    NProject->addSeparator();
    N_exit = addItem(NProject, "N_exit", QStringLiteral("Выход"));

    NSource = topMenu("NSource", QStringLiteral("Источник"));
    NSourceOpen = addItem(NSource, "NSourceOpen", QStringLiteral("Открыть источник"));
    NURL = addItem(NSource, "NURL", QStringLiteral("Открыть URL"));
    NRTF = addItem(NSource, "NRTF", QStringLiteral("Открыть RTF"));
    NSource->addSeparator();
    N7 = addItem(NSource, "N7", QStringLiteral("Закрыть  источник"));
    NSourceCloseAll = addItem(NSource, "NSourceCloseAll", QStringLiteral("Закрыть  все источники"));

    NArticle = topMenu("NArticle", QStringLiteral("Статья"));
    NArticleNew = addItem(NArticle, "NArticleNew", QStringLiteral("Новая статья"));
    NReMove = addItem(NArticle, "NReMove", QStringLiteral("Переместить статью"));
    NArticleDelete = addItem(NArticle, "NArticleDelete", QStringLiteral("Удалить статью"));
    NAllDelete = addItem(NArticle, "NAllDelete", QStringLiteral("Удалить все статьи"));
    NArticle->addSeparator();
    NPreViewArticleHTML = addItem(NArticle, "NPreViewArticleHTML", QStringLiteral("Просмотр статьи"));

    NVolume = topMenu("NVolume", QStringLiteral("Том"));
    NIssueNew = addItem(NVolume, "NIssueNew", QStringLiteral("Новый выпуск"));
    NIssueNew->setVisible(false);
    NGroupSectoring = addItem(NVolume, "NGroupSectoring", QStringLiteral("Групповая разметка"));
    NPreViewContent = addItem(NVolume, "NPreViewContent", QStringLiteral("Просмотр оглавления"));

    NXML = topMenu("NXML", QStringLiteral("XML"));
    NFindError = addItem(NXML, "NFindError", QStringLiteral("Поиск ошибок"));
    NRunXML_UNICODE = addItem(NXML, "NRunXML_UNICODE", QStringLiteral("Генерация XML (unicode)"));
    NRunXML_ANSI = addItem(NXML, "NRunXML_ANSI", QStringLiteral("Генерация XML (ansi)"));
    NXML->addSeparator();
    NMainSaveXML = addItem(NXML, "NMainSaveXML", QStringLiteral("Сохранить XML"));

    NView = topMenu("NView", QStringLiteral("Окна"));
    NViewTree = addItem(NView, "NViewTree", QStringLiteral("Дерево элементов"));
    NViewError = addItem(NView, "NViewError", QStringLiteral("Диагностика ошибок"));

    NHelp = topMenu("NHelp", QStringLiteral("Помощь"));
    N14 = addItem(NHelp, "N14", QStringLiteral("Вызов справки"));
    NAbout = addItem(NHelp, "NAbout", QStringLiteral("О программе"));

    PM_Language = new QMenu(this);
    PM_Language->setObjectName(QStringLiteral("PM_Language"));
    // Each row pairs an object name with the caption shown, in the form "code - language".
    const char* languages[][2] = {
        {"N_RUS", "RUS - русский"}, {"N_ENG", "ENG - английский"}, {"N_BEL", "BEL - белорусский"},
        {"N_UKR", "UKR - украинский"}, {"N_FRE", "FRE- французский"}, {"N_GER", "GER - немецкий"},
        {"N_GEO", "GEO - грузинский"}, {"N_TAT", "TAT - татарский"}, {"N_ESP", "ESP - испанский"},
        {"N_ITA", "ITA - итальянский"}, {"N_LAT", "LAT - латинский"},
    };
    for (const auto& l : languages)
        addItem(PM_Language, l[0], QString::fromUtf8(l[1]));

    pmSource = new QMenu(this);
    pmSource->setObjectName(QStringLiteral("pmSource"));
    NScale = pmSource->addMenu(QStringLiteral("Маштаб"));
    NScale->setObjectName(QStringLiteral("NScale"));
    NScale->menuAction()->setObjectName(QStringLiteral("NScale"));
    auto* zoomGroup = new QActionGroup(this);
    // Each percentage is stored as the action's tag. Only 50% and above are checkable and mutually
    // exclusive through zoomGroup, with 100% checked at start; 40% down to 10% are plain actions.
    // ZoomItems holds all twelve.
    for (int percent : {120, 110, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10}) {
        QAction* a = NScale->addAction(QStringLiteral("%1%").arg(percent));
        a->setObjectName(QStringLiteral("N%1pr").arg(percent));
        bw::SetTag(a, percent);
        if (percent >= 50) {
            a->setCheckable(true);
            a->setActionGroup(zoomGroup);
            a->setChecked(percent == 100);
        }
        ZoomItems << a;
    }
    NSourceClose = addItem(pmSource, "NSourceClose", QStringLiteral("Закрыть"));
    NSaveXML = addItem(pmSource, "NSaveXML", QStringLiteral("Сохранить XML"));
    NMoveToProject = addItem(pmSource, "NMoveToProject", QStringLiteral("Переместить в папку проекта"));
}

void TFormMain::createToolBars()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // One button per top menu, in menu order. InstantPopup opens the menu on a plain click, and
    // the style sheet removes the drop-down arrow so the row reads like a menu bar.
    for (QMenu* m : {NProject, NSource, NArticle, NVolume, NXML, NView, NHelp}) {
        auto* b = new QToolButton(ToolBar1);
        b->setObjectName(QStringLiteral("tb1_") + m->objectName());
        b->setText(m->title());
        b->setMenu(m);
        b->setPopupMode(QToolButton::InstantPopup);
        b->setAutoRaise(true);
        b->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
        ToolBar1->addWidget(b);
    }
    addToolBar(Qt::TopToolBarArea, ToolBar1);
    // The break puts the next tool bar on a second row instead of beside ToolBar1.
    addToolBarBreak();

    // Row 2: the icon tool bar and, at its right, the project kind.
    Panel6 = new QWidget(this);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    ToolBar2 = new QToolBar(Panel6);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setIconSize(QSize(24, 24));
    // One tile colour per group, so the project, source, article, XML and window tools are told
    // apart by colour.
    const QColor project(0x37, 0x47, 0x4F), source(0x00, 0x69, 0x7C), article(0x15, 0x65, 0xC0),
        xml(0x6A, 0x1B, 0x9A), view(0x55, 0x8B, 0x2F);
    tbNewProject = addTool("tbNewProject", QStringLiteral("Новый проект"), QStringLiteral("+"), project);
    tbOpenProject = addTool("tbOpenProject", QStringLiteral("Открыть проект"), QStringLiteral("О"), project);
    tbSaveProject = addTool("tbSaveProject", QStringLiteral("Сохранить проект"), QStringLiteral("С"), project);
    ToolBar2->addSeparator();
    tbOpenSource = addTool("tbOpenSource", QStringLiteral("Открыть источник"), QStringLiteral("И"), source);
    tbOpenURL = addTool("tbOpenURL", QStringLiteral("Открыть URL"), QStringLiteral("www"), source);
    tbRTF = addTool("tbRTF", QStringLiteral("Открыть RTF"), QStringLiteral("rtf"), source);
    ToolBar2->addSeparator();
    tbNewArticle = addTool("tbNewArticle", QStringLiteral("Новая статья"), QStringLiteral("А+"), article);
    tbReMove = addTool("tbReMove", QStringLiteral("Переместить статью"), QStringLiteral("⇅"), article);
    tbPreViewHTML = addTool("tbPreViewHTML", QStringLiteral("Просмотр статьи"), QStringLiteral("П"), article);
    tbPreViewIssue = addTool("tbPreViewIssue", QStringLiteral("Просмотр оглавления"), QStringLiteral("≡"), article);
    ToolBar2->addSeparator();
    tbFindError = addTool("tbFindError", QStringLiteral("Поиск ошибок"), QStringLiteral("?"), xml);
    tbRunXML_unicode = addTool("tbRunXML_unicode", QStringLiteral("Генерация XML (unicode)"), QStringLiteral("U"), xml);
    tbRunXML_ansi = addTool("tbRunXML_ansi", QStringLiteral("Генерация XML (ansi)"), QStringLiteral("A"), xml);
    ToolBar2->addSeparator();
    tbViewTree = addTool("tbViewTree", QStringLiteral("Дерево элементов"), QStringLiteral("Д"), view);

    pTypeProject = new QLabel(Panel6);
    pTypeProject->setObjectName(QStringLiteral("pTypeProject"));
    pTypeProject->setAlignment(Qt::AlignCenter);
    pTypeProject->setFrameShape(QFrame::StyledPanel);
    pTypeProject->setMinimumWidth(110);
    QFont f = pTypeProject->font();
    f.setBold(true);
    pTypeProject->setFont(f);
    auto* row = new QHBoxLayout(Panel6);
    row->setContentsMargins(0, 0, 4, 0);
    row->addWidget(ToolBar2, 1);
    row->addWidget(pTypeProject);
    // Panel6 holds ToolBar2 and the project kind label, so the label sits at the right edge; this
    // holder tool bar places that panel in the second row.
    auto* holder = new QToolBar(this);
    holder->setObjectName(QStringLiteral("Row2"));
    holder->setMovable(false);
    holder->setFloatable(false);
    holder->addWidget(Panel6);
    addToolBar(Qt::TopToolBarArea, holder);
}

void TFormMain::createBody()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    setCentralWidget(Panel1);
    auto* bodyLayout = new QVBoxLayout(Panel1);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    PanelSource = new QWidget(Panel1);
    PanelSource->setObjectName(QStringLiteral("PanelSource"));
    bodyLayout->addWidget(PanelSource);

    // Each site is limited to the one area it is created in, may be closed, moved and floated, and
    // gets a FloatingOnScreen filter that keeps it inside the screen when it floats.
    const auto makeSite = [](const char* name, QMainWindow* host, Qt::DockWidgetArea area) {
        auto* site = new QDockWidget(host);
        site->setObjectName(QLatin1String(name));
        site->setAllowedAreas(area);
        site->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                          QDockWidget::DockWidgetFloatable);
        host->addDockWidget(area, site);
        new FloatingOnScreen(site);
        return site;
    };
    PanelTree = makeSite("PanelTree", this, Qt::LeftDockWidgetArea);
    // Docking back (floating becomes false) runs the same drop handling that DockForm uses.
    connect(PanelTree, &QDockWidget::topLevelChanged, this, [this](bool floating) {
        if (!floating)
            PanelTreeDockDrop();
    });

    // Middle: the source pages over the error list; right: navigation, language, marking panel.
    PanelPages = new QMainWindow(PanelSource);
    // The error list docks inside this nested main window, so it can sit only under the source
    // pages and never across the tree dock or the right column.
    PanelPages->setWindowFlags(Qt::Widget);  // a main window is made as a window: here it is a panel
    PanelPages->setObjectName(QStringLiteral("PanelPages"));
    PageControlSource = new QTabWidget(PanelPages);
    PageControlSource->setObjectName(QStringLiteral("PageControlSource"));
    PageControlSource->setContextMenuPolicy(Qt::CustomContextMenu);
    PanelPages->setCentralWidget(PageControlSource);
    PanelError = makeSite("PanelError", PanelPages, Qt::BottomDockWidgetArea);
    connect(PanelError, &QDockWidget::topLevelChanged, this, [this](bool floating) {
        if (!floating)
            PanelErrorDockDrop();
    });
    createBrowserPage();

    Panel2 = new QWidget(PanelSource);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedWidth(134);
    auto* rightLayout = new QVBoxLayout(Panel2);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(2);

    PanelNavigate = new QWidget(Panel2);
    PanelNavigate->setObjectName(QStringLiteral("PanelNavigate"));
    auto* nav = new QGridLayout(PanelNavigate);
    nav->setContentsMargins(2, 2, 2, 2);
    nav->setSpacing(1);
    sbFirstArticle = addNavButton(PanelNavigate, "sbFirstArticle", QStringLiteral("Титульный лист"), QStringLiteral("|◀"));
    sbPrevArticle = addNavButton(PanelNavigate, "sbPrevArticle", QStringLiteral("Предыдущая статья"), QStringLiteral("◀"));
    sbNextArticle = addNavButton(PanelNavigate, "sbNextArticle", QStringLiteral("Следующая статья"), QStringLiteral("▶"));
    sbLastArticle = addNavButton(PanelNavigate, "sbLastArticle", QStringLiteral("Последняя статья"), QStringLiteral("▶|"));
    PanelNumArticle = new QLabel(PanelNavigate);
    PanelNumArticle->setObjectName(QStringLiteral("PanelNumArticle"));
    PanelNumArticle->setAlignment(Qt::AlignCenter);
    PanelNumArticle->setFrameShape(QFrame::StyledPanel);
    QFont big = PanelNumArticle->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 2);
    PanelNumArticle->setFont(big);
    SpeedButton1 = new bw::TSpeedButton(PanelNavigate);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("Новая статья"));
    SpeedButton1->setToolTip(QStringLiteral("Новая статья"));
    SpeedButton1->setAutoRaise(false);
    nav->addWidget(sbFirstArticle, 0, 0);
    nav->addWidget(sbPrevArticle, 0, 1);
    nav->addWidget(sbNextArticle, 0, 2);
    nav->addWidget(sbLastArticle, 0, 3);
    nav->addWidget(PanelNumArticle, 1, 0, 1, 4);
    nav->addWidget(SpeedButton1, 2, 0, 1, 4);
    SpeedButton1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    PanelLang = new QWidget(Panel2);
    PanelLang->setObjectName(QStringLiteral("PanelLang"));
    PanelLang->setFocusPolicy(Qt::ClickFocus);  // marking parks the focus here while it works
    auto* lang = new QHBoxLayout(PanelLang);
    lang->setContentsMargins(2, 0, 2, 0);
    sbLanguage = new bw::TSpeedButton(PanelLang);
    sbLanguage->setObjectName(QStringLiteral("sbLanguage"));
    sbLanguage->setText(QStringLiteral("Язык"));
    sbLanguage->setToolTip(QStringLiteral("Язык"));
    sbLanguage->setAutoRaise(false);
    ST_Language = new QLabel(QStringLiteral("RUS"), PanelLang);
    ST_Language->setObjectName(QStringLiteral("ST_Language"));
    ST_Language->setFont(big);
    lang->addWidget(sbLanguage, 1);
    lang->addWidget(ST_Language);

    PanelInstrument = new QWidget(Panel2);
    PanelInstrument->setObjectName(QStringLiteral("PanelInstrument"));
    auto* instr = new QVBoxLayout(PanelInstrument);
    instr->setContentsMargins(0, 0, 0, 0);
    psInstrument = new QScrollArea(PanelInstrument);
    psInstrument->setObjectName(QStringLiteral("psInstrument"));
    psInstrument->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    psInstrument->setWidgetResizable(false);
    psInstrument->setFrameShape(QFrame::NoFrame);
    instr->addWidget(psInstrument);

    rightLayout->addWidget(PanelNavigate);
    rightLayout->addWidget(PanelLang);
    rightLayout->addWidget(PanelInstrument, 1);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(PanelPages, 1);
    middle->addWidget(Panel2);

    StatusBarMain = new bw::TStatusBar({200, 500}, PanelSource);
    StatusBarMain->setObjectName(QStringLiteral("StatusBarMain"));
    // Created with the window as parent; FormCreate moves it into status bar panel 0.
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setValue(0);

    auto* sourceLayout = new QVBoxLayout(PanelSource);
    sourceLayout->setContentsMargins(0, 0, 0, 0);
    sourceLayout->setSpacing(0);
    sourceLayout->addLayout(middle, 1);
    sourceLayout->addWidget(StatusBarMain);
}

void TFormMain::createBrowserPage()
{
    // The page is built and added here; FormCreate then hides its tab at start.
    tsBrowser = new QWidget;
    tsBrowser->setObjectName(QStringLiteral("tsBrowser"));
    auto* layout = new QVBoxLayout(tsBrowser);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    auto* bar = new QHBoxLayout;
    ToolBarBrowser = new QToolBar(tsBrowser);
    ToolBarBrowser->setObjectName(QStringLiteral("ToolBarBrowser"));
    const QColor nav(0x45, 0x5A, 0x64);
    auto tool = [&](const char* name, const QString& hint, const QString& glyph) {
        QAction* a = ToolBarBrowser->addAction(bw::GlyphIcon(glyph, nav), hint);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    tbBack = tool("tbBack", QStringLiteral("Назад"), QStringLiteral("←"));
    tbForward = tool("tbForward", QStringLiteral("Вперед"), QStringLiteral("→"));
    tbStop = tool("tbStop", QStringLiteral("Остановить"), QStringLiteral("×"));
    tbRefresh = tool("tbRefresh", QStringLiteral("Обновить"), QStringLiteral("↻"));
    tbHome = tool("tbHome", QStringLiteral("Домой"), QStringLiteral("⌂"));
    // Back and forward start disabled, as there is no history yet.
    tbBack->setEnabled(false);
    tbForward->setEnabled(false);
    cmbUrl = new QComboBox(tsBrowser);
    cmbUrl->setObjectName(QStringLiteral("cmbUrl"));
    cmbUrl->setEditable(true);
    // NoInsert means typed addresses are not added to the list by the combo box itself.
    cmbUrl->setInsertPolicy(QComboBox::NoInsert);
    cmbUrl->setEditText(QStringLiteral("http://www."));
    sbGo = new bw::TSpeedButton(tsBrowser);
    sbGo->setObjectName(QStringLiteral("sbGo"));
    sbGo->setText(QStringLiteral("Перейти"));
    sbGo->setAutoRaise(false);
    sbOnlyText = new bw::TSpeedButton(tsBrowser);
    sbOnlyText->setObjectName(QStringLiteral("sbOnlyText"));
    sbOnlyText->setText(QStringLiteral("Только текст"));
    sbOnlyText->setCheckable(true);
    sbOnlyText->setAutoRaise(false);
    bar->addWidget(ToolBarBrowser);
    bar->addWidget(cmbUrl, 1);
    bar->addWidget(sbGo);
    bar->addWidget(sbOnlyText);
    layout->addLayout(bar);
    CppWBHost = new QWidget(tsBrowser);
    CppWBHost->setObjectName(QStringLiteral("CppWBHost"));
    auto* hostLayout = new QVBoxLayout(CppWBHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(CppWBHost, 1);
    PageControlSource->addTab(tsBrowser, bw::GlyphIcon(QStringLiteral("www"), nav), QStringLiteral("Интернет"));
}

void TFormMain::connectCommands()
{
    // The menu item and the tool button each pass themselves as the sender of the same handler.
    connect(NViewTree, &QAction::triggered, this, [this] { NViewTreeClick(NViewTree); });
    connect(tbViewTree, &QAction::triggered, this, [this] { NViewTreeClick(tbViewTree); });
    connect(NViewError, &QAction::triggered, this, [this] { NViewErrorClick(NViewError); });

    connectProjectCommands();
    connectSourceCommands();
    connectDispatchCommands();
    connectArticleCommands();
    // The context menu position comes in tab widget coordinates and is mapped to global
    // coordinates before the popup opens.
    connect(PageControlSource, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmSource->popup(PageControlSource->mapToGlobal(p)); });
}

// --- Start-up ------------------------------------------------------------------------------

void TFormMain::FormCreate()
{
    PlatformId = bw::sys::PlatformId();
    for (const char* progId : {"Word.Document", "Word.Document.6", "Word.Document.8", "Word.RTF", "Word.RTF.6", "Word.RTF.8"})
        DeleteBrowserFlags(QString::fromLatin1(progId));
    // The RTF program id step runs only for platform id 1.
    if (PlatformId == 1)
        SetRtfProgIdFromDoc();
    bw::sys::OleInitialize();

    // Resets the project state: kind "журнал", no file names and Modified 0. BaseCaption is taken
    // before the first UpdateCaption, so later titles are built from the bare caption and do not
    // stack on one another.
    LastSourceFileName.clear();
    TypeProject = QStringLiteral("журнал");
    pTypeProject->setText(TypeProject);
    StartDir = QDir::currentPath();
    Modified = 0;
    BaseCaption = windowTitle();
    ProjectFileName.clear();
    LastXmlFileName.clear();
    UpdateCaption();

    const QSize screen = bw::sys::ScreenSize();
    const int sw = screen.width();
    const int sh = screen.height();
    // Limits are fractions of the screen. On a 1920 by 1080 screen: window minimum height 360,
    // tree minimum width 245 and minimum height 135, tree maximum width 960, error list minimum
    // height 67, and an error list docked height of 135.
    setMinimumHeight(sh / 3);
    PanelTree->setMinimumWidth(sw / 8 + 5);
    PanelTree->setMinimumHeight(sh / 8);
    PanelTree->setMaximumWidth(sw / 2);
    PanelError->setMinimumHeight(sh / 16);
    m_errorPanelHeight = sh / 8;

    // At least 217 pixels: the tree width or 215, whichever is larger, plus 2.
    const int panelWidth = std::max(PanelTree->width(), 215) + 2;
    StatusBarMain->SetPanelWidth(0, panelWidth);
    StatusBarMain->HostInPanel(0, ProgressBar1, 0, 2, panelWidth - 2, StatusBarMain->height() - 2);

    // Hides the browser page's tab; the page itself stays in the tab widget.
    PageControlSource->setTabVisible(PageControlSource->indexOf(tsBrowser), false);

    // Code-page probe: a system whose code page 1252 is a Cyrillic table needs the
    // charset fix when saving values.
    const char16_t c = bw::sys::CodePageByteToChar(1252, 0xC8);
    // 1 when the byte maps to a code point of 256 or above, 0 otherwise.
    RtfCharsetFix = c >= 256 ? 1 : 0;
}

void TFormMain::DeleteBrowserFlags(const QString& progId)
{
    // Only a key that exists has a "BrowserFlags" value to delete.
    if (bw::sys::RegOpenKey(QStringLiteral("SOFTWARE\\Classes\\") + progId)) {
        // There is no registry here to change.
    }
}

void TFormMain::SetRtfProgIdFromDoc()
{
    if (!bw::sys::RegOpenKey(QStringLiteral("SOFTWARE\\Classes\\.doc")))
        return;
    bw::sys::RegOpenKey(QStringLiteral("SOFTWARE\\Classes\\.rtf"));
}

void TFormMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // m_shown limits this block to the first show. A window already maximized or full screen is
    // not placed.
    if (!m_shown) {
        m_shown = true;
        // The layout has its minimum size by now; the window is not on the screen yet.
        if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            PlaceOnScreen(bw::sys::AvailableArea(screen()));
        // Arms the one extra fit done at the first activation, once the frame size is known.
        m_fitOnceFramed = true;
        FormShow();
    }
}

bool TFormMain::event(QEvent* event)
{
    // Activated, the window stands in its frame: fitted once more, frame included.
    if (event->type() == QEvent::WindowActivate && m_fitOnceFramed) {
        m_fitOnceFramed = false;
        if (windowState() == Qt::WindowNoState)
            KeepOnScreen(this);
    }
    return QMainWindow::event(event);
}

void TFormMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    const Qt::WindowStates large = Qt::WindowMaximized | Qt::WindowFullScreen;
    // Only a return from maximized or full screen to the normal state. The flag lets the next
    // resize fit the window, and the queued call covers the case where no resize arrives.
    if ((change->oldState() & large) && windowState() == Qt::WindowNoState) {
        // The restored size may come with this event, after it, or not at all (it was the
        // size the window had already).
        m_fitAfterRestore = true;
        QTimer::singleShot(0, this, [this] {
            if (windowState() == Qt::WindowNoState)
                KeepOnScreen(this);
        });
    }
}

void TFormMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The first resize in the normal state after a restore clears the flag and queues one fit; the
    // queued call checks the state again, as the window may have been maximized meanwhile.
    if (m_fitAfterRestore && windowState() == Qt::WindowNoState) {
        m_fitAfterRestore = false;
        // Not while the window system is still resizing it.
        QTimer::singleShot(0, this, [this] {
            if (windowState() == Qt::WindowNoState)
                KeepOnScreen(this);
        });
    }
}

void TFormMain::FormShow()
{
    // Sets the limit to 1048576, which is 1024 × 1024.
    FormEdit->RichEditInfo->SetMaxLength(1048576);
    // The tree dock starts at its minimum width or 215 pixels, whichever is larger.
    resizeDocks({PanelTree}, {std::max(PanelTree->minimumWidth(), 215)}, Qt::Horizontal);
    PanelError->hide();
    AutoAuthorUnion = 0;
    NCNTNode->setVisible(false);
    FormInstrument->sbLinkList->setEnabled(true);
    FormInstrument->sbAuthorUnion->setVisible(false);
    // The ANSI XML command starts disabled both as a menu item and as a tool button.
    NRunXML_ANSI->setEnabled(false);
    tbRunXML_ansi->setEnabled(false);
}

void TFormMain::UpdateCaption()
{
    // Only the file part of the path is shown: "/work/issue.prj" appears as "issue.prj", and a
    // project with no file shows "Безымянный".
    const QString name = ProjectFileName.isEmpty() ? QStringLiteral("Безымянный") : QFileInfo(ProjectFileName).fileName();
    setWindowTitle(BaseCaption + QStringLiteral("  - [ ") + TypeProject + QStringLiteral(" ]  - ") + name);
}

// --- Closing ---------------------------------------------------------------------------------

void TFormMain::closeEvent(QCloseEvent* event)
{
    // The window closes only when FormClose agrees; otherwise the event is ignored and the window
    // stays.
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

bool TFormMain::FormClose()
{
    // An unmodified project closes at once with no question.
    if (Modified == 0)
        return true;
    // With a file name and autosave checked, the project is saved without asking, and the window
    // closes only if the save cleared Modified.
    if (!ProjectFileName.isEmpty() && NAutoSaveProject->isChecked()) {
        // A failed save has said why; the window stays open with the work still in it.
        NSaveProjectClick(this);
        return Modified == 0;
    }
    const QString text = ProjectFileName.isEmpty()
        ? QStringLiteral("Сохранить текущий проект?")
        : QStringLiteral("Сохранить проект ") + QFileInfo(ProjectFileName).fileName() + QStringLiteral("?");
    // Yes saves and closes only if Modified is no longer 1, No closes without saving, and Cancel
    // or any other answer keeps the window open.
    switch (bw::MessageBox(text, QStringLiteral("Предупреждение"), bw::MB_TASKMODAL | bw::MB_ICONEXCLAMATION | bw::MB_YESNOCANCEL)) {
    case bw::IDYES:
        NSaveProjectClick(this);
        if (Modified == 1)
            return false;
        bw::sys::OleUninitialize();
        return true;
    case bw::IDNO:
        return true;
    default:
        return false;
    }
}



// --- Dock sites ------------------------------------------------------------------------------

bool TFormMain::PanelTreeDockOver(QWidget* source) const
{
    // FormTree docks while it is still being created, before its pointer is set.
    return source && source->objectName() == QLatin1String("FormTree");
}

void TFormMain::PanelTreeDockDrop()
{
    PanelTree->show();
}

// Accepts only a widget named FormError; a null source is refused.
bool TFormMain::PanelErrorDockOver(QWidget* source) const
{
    return source && source->objectName() == QLatin1String("FormError");
}

void TFormMain::PanelErrorDockDrop()
{
    // Shows the site and resizes the error dock to its minimum height or the start-up height,
    // whichever is larger.
    PanelError->show();
    // The error list docks at the height the screen gave it at start-up.
    PanelPages->resizeDocks({PanelError}, {std::max(PanelError->minimumHeight(), m_errorPanelHeight)}, Qt::Vertical);
}

void TFormMain::DockForm(QWidget* form, QDockWidget* site)
{
    // The site picks which name check applies; any site other than PanelTree uses the error list
    // check. A form that fails the check is ignored.
    const bool accepted = site == PanelTree ? PanelTreeDockOver(form) : PanelErrorDockOver(form);
    if (!accepted)
        return;
    // The form is reparented only when it is not already the site's widget, so a repeated call
    // just shows it and docks it again. The site takes the form's title.
    if (site->widget() != form) {
        form->setParent(site, Qt::Widget);
        site->setWidget(form);
        site->setWindowTitle(form->windowTitle());
    }
    form->show();
    // A floating site is brought back into its dock before the drop handling shows it.
    site->setFloating(false);
    if (site == PanelTree)
        PanelTreeDockDrop();
    else
        PanelErrorDockDrop();
}

void TFormMain::EndRunStatus()
{
    // Clears the text of status panel 1 and empties the progress bar.
    StatusBarMain->SetPanelText(1, QString());
    ProgressBar1->setValue(0);
}

void TFormMain::ShowLoadProgress(bool loading, int progress, int progressMax)
{
    // The maximum is set on every call; the bar shows progress only while loading and is reset to
    // 0 otherwise.
    ProgressBar1->setMaximum(progressMax);
    ProgressBar1->setValue(loading ? progress : 0);
}

void TFormMain::KeepOnScreen(QWidget* window)
{
    // Fits the window into the available area of the screen it is on, so each window uses its own
    // screen.
    bw::FitIntoArea(window, bw::sys::AvailableArea(window->screen()));
}

// Centres the framed window in the area and then fits it. Before framing, frameGeometry equals
// geometry, so the margin is zero: in a 1920 by 1040 area centred at (960, 520) the window goes to
// (459, 145).
void TFormMain::PlaceOnScreen(const QRect& area)
{
    const QSize size(1002, 750);
    const QRect inner = geometry();
    const QRect outer = frameGeometry();  // the window itself until it is framed
    QRect framed(QPoint(0, 0), size + (outer.size() - inner.size()));
    framed.moveCenter(area.center());
    resize(size);
    move(framed.topLeft());
    bw::FitIntoArea(this, area);
}

void TFormMain::NViewTreeClick(QObject*)
{
    // A hidden tree site is docked and shown. A site whose FormTree reports Docked() is closed. A
    // floating site is brought forward, activated and given the focus.
    if (PanelTree->isHidden()) {
        DockForm(FormTree, PanelTree);
    } else if (FormTree->Docked()) {
        PanelTree->close();
    } else {
        PanelTree->raise();
        PanelTree->activateWindow();
        FormTree->setFocus();
    }
}

void TFormMain::NViewErrorClick(QObject*)
{
    // Docks the error list on each call, so a list that is already shown is docked again and
    // resized.
    DockForm(FormError, PanelError);
}
