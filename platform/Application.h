// Application: the program's application object.
//
// Every event goes through notify(); an exception that leaves an event handler is caught there and
// shown through Messages::showException, and the program carries on, as a desktop application's
// default exception handler does.
#pragma once

#include <QApplication>

class Application final : public QApplication {
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
