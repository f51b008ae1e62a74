#include "Unit1.h"

#include "ClickLabel.h"
#include "DataFile.h"
#include "DataGrid.h"
#include "DataGridColumn.h"
#include "DataSource.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "DetailText.h"
#include "Fonts.h"
#include "KeywordBox.h"
#include "MakerInfo.h"
#include "Memo.h"
#include "Messages.h"
#include "Skin.h"
#include "ShellFolder.h"
#include "StatusBar.h"
#include "StoryKey.h"
#include "StorySearch.h"
#include "UrlOpener.h"
#include "res.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>

TForm1 *Form1 = nullptr;

namespace {

const QString searchPrompt = QStringLiteral("请输入搜索关键词");
const QString fullListStatement = QStringLiteral("Select * from data");
const QString refreshStatement = QStringLiteral("Select 编号,标题,读音,故事,出自 from data");


// The seal icon at every size it was painted in, so that no size is blown up from a smaller one.
QIcon artworkIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/images/icons/tessarine-%1.png").arg(size), QSize(size, size));
    return icon;
}

// The banner painted for the screen's density: on a dense screen the artwork at twice the pixels.
QPixmap bannerPixmap(qreal devicePixelRatio)
{
    const bool dense = devicePixelRatio > 1;
    QPixmap banner(dense ? QStringLiteral(":/images/banner@2x.png") : QStringLiteral(":/images/banner.png"));
    banner.setDevicePixelRatio(dense ? 2 : 1);
    return banner;
}

template <typename Widget>
Widget *place(Widget *widget, const char *name, int left, int top, int width, int height)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// A label sized to its text, as an auto-sizing label is.
template <typename Label>
Label *placeLabel(Label *label, const char *name, int left, int top)
{
    label->setObjectName(QLatin1String(name));
    label->adjustSize();
    label->move(left, top);
    return label;
}

// The skin's style sheet governs the window's palette, so a label keeps its own colour by a style
// sheet of its own. Such a sheet also decides the label's font when the skin polishes it, so it names
// the window's face too.
void setTextColour(QWidget *widget, const QColor &colour)
{
    const QFont face = Fonts::song(13);
    widget->setStyleSheet(QStringLiteral("color: %1; font-family: \"%2\"; font-size: %3px;")
                              .arg(colour.name(), face.family())
                              .arg(face.pixelSize()));
    widget->setFont(face);
    widget->adjustSize();
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, int left, int top)
{
    return place(new QPushButton(text, parent), name, left, top, 75, 25);
}

Memo *memo(QWidget *parent, const char *name, int left, int top, int width, int height)
{
    return place(new Memo(parent), name, left, top, width, height);
}

// Connects a control's event to its handler. An exception that leaves the handler is shown here, as
// the application shows it, rather than unwinding through the toolkit's event delivery.
template <typename Sender, typename Signal, typename... Args>
void connectHandler(Sender *sender, Signal signal, TForm1 *form, void (TForm1::*handler)(Args...))
{
    QObject::connect(sender, signal, form, [form, handler](Args... args) {
        try {
            (form->*handler)(args...);
        } catch (const std::exception &error) {
            Messages::showException(error);
        }
    });
}

} // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    InitResources();
    setObjectName(QStringLiteral("Form1"));
    // A fixed single border: close box and system menu only, no minimise or maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(665, 612);
    setFont(Fonts::song(13));
    setWindowIcon(artworkIcon());
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    createComponents();
    setTabOrders();
    setAccessibleNames();

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FormCreate();
}

TForm1::~TForm1()
{
    // The close steps run once however the window goes away.
    if (!m_closed)
        FormClose();
    // The wheel hook goes away with the grid, before the members it uses do.
    delete DBGrid1;
}

