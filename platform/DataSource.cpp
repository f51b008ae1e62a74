#include "DataSource.h"

#include "DbQuery.h"

DataSource::DataSource(QObject *parent) : QObject(parent) {}

DataSource::~DataSource() = default;

DbQuery *DataSource::dataSet() const
{
    return m_dataSet.data();
}

void DataSource::setDataSet(DbQuery *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    if (dataSet) {
        // The controls let go of a data set that goes away before its data source.
        connect(dataSet, &QObject::destroyed, this, [this] { emit dataSetChanged(nullptr); });
    }
    emit dataSetChanged(dataSet);
}
