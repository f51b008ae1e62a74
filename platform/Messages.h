// Messages: the program's message boxes.
//
// Every box goes through one presenter. The real one shows a modal QMessageBox; tests install their
// own to record boxes and choose the answer, so no test ever waits on a dialog.
#pragma once

#include <QString>

class QMessageBox;
class QWidget;

#include <exception>
#include <functional>

namespace Messages {

enum class Icon { None, Error, Question };
enum class Buttons { Ok, OkCancel };

struct Box {
    QString caption;
    QString text;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
};

// Shows the box and returns true when the user chose OK.
using Presenter = std::function<bool(const Box &box)>;

// The dialog that the real presenter shows for a box (caller owns it).
QMessageBox *createDialog(const Box &box, QWidget *parent = nullptr);

// Replaces the presenter; an empty one restores the real dialogs.
void setPresenter(Presenter presenter);

// A box captioned with the application's title, no icon and one OK button.
void showMessage(const QString &text);

// The question box with OK and Cancel; true for OK.
bool confirm(const QString &text);

// What the application shows for an exception that left an event handler: its own message, with a
// full stop added when its last character's code is above that of the full stop, and the error icon.
void showException(const std::exception &error);
QString exceptionText(const QString &message);

} // namespace Messages
