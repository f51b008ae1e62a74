// The detail pane of the main window: a click on an entry shows it, Copy puts it on the clipboard.
#include "MessageRecorder.h"
#include "TestSupport.h"
#include "WindowTestMain.h"
#include "Unit1.h"

#include "Application.h"
#include "DataGrid.h"
#include "DataGridColumn.h"
#include "DbQuery.h"
#include "DetailText.h"
#include "KeywordBox.h"
#include "ShellFolder.h"
#include "StoryKey.h"

#include <QClipboard>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <memory>

class TestUnit1Detail final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void clickShowsTheEntry();
    void everyColumnGivesTheSameText();
    void storyKeySetting();
    void copy();
    void copyWithAnEmptyPane();
    void copyTakesWhatTheUserTyped();
    void paneHidesItsSelectionWithoutTheFocus();
    void paneKeepsItsTextUntilTheNextClick();

private:
    void clickRow(int row, int column = 1);
    QString expectedText(int row, const QString &key = StoryKey::Default) const;

    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<TForm1> m_form;
};

void TestUnit1Detail::init()
{
    QDir(ShellFolder::path(ShellFolder::UserData)).removeRecursively();
    QSettings(QStringLiteral("Quorrel"), QStringLiteral("Tessarine")).remove(StoryKey::SettingName);
    m_messages = std::make_unique<MessageRecorder>();
    m_form = std::make_unique<TForm1>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(m_messages->boxes.isEmpty());
}

void TestUnit1Detail::cleanup()
{
    m_form.reset();
    m_messages.reset();
    QSettings(QStringLiteral("Quorrel"), QStringLiteral("Tessarine")).remove(StoryKey::SettingName);
}

void TestUnit1Detail::clickRow(int row, int column)
{
    DataGrid *grid = m_form->DBGrid1;
    const QModelIndex index = grid->model()->index(row, column);
    grid->scrollTo(index);
    const QRect cell = grid->visualRect(index);
    QVERIFY(cell.isValid());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QCOMPARE(m_form->ADOQuery1->recNo(), row);
}

QString TestUnit1Detail::expectedText(int row, const QString &key) const
{
    const DbQuery *query = m_form->ADOQuery1;
    return DetailText::compose(query->text(row, 1), query->text(row, 2), query->text(row, 3), query->text(row, 4), key);
}

void TestUnit1Detail::clickShowsTheEntry()
{
    clickRow(3);
    const QString text = m_form->Memo_Info->toPlainText();
    const DbQuery *query = m_form->ADOQuery1;
    // The pane shows the composed text, its CR LF line breaks as lines.
    QCOMPARE(text, expectedText(3).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QVERIFY(text.startsWith(QStringLiteral("[成语] ") + query->text(3, 1) + QStringLiteral("\n\n[读音] ") + query->text(3, 2)));
    // The story is readable Chinese, not its stored hexadecimal form.
    const QString story = text.section(QStringLiteral("[故事] \n"), 1).section(QStringLiteral("\n\n[出处] "), 0, 0);
    QVERIFY(story.size() >= 80);
    QVERIFY(!story.contains(query->text(3, 3).left(16)));
    QVERIFY(std::any_of(story.cbegin(), story.cend(), [](QChar c) { return c.script() == QChar::Script_Han; }));
    QVERIFY(m_messages->boxes.isEmpty());
}

void TestUnit1Detail::everyColumnGivesTheSameText()
{
    for (int column = 0; column < 5; ++column)
        m_form->DBGrid1->column(column)->setVisible(true);
    clickRow(7, 1);
    const QString first = m_form->Memo_Info->toPlainText();
    for (int column : {0, 2, 3, 4}) {
        m_form->Memo_Info->clear();
        clickRow(7, column);
        QCOMPARE(m_form->Memo_Info->toPlainText(), first);
    }
}

void TestUnit1Detail::storyKeySetting()
{
    // Under another key the stored stories decode to something else; the other sections stay.
    const QString underDefaultKey = expectedText(2).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString story = underDefaultKey.section(QStringLiteral("[故事] \n"), 1).section(QStringLiteral("\n\n[出处] "), 0, 0);
    QSettings(QStringLiteral("Quorrel"), QStringLiteral("Tessarine")).setValue(StoryKey::SettingName, QStringLiteral("20130407"));
    clickRow(2);
    const QString underOtherKey = m_form->Memo_Info->toPlainText();
    QVERIFY(underOtherKey.startsWith(underDefaultKey.section(QStringLiteral("[故事]"), 0, 0)));
    QVERIFY(!underOtherKey.contains(story));

    QSettings(QStringLiteral("Quorrel"), QStringLiteral("Tessarine")).remove(StoryKey::SettingName);
    clickRow(2);
    QCOMPARE(m_form->Memo_Info->toPlainText(), underDefaultKey);
}

void TestUnit1Detail::copy()
{
    QApplication::clipboard()->setText(QStringLiteral("before"));
    clickRow(1);
    QTest::mouseClick(m_form->Button_Copy, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("该信息已经拷贝到剪切板.")});
    QCOMPARE(QApplication::clipboard()->text(), m_form->Memo_Info->toPlainText());
    QVERIFY(QApplication::clipboard()->text().startsWith(QStringLiteral("[成语] ")));
}

