// Skin: gives the main window and its standard controls the program's look.
//
// The look is a Qt style sheet carried in the resources. Its rules select controls by the dynamic
// property skin="true", which apply() sets on the window and on every control below it, except on a
// control whose "tag" property is the skin's disable tag (99): such a control keeps the plain style.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

class Skin final : public QObject {
    Q_OBJECT

public:
    explicit Skin(QObject *parent = nullptr);

    bool active() const { return m_active; }
    int disableTag() const { return m_disableTag; }
    void setDisableTag(int tag) { m_disableTag = tag; }
    // The resource path of the style sheet.
    QString styleSheetPath() const { return m_styleSheetPath; }
    void setStyleSheetPath(const QString &path) { m_styleSheetPath = path; }

    // Skins the window and every control in it. Throws std::runtime_error when the sheet is missing.
    void apply(QWidget *window);

private:
    bool m_active = false;
    int m_disableTag = 99;
    QString m_styleSheetPath = QStringLiteral(":/skin/tessarine.qss");
};
