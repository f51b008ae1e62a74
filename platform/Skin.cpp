#include "Skin.h"

#include <QFile>
#include <QStyle>
#include <QWidget>

#include <stdexcept>

Skin::Skin(QObject *parent) : QObject(parent) {}

void Skin::apply(QWidget *window)
{
    QFile sheet(m_styleSheetPath);
    if (!sheet.open(QIODevice::ReadOnly))
        throw std::runtime_error("Skin style sheet missing: " + m_styleSheetPath.toStdString());

    const auto mark = [this](QWidget *widget) {
        const bool skinned = widget->property("tag").toInt() != m_disableTag;
        widget->setProperty("skin", skinned);
    };
    mark(window);
    for (QWidget *child : window->findChildren<QWidget *>())
        mark(child);
    window->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    m_active = true;
}
