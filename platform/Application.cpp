#include "Application.h"

#include "Messages.h"

#include <stdexcept>

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        Messages::showException(error);
    } catch (...) {
        Messages::showException(std::runtime_error("Unknown error"));
    }
    return false;
}
