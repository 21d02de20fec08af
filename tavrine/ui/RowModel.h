// The rows of the list view, asked for by index from the row list: the view holds no
// copy, and only the row count it has been told about is shown.
#pragma once

#include <QAbstractTableModel>

namespace tavrine {

class Tt_Data_List;

class TRowModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TRowModel(const Tt_Data_List& Rows, QObject* Parent);

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

    // The number of rows shown (the list view's item count).
    void SetRowCount(int Count);

private:
    const Tt_Data_List& Rows;
    int Shown = 0;
};

} // namespace tavrine