void TForm1::createComponents()
{
    Image1 = place(new QLabel(this), "Image1", 0, 0, 665, 130);
    Image1->setPixmap(bannerPixmap(devicePixelRatioF()));

    PageControl1 = place(new QTabWidget(this), "PageControl1", 0, 130, 665, 424);
    // A click on a tab gives the page control the focus, as the tab order has it, so that the focus
    // does not fall into the page that opens.
    PageControl1->tabBar()->setFocusPolicy(Qt::StrongFocus);
    createSearchPage();
    createAboutPage();
    PageControl1->setCurrentIndex(0);

    Label15 = placeLabel(new ClickLabel(QStringLiteral("Sorbith"), this), "Label15", 32, 567);
    setTextColour(Label15, QColor(0x80, 0x00, 0x80)); // purple
    Label15->setCursor(Qt::PointingHandCursor);
    Label5 = placeLabel(new ClickLabel(QStringLiteral("Pellary"), this), "Label5", 144, 567);
    setTextColour(Label5, QColor(0xff, 0x00, 0xff)); // fuchsia
    Label5->setCursor(Qt::PointingHandCursor);
    Button_Web = button(this, "Button_Web", QStringLiteral("在线版本"), 392, 558);
    Button_Updata = button(this, "Button_Updata", QStringLiteral("软件升级"), 488, 558);
    Button_Close = button(this, "Button_Close", QStringLiteral("退出"), 584, 558);

    StatusBar1 = place(new StatusBar(this), "StatusBar1", 0, 589, 665, 23);
    StatusBar1->addPanel(300);
    StatusBar1->addPanel(150, QStringLiteral("QuorrelQQ群:") + MakerInfo::GroupNumber);

    ADOConnection1 = new DbConnection(this);
    ADOConnection1->setObjectName(QStringLiteral("ADOConnection1"));
    ADOConnection1->setLoginPrompt(false);
    ADOQuery1 = new DbQuery(this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    ADOQuery1->setConnection(ADOConnection1);
    ADOQuery1->sql().append(fullListStatement);
    DataSource1 = new DataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setDataSet(ADOQuery1);
    DataSource1->setAutoEdit(true);
    DBGrid1->setDataSource(DataSource1);
    m_storySearch = new StorySearch(ADOConnection1, this);

    SkinData1 = new Skin(this);
    SkinData1->setObjectName(QStringLiteral("SkinData1"));
    SkinData1->apply(this);

    connectHandler(searchkeyword, &KeywordBox::clicked, this, &TForm1::searchkeywordClick);
    connectHandler(searchkeyword, &KeywordBox::doubleClicked, this, &TForm1::searchkeywordDblClick);
    connectHandler(searchkeyword, &KeywordBox::entered, this, &TForm1::searchkeywordEnter);
    connectHandler(Button_Search, &QPushButton::clicked, this, &TForm1::Button_SearchClick);
    connectHandler(Button_Refresh, &QPushButton::clicked, this, &TForm1::Button_RefreshClick);
    connectHandler(Button_Copy, &QPushButton::clicked, this, &TForm1::Button_CopyClick);
    connectHandler(DBGrid1, &DataGrid::cellClick, this, &TForm1::DBGrid1CellClick);
    connectHandler(Label3, &ClickLabel::clicked, this, &TForm1::Label3Click);
    connectHandler(Label5, &ClickLabel::clicked, this, &TForm1::Label5Click);
    connectHandler(Label15, &ClickLabel::clicked, this, &TForm1::Label15Click);
    connectHandler(Button_Web, &QPushButton::clicked, this, &TForm1::Button_WebClick);
    connectHandler(Button_Updata, &QPushButton::clicked, this, &TForm1::Button_UpdataClick);
    connectHandler(Button_Close, &QPushButton::clicked, this, &TForm1::Button_CloseClick);
}

void TForm1::createSearchPage()
{
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Morvane"));
    GroupBox1 = place(new QGroupBox(TabSheet1), "GroupBox1", 0, 0, 657, 395);

    searchkeyword = place(new KeywordBox(searchPrompt, GroupBox1), "searchkeyword", 8, 18, 273, 21);
    Button_Search = button(GroupBox1, "Button_Search", QStringLiteral("搜索"), 292, 16);
    Button_Refresh = button(GroupBox1, "Button_Refresh", QStringLiteral("刷新"), 372, 16);
    Button_Copy = button(GroupBox1, "Button_Copy", QStringLiteral("复制"), 452, 16);

    DBGrid1 = place(new DataGrid(GroupBox1), "DBGrid1", 4, 48, 130, 339);
    DBGrid1->setFont(Fonts::song(16));
    DBGrid1->setTitleFont(Fonts::song(13));

    Memo_Info = memo(GroupBox1, "Memo_Info", 140, 48, 514, 339);
    Memo_Info->setFont(Fonts::song(16));
}

void TForm1::createAboutPage()
{
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet2, QStringLiteral("关于我们"));
    GroupBox2 = place(new QGroupBox(TabSheet2), "GroupBox2", 0, 0, 657, 395);

    Label1 = placeLabel(new QLabel(QStringLiteral("软件名称：Tessarine"), GroupBox2), "Label1", 40, 56);
    Label2 = placeLabel(new QLabel(QStringLiteral("软件版本："), GroupBox2), "Label2", 40, 80);
    Edit_SoftVer = place(new QLineEdit(QStringLiteral("1.0.20130407"), GroupBox2), "Edit_SoftVer", 106, 76, 121, 21);
    Label3 = placeLabel(new ClickLabel(QStringLiteral("官方网站：Quorrel网"), GroupBox2), "Label3", 40, 104);
    Label3->setCursor(Qt::WhatsThisCursor);
    Label4 = placeLabel(new QLabel(QStringLiteral("联系方式：") + MakerInfo::ContactAddress, GroupBox2), "Label4", 40, 128);
    Memo1 = memo(GroupBox2, "Memo1", 40, 168, 577, 209);
}

