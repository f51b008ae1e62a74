// Unit1: the main window, TForm1, with every component and every handler of the program.
//
// The window lists the idioms in a grid, searches them, shows the chosen entry with its deciphered
// story in a text pane and copies it; the About page links to the maker's sites. The data file is
// written from the embedded database when the window is created and deleted when it closes.
#pragma once

#include "WindowMessage.h"

#include <QString>
#include <QWidget>

class ClickLabel;
class DataGrid;
class DataSource;
class DbConnection;
class DbQuery;
class KeywordBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class Skin;
class StatusBar;
class StorySearch;

class TForm1 final : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Components, as the window lays them out.
    QLabel *Image1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    KeywordBox *searchkeyword = nullptr;
    QPushButton *Button_Search = nullptr;
    QPushButton *Button_Refresh = nullptr;
    QPushButton *Button_Copy = nullptr;
    DataGrid *DBGrid1 = nullptr;
    QPlainTextEdit *Memo_Info = nullptr;
    QWidget *TabSheet2 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Edit_SoftVer = nullptr;
    ClickLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    ClickLabel *Label15 = nullptr;
    ClickLabel *Label5 = nullptr;
    QPushButton *Button_Web = nullptr;
    QPushButton *Button_Updata = nullptr;
    QPushButton *Button_Close = nullptr;
    StatusBar *StatusBar1 = nullptr;
    DbConnection *ADOConnection1 = nullptr;
    DbQuery *ADOQuery1 = nullptr;
    DataSource *DataSource1 = nullptr;
    Skin *SkinData1 = nullptr;

    // Window events.
    void FormCreate();
    void FormClose();

    // Listing and search.
    void Button_RefreshClick();
    void Button_SearchClick();
    void searchkeywordClick();
    void searchkeywordDblClick();
    void searchkeywordEnter();

    // Detail and copy.
    void DBGrid1CellClick(int column);
    void Button_CopyClick();

    // Links and closing.
    void Button_WebClick();
    void Button_UpdataClick();
    void Label3Click();
    void Label5Click();
    void Label15Click();
    void Button_CloseClick();

    // The grid's window procedure while the wheel hook is installed.
    void GridWndProc(WindowMessage &Message);

    // The button that Enter presses, if any.
    QPushButton *defaultButton() const { return m_defaultButton; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void createComponents();
    void createSearchPage();
    void createAboutPage();
    void setTabOrders();
    void setAccessibleNames();
    QString GetSpecialFolderPath(int csidl) const;
    QString dataFilePath() const;
    void replaceStatement(const QString &statement);
    void applyColumnLayout();
    QString listingCountLine() const;
    void openLink(const QString &prefix);

    WindowProcedure OldGridWnd;
    StorySearch *m_storySearch = nullptr;
    QPushButton *m_defaultButton = nullptr;
    bool m_closed = false;
    bool m_painted = false;
};

extern TForm1 *Form1;
