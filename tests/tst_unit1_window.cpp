// The main window as a user meets it: its components, window settings, tab orders, links and boxes.
#include "MessageRecorder.h"
#include "TestSupport.h"
#include "WindowTestMain.h"
#include "Unit1.h"

#include "Application.h"
#include "ClickLabel.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "DataGrid.h"
#include "KeywordBox.h"
#include "Messages.h"
#include "Skin.h"
#include "StatusBar.h"
#include "UrlOpener.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QFontInfo>
#include <QGroupBox>
#include <QProxyStyle>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <memory>
#include <stdexcept>

// Each slot checks one part of the main window. The window and the message recorder are built
// fresh in init and dropped in cleanup, so no slot sees another slot's window, boxes or URL
// opener.
class TestUnit1Window final : public QObject {
    Q_OBJECT

private slots:
    // The recorder is created before the window, so any box shown while TForm1 is being built is
    // already recorded. Form1 is then pointed at the new window.
    void init();
    void cleanup();

    void components_data();
    void components();
    void windowSettings();
    void controlSettings();
    void tabOrders_data();
    void tabOrders();
    void faces_data();
    void faces();
    void tabClickLeavesTheFocusOnThePageControl();
    void accessibleTree();
    void links_data();
    void links();
    void closeButtonClosesTheWindow();

    void messageBoxes();
    void messageBoxesArePlainInTheWindowFace();
    void exceptionText_data();
    void exceptionText();
    void exceptionLeavingAHandlerIsShown();

private:
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<TForm1> m_form;
};

void TestUnit1Window::init()
{
    m_messages = std::make_unique<MessageRecorder>();
    m_form = std::make_unique<TForm1>();
    Form1 = m_form.get();
}

void TestUnit1Window::cleanup()
{
    // The window is destroyed while the recorder still exists, so boxes raised during destruction
    // are recorded too. Form1 is nulled so it never points at a deleted window between tests. The
    // opener is reset because the one installed by links captures a list local to that slot.
    m_form.reset();
    Form1 = nullptr;
    m_messages.reset();
    UrlOpener::setOpener({});
}

void TestUnit1Window::components_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry"); // an empty size: sized to its text
    QTest::addColumn<QString>("text");

    // When a row gives no text, the text stays a null QString. For a label, components then skips
    // the text check, which is how Image1 passes without text. Buttons, edits and memos are
    // compared anyway, and QString treats null and empty as equal.
    auto row = [](const char *name, const char *parent, QRect geometry, const QString &text = QString()) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << geometry << text;
    };
    // Labels get a zero width and height, for example {40, 56, 0, 0}. That makes the QRect empty,
    // so only their position is checked, plus whether their text fits.
    row("Image1", "Form1", {0, 0, 665, 130});
    row("PageControl1", "Form1", {0, 130, 665, 424});
    row("GroupBox1", "TabSheet1", {0, 0, 657, 395});
    row("searchkeyword", "GroupBox1", {8, 18, 273, 21}, QStringLiteral("请输入搜索关键词"));
    row("Button_Search", "GroupBox1", {292, 16, 75, 25}, QStringLiteral("搜索"));
    row("Button_Refresh", "GroupBox1", {372, 16, 75, 25}, QStringLiteral("刷新"));
    row("Button_Copy", "GroupBox1", {452, 16, 75, 25}, QStringLiteral("复制"));
    row("DBGrid1", "GroupBox1", {4, 48, 130, 339});
    row("Memo_Info", "GroupBox1", {140, 48, 514, 339}, QString());
    row("GroupBox2", "TabSheet2", {0, 0, 657, 395});
    row("Label1", "GroupBox2", {40, 56, 0, 0}, QStringLiteral("软件名称：Tessarine"));
    row("Label2", "GroupBox2", {40, 80, 0, 0}, QStringLiteral("软件版本："));
    row("Edit_SoftVer", "GroupBox2", {106, 76, 121, 21}, QStringLiteral("1.0.20130407"));
    row("Label3", "GroupBox2", {40, 104, 0, 0}, QStringLiteral("官方网站：Quorrel网"));
    row("Label4", "GroupBox2", {40, 128, 0, 0}, QStringLiteral("联系方式：support@quorrel.example"));
    row("Memo1", "GroupBox2", {40, 168, 577, 209}, QString());
    row("Label15", "Form1", {32, 567, 0, 0}, QStringLiteral("Sorbith"));
    row("Label5", "Form1", {144, 567, 0, 0}, QStringLiteral("Pellary"));
    row("Button_Web", "Form1", {392, 558, 75, 25}, QStringLiteral("在线版本"));
    row("Button_Updata", "Form1", {488, 558, 75, 25}, QStringLiteral("软件升级"));
    row("Button_Close", "Form1", {584, 558, 75, 25}, QStringLiteral("退出"));
    row("StatusBar1", "Form1", {0, 589, 665, 23});
}

