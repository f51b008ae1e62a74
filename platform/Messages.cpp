#include "Messages.h"

#include "Fonts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <memory>

namespace Messages {

namespace {

bool showDialog(const Box &box)
{
    const std::unique_ptr<QMessageBox> dialog(createDialog(box, QApplication::activeWindow()));
    return dialog->exec() == QMessageBox::Ok;
}

Presenter &presenter()
{
    static Presenter current;
    return current;
}

bool present(const Box &box)
{
    return presenter() ? presenter()(box) : showDialog(box);
}

} // namespace

QMessageBox *createDialog(const Box &box, QWidget *parent)
{
    auto *dialog = new QMessageBox(box.icon == Icon::Error      ? QMessageBox::Critical
                                   : box.icon == Icon::Question ? QMessageBox::Question
                                                                : QMessageBox::NoIcon,
                                   box.caption, box.text,
                                   box.buttons == Buttons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel
                                                                    : QMessageBox::Ok,
                                   parent);
    dialog->setTextFormat(Qt::PlainText);
    // The window's face, and plain buttons: some styles put icons on a box's standard buttons.
    dialog->setFont(Fonts::song(13));
    for (QAbstractButton *button : dialog->buttons())
        button->setIcon(QIcon());
    return dialog;
}

void setPresenter(Presenter replacement)
{
    presenter() = std::move(replacement);
}

void showMessage(const QString &text)
{
    present({QApplication::applicationDisplayName(), text, Icon::None, Buttons::Ok});
}

bool confirm(const QString &text)
{
    return present({QApplication::applicationDisplayName(), text, Icon::Question, Buttons::OkCancel});
}

QString exceptionText(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void showException(const std::exception &error)
{
    present({QApplication::applicationDisplayName(), exceptionText(QString::fromUtf8(error.what())),
             Icon::Error, Buttons::Ok});
}

} // namespace Messages
