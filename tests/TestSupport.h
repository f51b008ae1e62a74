// TestSupport: what several tests share: a plain connection of their own to a database file (to read
// back what the program wrote), wheel events and the program's wheel hook.
#pragma once

#include "DataGrid.h"
#include "DataSource.h"
#include "DbQuery.h"

#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

// A name for a plain connection that no other one in the process has.
inline QString plainConnectionName()
{
    static int serial = 0;
    return QStringLiteral("plain-%1").arg(++serial);
}

// Runs `work` on a plain Qt connection of its own to the file, then removes that connection, also when
// `work` throws.
template <typename Work>
void withPlainConnection(const QString &path, Work work)
{
    const QString name = plainConnectionName();
    const auto remove = qScopeGuard([&] { QSqlDatabase::removeDatabase(name); });
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    const auto close = qScopeGuard([&] { db.close(); db = QSqlDatabase(); });
    db.setDatabaseName(path);
    QVERIFY2(db.open(), qPrintable(db.lastError().text()));
    work(db);
}

// The rows a statement gives on a plain connection of its own, every value as text ("<null>" for null).
inline QList<QStringList> plainRows(const QString &path, const QString &statement)
{
    QList<QStringList> rows;
    withPlainConnection(path, [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
        while (query.next()) {
            QStringList row;
            for (int field = 0; field < query.record().count(); ++field)
                row.append(query.value(field).isNull() ? QStringLiteral("<null>") : query.value(field).toString());
            rows.append(row);
        }
    });
    return rows;
}

// The first value of every row.
inline QStringList plainColumn(const QString &path, const QString &statement)
{
    QStringList values;
    for (const QStringList &row : plainRows(path, statement))
        values.append(row.value(0));
    return values;
}

// A wheel turn of `delta` (120 a notch, negative towards the user) at a point of the target.
inline QWheelEvent wheelEvent(QWidget *target, int delta)
{
    const QPointF local(10, 10);
    return QWheelEvent(local, target->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
}

// A wheel message as a grid's window procedure receives it for a turn of `delta` (120 a notch,
// negative towards the user): the distance in the high 16 bits of wParam.
inline WindowMessage wheelMessage(int delta)
{
    WindowMessage message;
    message.msg = WindowMessage::MouseWheel;
    message.wParam = quint32(quint16(qint16(delta))) << 16;
    return message;
}

// The program's wheel hook (TForm1::GridWndProc) on a grid of a test's own: each wheel message moves the
// grid's data set by one row, towards the user to the next one; every other message goes on to the
// procedure it replaced.
inline void installWheelHook(DataGrid *grid)
{
    grid->setWindowProc([grid, old = grid->windowProc()](WindowMessage &message) {
        if (message.msg == WindowMessage::MouseWheel)
            grid->dataSource()->dataSet()->moveBy(message.wheelDelta() < 0 ? 1 : -1);
        else
            old(message);
    });
}