void TestUnit1Window::components()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    // findChild searches all descendants by object name. A missing control fails with its name as
    // the message.
    auto *widget = m_form->findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name));
    // The parent is matched by object name, so GroupBox1 must sit directly in the page widget
    // named TabSheet1, not in some wrapper between them.
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->pos(), geometry.topLeft());
    // QRect::isEmpty is true when the width or height is not positive. The cast below therefore
    // expects every such row to be a QLabel.
    if (geometry.isEmpty()) {
        // A label is as large as its text, and shows all of it.
        const auto *label = qobject_cast<QLabel *>(widget);
        QVERIFY(label);
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
    } else {
        QCOMPARE(widget->size(), geometry.size());
    }

    // Rows with a null text skip this check, such as Image1's if it is a label.
    if (auto *label = qobject_cast<QLabel *>(widget); label && !text.isNull())
        QCOMPARE(label->text(), text);
    if (auto *button = qobject_cast<QPushButton *>(widget))
        QCOMPARE(button->text(), text);
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        QCOMPARE(edit->text(), text);
    if (auto *memo = qobject_cast<QPlainTextEdit *>(widget))
        QCOMPARE(memo->toPlainText(), text);
}

void TestUnit1Window::windowSettings()
{
    // With the minimum and maximum equal to the size, the window cannot be resized. The flags
    // leave only the close button and the system menu.
    QCOMPARE(m_form->size(), QSize(665, 612));
    QCOMPARE(m_form->minimumSize(), QSize(665, 612));
    QCOMPARE(m_form->maximumSize(), QSize(665, 612));
    const Qt::WindowFlags flags = m_form->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // This is the requested family name. faces checks the face the platform actually matched.
    QCOMPARE(m_form->font().family(), QStringLiteral("宋体"));
    QCOMPARE(m_form->font().pixelSize(), 13);
    QVERIFY(!m_form->windowIcon().isNull());

    // Both pages with their captions; the first is active at start.
    QCOMPARE(m_form->PageControl1->count(), 2);
    QCOMPARE(m_form->PageControl1->tabText(0), QStringLiteral("Morvane"));
    QCOMPARE(m_form->PageControl1->tabText(1), QStringLiteral("关于我们"));
    QCOMPARE(m_form->PageControl1->currentIndex(), 0);
    QCOMPARE(m_form->GroupBox1->title(), QString());
    QCOMPARE(m_form->GroupBox2->title(), QString());

    // The banner is the picture, not an empty box.
    QVERIFY(!m_form->Image1->pixmap().isNull());
    // The picture is exactly the size of Image1's geometry in components, so it fills the banner
    // without scaling.
    QCOMPARE(m_form->Image1->pixmap().size(), QSize(665, 130));

    // The status bar's two panels, the second with the group number.
    QCOMPARE(m_form->StatusBar1->panelCount(), 2);
    QCOMPARE(m_form->StatusBar1->panelWidth(0), 300);
    QCOMPARE(m_form->StatusBar1->panelWidth(1), 150);
    QCOMPARE(m_form->StatusBar1->panelText(1), QStringLiteral("QuorrelQQ群:60407130"));

    // Chinese text renders with a real CJK font, not boxes.
    const QFontMetrics metrics(m_form->font());
    // A character missing from the font fails with that character as the message.
    for (QChar c : QStringLiteral("成语故事请输入搜索关键词"))
        QVERIFY2(metrics.inFont(c), qPrintable(QString(c)));
}