void TForm1::setTabOrders()
{
    QWidget::setTabOrder(DBGrid1, Button_Copy);
    QWidget::setTabOrder(Button_Copy, Button_Refresh);
    QWidget::setTabOrder(Button_Refresh, Button_Search);
    QWidget::setTabOrder(Button_Search, searchkeyword);
    QWidget::setTabOrder(searchkeyword, Memo_Info);

    QWidget::setTabOrder(Edit_SoftVer, Memo1);

    QWidget::setTabOrder(PageControl1, Button_Close);
    QWidget::setTabOrder(Button_Close, Button_Updata);
    QWidget::setTabOrder(Button_Updata, Button_Web);
}

// What a screen reader calls each control that has no Chinese caption of its own; buttons and labels
// are read by their captions.
void TForm1::setAccessibleNames()
{
    Image1->setAccessibleName(QStringLiteral("成语故事横幅"));
    PageControl1->setAccessibleName(QStringLiteral("页面"));
    PageControl1->tabBar()->setAccessibleName(QStringLiteral("页面"));
    PageControl1->tabBar()->setAccessibleTabName(0, QStringLiteral("成语查询"));
    PageControl1->tabBar()->setAccessibleTabName(1, QStringLiteral("关于我们"));
    GroupBox1->setAccessibleName(QStringLiteral("成语查询"));
    GroupBox2->setAccessibleName(QStringLiteral("关于我们"));
    searchkeyword->setAccessibleName(QStringLiteral("搜索关键词"));
    DBGrid1->setAccessibleName(QStringLiteral("成语列表"));
    Memo_Info->setAccessibleName(QStringLiteral("详细内容"));
    Edit_SoftVer->setAccessibleName(QStringLiteral("软件版本"));
    Memo1->setAccessibleName(QStringLiteral("说明"));
    Label15->setAccessibleName(QStringLiteral("Sorbith网站"));
    Label5->setAccessibleName(QStringLiteral("Pellary网站"));
    StatusBar1->setAccessibleName(QStringLiteral("状态栏"));
}

// ---- Start-up and shutdown -------------------------------------------------------------------

QString TForm1::GetSpecialFolderPath(int csidl) const
{
    return ShellFolder::path(csidl);
}

QString TForm1::dataFilePath() const
{
    // Without a data folder there is no data file, rather than one at the root.
    const QString folder = GetSpecialFolderPath(ShellFolder::UserData);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/_.dll");
}

void TForm1::FormCreate()
{
    try {
        // The application's title, which also heads the message boxes.
        setWindowTitle(QGuiApplication::applicationDisplayName() + u' ' + Edit_SoftVer->text());

        // A fresh data file from the embedded database, every run.
        DataFile::remove(dataFilePath());
        ExtractResourceToFile(QStringLiteral("_"), QStringLiteral("mdb"), dataFilePath());
        ADOConnection1->setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + dataFilePath() +
                                            QStringLiteral(";Persist Security Info=False"));

        replaceStatement(fullListStatement);
        StatusBar1->setPanelText(0, listingCountLine());

        Button_RefreshClick();

        // From now on every wheel message to the grid moves the list by one row.
        OldGridWnd = DBGrid1->windowProc();
        DBGrid1->setWindowProc([this](WindowMessage &message) { GridWndProc(message); });
    } catch (...) {
        Messages::showMessage(QStringLiteral("程序发生未知错误,请联系客服！"));
    }
}

void TForm1::FormClose()
{
    m_closed = true;
    try {
        ADOConnection1->close();
    } catch (...) {
    }
    DataFile::remove(dataFilePath());
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (!m_closed)
        FormClose();
    event->accept();
}

void TForm1::Button_CloseClick()
{
    close();
}

void TForm1::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // Once the window is on the screen, the stories are deciphered while the user has not asked for
    // anything, so that the first search finds them ready.
    if (!m_painted) {
        m_painted = true;
        m_storySearch->warmUpWhenIdle();
    }
}