void TestUnit1Detail::copyWithAnEmptyPane()
{
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::mouseClick(m_form->Button_Copy, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("请选择一条信息再复制！")});
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
}

void TestUnit1Detail::copyTakesWhatTheUserTyped()
{
    clickRow(1);
    m_form->Memo_Info->moveCursor(QTextCursor::End);
    QTest::keyClicks(m_form->Memo_Info, QStringLiteral(" note"));
    QTest::mouseClick(m_form->Button_Copy, Qt::LeftButton);
    QVERIFY(QApplication::clipboard()->text().endsWith(QStringLiteral(" note")));
    QCOMPARE(QApplication::clipboard()->text(), m_form->Memo_Info->toPlainText());
}

// Pixels of the pane painted in the given colour.
static int pixelsOf(QPlainTextEdit *pane, const QColor &colour)
{
    const QImage image = pane->viewport()->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour;
    return count;
}

void TestUnit1Detail::paneHidesItsSelectionWithoutTheFocus()
{
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    clickRow(1);
    QTest::mouseClick(m_form->Button_Copy, Qt::LeftButton);
    QPlainTextEdit *pane = m_form->Memo_Info;
    QVERIFY(pane->textCursor().hasSelection());

    // Selected and focused: the selection shows in its colour.
    pane->setFocus();
    QTRY_VERIFY(pane->hasFocus());
    const QColor selection = pane->palette().color(QPalette::Active, QPalette::Highlight);
    QVERIFY(selection != pane->palette().color(QPalette::Active, QPalette::Base));
    QVERIFY(pixelsOf(pane, selection) > 1000);

    // The focus elsewhere: the text reads as plain text again, and the selection is still there.
    m_form->searchkeyword->setFocus();
    QTRY_VERIFY(!pane->hasFocus());
    QCOMPARE(pixelsOf(pane, selection), 0);
    QVERIFY(pane->textCursor().hasSelection());
}

void TestUnit1Detail::paneKeepsItsTextUntilTheNextClick()
{
    clickRow(4);
    const QString shown = m_form->Memo_Info->toPlainText();
    m_form->searchkeyword->setText(m_form->ADOQuery1->text(9, 1));
    QTest::mouseClick(m_form->Button_Search, Qt::LeftButton);
    QCOMPARE(m_form->Memo_Info->toPlainText(), shown);
    QTest::mouseClick(m_form->Button_Refresh, Qt::LeftButton);
    WindowMessage wheel = wheelMessage(-120);
    m_form->DBGrid1->windowProc()(wheel);
    QCOMPARE(m_form->Memo_Info->toPlainText(), shown);
    clickRow(9);
    QVERIFY(m_form->Memo_Info->toPlainText() != shown);
}

TESSARINE_WINDOW_TEST_MAIN(TestUnit1Detail)

#include "tst_unit1_detail.moc"