void TestUnit1Window::controlSettings()
{
    // The grid and the detail pane are 16 px, while the window font is 13 px, matching the rows in
    // faces_data.
    QCOMPARE(m_form->DBGrid1->font().pixelSize(), 16);
    QCOMPARE(m_form->Memo_Info->font().pixelSize(), 16);
    QCOMPARE(m_form->Memo_Info->font().family(), QStringLiteral("宋体"));
    for (QPlainTextEdit *memo : {m_form->Memo_Info, m_form->Memo1}) {
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(!memo->isReadOnly());
    }
    QVERIFY(!m_form->Edit_SoftVer->isReadOnly());
    QCOMPARE(m_form->Label3->cursor().shape(), Qt::WhatsThisCursor);
    QCOMPARE(m_form->Label15->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(m_form->Label5->cursor().shape(), Qt::PointingHandCursor);
    // Polishing applies the style sheet first, so the palette read below is the one the label
    // paints with.
    m_form->Label15->ensurePolished();
    m_form->Label5->ensurePolished();
    QCOMPARE(m_form->Label15->palette().color(QPalette::WindowText), QColor(0x80, 0x00, 0x80));
    QCOMPARE(m_form->Label5->palette().color(QPalette::WindowText), QColor(0xff, 0x00, 0xff));

    // The skin is on, and marks the controls it skins.
    QVERIFY(m_form->SkinData1 && m_form->SkinData1->objectName() == QStringLiteral("SkinData1"));
    QVERIFY(!m_form->styleSheet().isEmpty());
    QCOMPARE(m_form->Button_Search->property("skin").toBool(), true);
    QCOMPARE(m_form->DBGrid1->property("skin").toBool(), true);

    // A control tagged 99 keeps the plain look.
    QWidget window;
    // The two buttons differ only in the tag property, so any difference after polishing comes
    // from the skin.
    auto *skinned = new QPushButton(&window);
    auto *plain = new QPushButton(&window);
    plain->setProperty("tag", 99);
    Skin skin;
    skin.apply(&window);
    QVERIFY(skin.active());
    QCOMPARE(skinned->property("skin").toBool(), true);
    QCOMPARE(plain->property("skin").toBool(), false);
    window.ensurePolished();
    skinned->ensurePolished();
    plain->ensurePolished();
    // Either a different text colour or a different size hint counts, since the skin may change
    // one without the other.
    QVERIFY(skinned->palette().color(QPalette::ButtonText) != plain->palette().color(QPalette::ButtonText) ||
            skinned->sizeHint() != plain->sizeHint());
}

void TestUnit1Window::tabOrders_data()
{
    // Each row lists controls in the order Tab should reach them, within one focus group.
    QTest::addColumn<QStringList>("order");
    QTest::newRow("search page") << QStringList{"DBGrid1", "Button_Copy", "Button_Refresh", "Button_Search",
                                                "searchkeyword", "Memo_Info"};
    QTest::newRow("window") << QStringList{"PageControl1", "Button_Close", "Button_Updata", "Button_Web"};
    QTest::newRow("about page") << QStringList{"Edit_SoftVer", "Memo1"};
}

void TestUnit1Window::tabOrders()
{
    QFETCH(QStringList, order);
    // After each control (and the controls inside it), the next control that Tab reaches is the next
    // of the list.
    for (int i = 0; i + 1 < order.size(); ++i) {
        QWidget *from = m_form->findChild<QWidget *>(order[i]);
        QWidget *to = m_form->findChild<QWidget *>(order[i + 1]);
        QVERIFY(from && to);
        QWidget *next = from->nextInFocusChain();
        // The loop skips widgets that take no Tab focus and any widget inside `from`, such as the
        // grid's viewport. It stops at `to` or when the circular chain comes back to `from`, so a
        // missing link ends the loop and fails instead of looping forever.
        while (next != to && next != from && ((next->focusPolicy() & Qt::TabFocus) == 0 || from->isAncestorOf(next)))
            next = next->nextInFocusChain();
        // On failure the message names the pair, for example "DBGrid1 -> Button_Copy".
        QVERIFY2(next == to, qPrintable(order[i] + QStringLiteral(" -> ") + order[i + 1]));
    }
}

// Every text of the window, Latin included, is set in the mainland Song face at its size.
void TestUnit1Window::faces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pixelSize");
    for (const char *name : {"Form1", "Label1", "Label3", "Label4", "Label15", "Label5", "searchkeyword",
                             "Button_Search", "Button_Close", "Edit_SoftVer", "StatusBar1"})
        QTest::newRow(name) << QString::fromLatin1(name) << 13;
    QTest::newRow("DBGrid1") << QStringLiteral("DBGrid1") << 16;
    QTest::newRow("Memo_Info") << QStringLiteral("Memo_Info") << 16;
}