void TForm1::keyPressEvent(QKeyEvent *event)
{
    // Enter that no control took presses the default button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_defaultButton &&
        m_defaultButton->isVisible() && m_defaultButton->isEnabled()) {
        m_defaultButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- Listing and search ----------------------------------------------------------------------

void TForm1::replaceStatement(const QString &statement)
{
    ADOQuery1->close();
    ADOQuery1->sql().clear();
    ADOQuery1->sql().append(statement);
    ADOQuery1->open();
}

void TForm1::applyColumnLayout()
{
    for (int column : {0, 2, 3, 4})
        DBGrid1->column(column)->setVisible(false);
    DBGrid1->column(1)->setWidth(300);
}

QString TForm1::listingCountLine() const
{
    return QStringLiteral("共") + QString::number(ADOQuery1->recordCount()) + QStringLiteral("条信息");
}

void TForm1::Button_RefreshClick()
{
    replaceStatement(refreshStatement);
    applyColumnLayout();
    StatusBar1->setPanelText(0, listingCountLine());
}

void TForm1::Button_SearchClick()
{
    const QString keyword = searchkeyword->text();
    if (keyword.isEmpty() || keyword == searchPrompt) {
        Messages::showMessage(QStringLiteral("请输入搜索关键词！"));
        return;
    }
    switch (StorySearch::refusal(keyword)) {
    case StorySearch::Refusal::TooLong:
        Messages::showMessage(QStringLiteral("搜索关键词太长，请缩短后再搜索！"));
        return;
    case StorySearch::Refusal::HasNul:
        Messages::showMessage(QStringLiteral("搜索关键词中含有无法搜索的字符，请删去后再搜索！"));
        return;
    case StorySearch::Refusal::None:
        break;
    }

    m_storySearch->search(ADOQuery1, keyword);
    StatusBar1->setPanelText(0, QStringLiteral("关于") + keyword + QStringLiteral("的信息,共搜索到") +
                                    QString::number(ADOQuery1->recordCount()) + QStringLiteral("条"));

    if (ADOQuery1->eof()) {
        Messages::showMessage(QStringLiteral("对不起没有找到相关信息！请重新输入关键词"));
        replaceStatement(fullListStatement);
    }
    applyColumnLayout();
}

void TForm1::searchkeywordClick()
{
    searchkeyword->clear();
}

void TForm1::searchkeywordDblClick()
{
    searchkeyword->clear();
}

void TForm1::searchkeywordEnter()
{
    m_defaultButton = Button_Search;
    Button_Search->setDefault(true);
}

// ---- Wheel navigation ------------------------------------------------------------------------

void TForm1::GridWndProc(WindowMessage &Message)
{
    if (Message.msg == WindowMessage::MouseWheel) {
        DbQuery *dataSet = DBGrid1->dataSource()->dataSet();
        dataSet->moveBy(Message.wheelDelta() < 0 ? 1 : -1);
        return;
    }
    OldGridWnd(Message);
}

// ---- Detail and copy -------------------------------------------------------------------------

void TForm1::DBGrid1CellClick(int /*column*/)
{
    Memo_Info->setPlainText(DetailText::compose(DBGrid1->column(1)->fieldText(), DBGrid1->column(2)->fieldText(),
                                                DBGrid1->column(3)->fieldText(), DBGrid1->column(4)->fieldText(),
                                                StoryKey::value()));
}

void TForm1::Button_CopyClick()
{
    if (Memo_Info->toPlainText().isEmpty()) {
        Messages::showMessage(QStringLiteral("请选择一条信息再复制！"));
        return;
    }
    Memo_Info->selectAll();
    Memo_Info->copy();
    Messages::showMessage(QStringLiteral("该信息已经拷贝到剪切板."));
}

// ---- Links -----------------------------------------------------------------------------------

void TForm1::openLink(const QString &prefix)
{
    // The version text is appended as it stands.
    UrlOpener::open(prefix + Edit_SoftVer->text());
}

void TForm1::Button_WebClick()
{
    openLink(MakerInfo::MainSite + QStringLiteral("/Data/Morvane/?qq=Morvane"));
}

void TForm1::Button_UpdataClick()
{
    openLink(MakerInfo::MainSite + QStringLiteral("/?qq=Morvane"));
}

void TForm1::Label3Click()
{
    openLink(MakerInfo::OfficialSite + QStringLiteral("/?qq=Morvane"));
}

void TForm1::Label5Click()
{
    openLink(MakerInfo::PellarySite + QStringLiteral("/?qq=Morvane"));
}

void TForm1::Label15Click()
{
    openLink(MakerInfo::SorbithSite + QStringLiteral("/?qq=Morvane"));
}
