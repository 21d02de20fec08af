// The rows of the list view, asked for by index from the result rows: the view holds no
// copy, and only the row count it has been told about is shown.
#pragma once

#include <QAbstractTableModel>

namespace quellar {

class Tt_Data_List;

class TResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TResultModel(QObject* Parent);

    // The rows shown from now on (none before).
    void SetRows(const Tt_Data_List& List);
    // The number of rows shown (the list view's item count).
    void SetRowCount(int Count);

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

private:
    const Tt_Data_List* Rows = nullptr;
    int Shown = 0;
};

} // namespace quellar