void TestUnit1Window::faces()
{
    QFETCH(QString, name);
    QFETCH(int, pixelSize);
    // The window is shown and exposed first, so each widget is polished and its font resolved as
    // in real use.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // findChild does not return the object itself, so the "Form1" row is matched against the
    // form's own name.
    QWidget *widget = name == m_form->objectName() ? m_form.get() : m_form->findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name));
    widget->ensurePolished();
    const QFontInfo face(widget->font());
    // QFontInfo reports the installed face the request resolved to, not the requested "宋体". This
    // checks that the substitution lands on the expected Song face at the expected size.
    QCOMPARE(face.family(), QStringLiteral("AR PL SungtiL GB"));
    QCOMPARE(face.pixelSize(), pixelSize);
}

// A click on a tab selects the page and leaves the focus on the page control, not in the page.
void TestUnit1Window::tabClickLeavesTheFocusOnThePageControl()
{
    // Focus only moves within the active window. QTRY_VERIFY keeps polling because the focus
    // change can arrive after setFocus returns.
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_form->searchkeyword->setFocus();
    QTRY_VERIFY(m_form->searchkeyword->hasFocus());

    QTabBar *tabs = m_form->PageControl1->tabBar();
    // The click lands in the centre of the second tab, in the tab bar's own coordinates.
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
    QCOMPARE(m_form->PageControl1->currentIndex(), 1);
    // The focus must not move on to the page's first control, which is Edit_SoftVer.
    QVERIFY(m_form->PageControl1->hasFocus());
    QVERIFY(!m_form->Edit_SoftVer->hasFocus());

    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
    QCOMPARE(m_form->PageControl1->currentIndex(), 0);
    QVERIFY(m_form->PageControl1->hasFocus());
}

namespace {

// Every interface below `root`, depth first; a table's cells are read through its table interface.
void collectAccessible(QAccessibleInterface *root, QList<QAccessibleInterface *> &all)
{
    // The root is appended before its children, so the list is in depth-first preorder. A table
    // ends the descent, so its many cells are never collected one by one. Null children are
    // skipped.
    all.append(root);
    if (root->role() == QAccessible::Table)
        return;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface *child = root->child(i))
            collectAccessible(child, all);
}

bool hasHan(const QString &text)
{
    // toUcs4 makes a character outside the BMP one code point. The first Han character returns
    // true; an empty string returns false.
    for (const char32_t c : text.toUcs4())
        if (QChar::script(c) == QChar::Script_Han)
            return true;
    return false;
}

} // namespace

