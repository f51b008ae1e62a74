// DataSource: links data-aware controls to a query data set.
//
// A grid shows the data set that its data source names. With automatic editing on (the default),
// typing into a control puts the current row into the Edit state by itself; with it off the row has
// to be put into Edit (or Insert) by code before a control can change it.
#pragma once

#include <QObject>
#include <QPointer>

class DbQuery;

class DataSource final : public QObject {
    Q_OBJECT

public:
    explicit DataSource(QObject *parent = nullptr);
    ~DataSource() override;

    // The data set; null when none is set or the one set was destroyed.
    DbQuery *dataSet() const;
    void setDataSet(DbQuery *dataSet);

    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }

signals:
    void dataSetChanged(DbQuery *dataSet); // also with null when the data set is destroyed

private:
    QPointer<DbQuery> m_dataSet;
    bool m_autoEdit = true;
};
