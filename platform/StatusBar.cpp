#include "StatusBar.h"

#include <QHBoxLayout>
#include <QLabel>

StatusBar::StatusBar(QWidget *parent) : QFrame(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(2);
    layout->addStretch();
}

void StatusBar::addPanel(int width, const QString &text)
{
    auto *panel = new QLabel(text, this);
    panel->setObjectName(QStringLiteral("StatusPanel%1").arg(m_panels.size()));
    panel->setFixedWidth(width);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setTextFormat(Qt::PlainText);
    auto *layout = static_cast<QHBoxLayout *>(this->layout());
    layout->insertWidget(static_cast<int>(m_panels.size()), panel);
    m_panels.append(panel);
}

QString StatusBar::panelText(int index) const
{
    return m_panels.at(index)->text();
}

void StatusBar::setPanelText(int index, const QString &text)
{
    m_panels.at(index)->setText(text);
}

int StatusBar::panelWidth(int index) const
{
    return m_panels.at(index)->width();
}