// A screen reader finds every control by a Chinese name and its role, reads the grid as a table of
// rows, and reads the text of the detail pane.
void TestUnit1Window::accessibleTree()
{
    // Accessible interfaces are read from the window after it is exposed.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(m_form.get());
    QVERIFY(window);
    QList<QAccessibleInterface *> all;
    // Both pages: the hidden one is in the tree too once it is shown.
    for (int page : {0, 1}) {
        m_form->PageControl1->setCurrentIndex(page);
        // The window is collected once per page, so `all` holds duplicates. find returns the first
        // match, so this is harmless.
        collectAccessible(window, all);
    }
    // This is a linear search on both name and role, and returns nullptr when nothing matches.
    auto find = [&](const QString &name, QAccessible::Role role) -> QAccessibleInterface * {
        for (QAccessibleInterface *item : std::as_const(all))
            if (item->text(QAccessible::Name) == name && item->role() == role)
                return item;
        return nullptr;
    };
    // Several expected names, such as the banner's, the grid's and the detail pane's, are not the
    // text shown on screen. Every pair must match some collected interface.
    const QList<std::pair<QString, QAccessible::Role>> expected = {
        {"成语故事横幅", QAccessible::Graphic},      {"页面", QAccessible::Client},
        {"成语查询", QAccessible::PageTab},          {"关于我们", QAccessible::PageTab},
        {"搜索关键词", QAccessible::EditableText},   {"搜索", QAccessible::Button},
        {"刷新", QAccessible::Button},               {"复制", QAccessible::Button},
        {"成语列表", QAccessible::Table},            {"详细内容", QAccessible::EditableText},
        {"软件名称：Tessarine", QAccessible::StaticText}, {"软件版本：", QAccessible::StaticText},
        {"软件版本", QAccessible::EditableText},     {"官方网站：Quorrel网", QAccessible::StaticText},
        {"联系方式：support@quorrel.example", QAccessible::StaticText},
        {"说明", QAccessible::EditableText},         {"Sorbith网站", QAccessible::StaticText},
        {"Pellary网站", QAccessible::StaticText},    {"在线版本", QAccessible::Button},
        {"软件升级", QAccessible::Button},           {"退出", QAccessible::Button},
        {"状态栏", QAccessible::StatusBar},
    };
    for (const auto &[name, role] : expected)
        QVERIFY2(find(name, role), qPrintable(name));
    // The pages' tabs form a tab list.
    QAccessibleInterface *firstTab = find(QStringLiteral("成语查询"), QAccessible::PageTab);
    // The loop above has already failed the test if this tab were missing, so firstTab is not null
    // here.
    QVERIFY(firstTab->parent() && firstTab->parent()->role() == QAccessible::PageTabList);

    // Every named control of the window has a Chinese name.
    for (QAccessibleInterface *item : std::as_const(all)) {
        const QWidget *widget = qobject_cast<const QWidget *>(item->object());
        // The check skips invisible widgets, unnamed ones, Qt's internal qt_ children, and the
        // page and window containers, which have no name of their own to check.
        if (!widget || !widget->isVisible() || widget->objectName().isEmpty() ||
            widget->objectName().startsWith(QLatin1String("qt_")) ||
            item->role() == QAccessible::Client || item->role() == QAccessible::Window)
            continue;
        QVERIFY2(hasHan(item->text(QAccessible::Name)),
                 qPrintable(widget->objectName() + ": " + item->text(QAccessible::Name)));
    }

    // The grid's rows as a table: as many as the list has, the idiom in its column.
    m_form->PageControl1->setCurrentIndex(0);
    // The grid is queried again after returning to the first page. Row count and cell (0, 1) are
    // compared with the query, so the table view reads the same records as the dataset.
    QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(m_form->DBGrid1);
    QVERIFY(grid && grid->tableInterface());
    QCOMPARE(grid->tableInterface()->rowCount(), m_form->ADOQuery1->recordCount());
    const int titleColumn = 1;
    QAccessibleInterface *cell = grid->tableInterface()->cellAt(0, titleColumn);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), m_form->ADOQuery1->text(0, 1));

    // The detail pane's text can be read.
    m_form->Memo_Info->setPlainText(QStringLiteral("[成语] 杯弓蛇影"));
    // The whole text is read by asking for the range from 0 to characterCount.
    QAccessibleInterface *pane = QAccessible::queryAccessibleInterface(m_form->Memo_Info);
    QVERIFY(pane && pane->textInterface());
    QCOMPARE(pane->textInterface()->text(0, pane->textInterface()->characterCount()),
             QStringLiteral("[成语] 杯弓蛇影"));
}

void TestUnit1Window::links_data()
{
    // Each row pairs a control with the address prefix its click should open. The version is
    // appended to that prefix.
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("online edition") << "Button_Web" << "http://www.quorrel.example/Data/Morvane/?qq=Morvane";
    QTest::newRow("upgrade") << "Button_Updata" << "http://www.quorrel.example/?qq=Morvane";
    QTest::newRow("official site") << "Label3" << "http://quorrel.example/?qq=Morvane";
    QTest::newRow("Pellary") << "Label5" << "http://www.pellary.example/?qq=Morvane";
    QTest::newRow("Sorbith") << "Label15" << "http://www.sorbith.example/?qq=Morvane";
}

