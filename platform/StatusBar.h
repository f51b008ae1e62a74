// StatusBar: a bar of fixed-width text panels along the bottom of the window.
#pragma once

#include <QFrame>
#include <QList>

class QLabel;

class StatusBar final : public QFrame {
    Q_OBJECT

public:
    explicit StatusBar(QWidget *parent = nullptr);

    void addPanel(int width, const QString &text = QString());
    int panelCount() const { return static_cast<int>(m_panels.size()); }
    QString panelText(int index) const;
    void setPanelText(int index, const QString &text);
    int panelWidth(int index) const;

private:
    QList<QLabel *> m_panels;
};