void TestUnit1Window::links()
{
    QFETCH(QString, control);
    QFETCH(QString, prefix);
    QStringList opened;
    // The opener is replaced by a lambda that records addresses into the local list, so no browser
    // starts. cleanup removes it before the list goes out of scope.
    UrlOpener::setOpener([&opened](const QString &address) { opened.append(address); });
    m_form->show();
    // The second page is selected because Label3, Label5 and Label15 are clicked and need to be
    // showing. Label3 is on that page, as is Edit_SoftVer, which is edited below.
    m_form->PageControl1->setCurrentIndex(1);

    auto *widget = m_form->findChild<QWidget *>(control);
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton);
    // The version as it stands, then as the user edited it, each appended without a separator.
    m_form->Edit_SoftVer->setText(QStringLiteral("2.0 beta&x=1"));
    QTest::mouseClick(widget, Qt::LeftButton);

    QCOMPARE(opened, (QStringList{prefix + "1.0.20130407", prefix + "2.0 beta&x=1"}));
    // No box may appear, including an error from the opener.
    QVERIFY(m_messages->boxes.isEmpty());
}

void TestUnit1Window::closeButtonClosesTheWindow()
{
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // Only visibility is checked. m_form still owns the object until cleanup.
    QTest::mouseClick(m_form->Button_Close, Qt::LeftButton);
    QVERIFY(!m_form->isVisible());
}

void TestUnit1Window::messageBoxes()
{
    // What the real presenter shows.
    const std::unique_ptr<QMessageBox> plain(
        Messages::createDialog({QStringLiteral("Tessarine"), QStringLiteral("请输入搜索关键词！"), Messages::Icon::None,
                                Messages::Buttons::Ok}));
    QCOMPARE(plain->windowTitle(), QStringLiteral("Tessarine"));
    QCOMPARE(plain->text(), QStringLiteral("请输入搜索关键词！"));
    QCOMPARE(plain->icon(), QMessageBox::NoIcon);
    QCOMPARE(plain->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));

    const std::unique_ptr<QMessageBox> error(Messages::createDialog(
        {QStringLiteral("Tessarine"), QStringLiteral("x"), Messages::Icon::Error, Messages::Buttons::Ok}));
    QCOMPARE(error->icon(), QMessageBox::Critical);
    const std::unique_ptr<QMessageBox> question(Messages::createDialog(
        {QStringLiteral("Tessarine"), QStringLiteral("x"), Messages::Icon::Question, Messages::Buttons::OkCancel}));
    QCOMPARE(question->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);

    // What the program asks for: its title as caption, no icon and OK for messages.
    m_messages->boxes.clear();
    Messages::showMessage(QStringLiteral("该信息已经拷贝到剪切板."));
    QCOMPARE(m_messages->boxes.size(), 1);
    QCOMPARE(m_messages->boxes[0].caption, QStringLiteral("Tessarine"));
    QCOMPARE(m_messages->boxes[0].icon, Messages::Icon::None);
    QCOMPARE(m_messages->boxes[0].buttons, Messages::Buttons::Ok);

    // setAnswer sets what the recorded box answers. confirm must turn false and true into the
    // matching result.
    m_messages->setAnswer(false);
    QVERIFY(!Messages::confirm(QStringLiteral("删除记录吗？")));
    m_messages->setAnswer(true);
    QVERIFY(Messages::confirm(QStringLiteral("删除记录吗？")));
    QCOMPARE(m_messages->boxes.last().buttons, Messages::Buttons::OkCancel);
    QCOMPARE(m_messages->boxes.last().caption, QStringLiteral("Tessarine"));
}

namespace {

// A style that puts icons on a box's standard buttons, as some desktop styles do.
class IconButtonStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // Only this one hint is forced on. Every other hint falls back to the base style.
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

// Boxes carry no icon on their buttons, and their text is in the window's face.
void TestUnit1Window::messageBoxesArePlainInTheWindowFace()
{
    // setStyle applies the style to the whole application. Fusion is set again at the end so later
    // slots run in that style.
    QApplication::setStyle(new IconButtonStyle);
    for (const auto &[icon, buttons] : {std::pair{Messages::Icon::None, Messages::Buttons::Ok},
                                        std::pair{Messages::Icon::Error, Messages::Buttons::Ok},
                                        std::pair{Messages::Icon::Question, Messages::Buttons::OkCancel}}) {
        const std::unique_ptr<QMessageBox> box(
            Messages::createDialog({QStringLiteral("Tessarine"), QStringLiteral("该信息已经拷贝到剪切板."), icon, buttons}));
        // Polishing lets the style decide about button icons before they are inspected.
        box->ensurePolished();
        QVERIFY(!box->buttons().isEmpty());
        for (const QAbstractButton *button : box->buttons())
            QVERIFY2(button->icon().isNull(), qPrintable(button->text()));
        // Both the resolved family and the pixel size must equal the window's, so the box does not
        // fall back to the default font.
        QCOMPARE(QFontInfo(box->font()).family(), QFontInfo(m_form->font()).family());
        QCOMPARE(box->font().pixelSize(), m_form->font().pixelSize());
    }
    QApplication::setStyle(QStringLiteral("Fusion"));
}

void TestUnit1Window::exceptionText_data()
{
    // Together the rows fit one rule: a full stop is added only when the last character's code is
    // greater than '.' (0x2E). So '/' (0x2F), digits, letters, Han and '。' get one; ')' (0x29),
    // ',' (0x2C) and '-' (0x2D) do not. A final '.' is left alone, and empty text stays empty.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter gets a full stop") << "Database closed" << "Database closed.";
    QTest::newRow("full stop kept single") << "Done." << "Done.";
    QTest::newRow("digit is above") << "Error 42" << "Error 42.";
    QTest::newRow("closing parenthesis is below") << "Failed (code 3)" << "Failed (code 3)";
    QTest::newRow("comma is below") << "a," << "a,";
    QTest::newRow("hyphen is below") << "a-" << "a-";
    QTest::newRow("slash is above") << "a/" << "a/.";
    QTest::newRow("Chinese last character") << "数据集已关闭" << "数据集已关闭.";
    QTest::newRow("Chinese full stop is above too") << "出错了。" << "出错了。.";
    QTest::newRow("empty") << "" << "";
}

void TestUnit1Window::exceptionText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(Messages::exceptionText(message), shown);
}

void TestUnit1Window::exceptionLeavingAHandlerIsShown()
{
    // A handler whose statement cannot be opened: the failure's own message, as an error box.
    m_messages->boxes.clear();
    // The connection is closed and pointed at a file in a folder that does not exist. The Refresh
    // click then fails when the query opens. Its message is shown with the path in it, the full
    // stop added, an error icon and OK.
    m_form->ADOConnection1->close();
    m_form->ADOConnection1->setConnectionString(QStringLiteral("Provider=SQLite;Data Source=/nonexistent/_.dll"));
    QTest::mouseClick(m_form->Button_Refresh, Qt::LeftButton);
    QCOMPARE(m_messages->boxes.size(), 1);
    QVERIFY(m_messages->boxes[0].text.contains(QStringLiteral("/nonexistent/_.dll")));
    QVERIFY(m_messages->boxes[0].text.endsWith(u'.'));
    QCOMPARE(m_messages->boxes[0].icon, Messages::Icon::Error);
    QCOMPARE(m_messages->boxes[0].caption, QStringLiteral("Tessarine"));
    QCOMPARE(m_messages->boxes[0].buttons, Messages::Buttons::Ok);
    QVERIFY(!m_form->ADOQuery1->active());

    // Any other event handler: the application catches what leaves it.
    class Thrower final : public QObject {
    public:
        // event throws on every event. sendEvent delivers it at once, so the box must be recorded
        // before sendEvent returns, as the second box after the Refresh failure.
        bool event(QEvent *) override { throw std::runtime_error("Dataset not open"); }
    } thrower;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&thrower, &event);
    QCOMPARE(m_messages->boxes.size(), 2);
    QCOMPARE(m_messages->boxes[1].text, QStringLiteral("Dataset not open."));
    QCOMPARE(m_messages->boxes[1].icon, Messages::Icon::Error);
}

// The macro supplies main for this test class. The .moc include that follows is needed because the
// Q_OBJECT class is declared in this .cpp file.
TESSARINE_WINDOW_TEST_MAIN(TestUnit1Window)

#include "tst_unit1_window.moc"
