// A table whose rows live elsewhere and are asked for by index: the view holds no copy,
// and only the row count it has been told about is shown. Both windows' lists are one.
#pragma once

#include <QAbstractTableModel>

class TShownRowsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The number of rows shown (the list view's item count): rows added at the end are
    // inserted, fewer rows reset the view.
    void SetRowCount(int Count);

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;

protected:
    // Forgets every shown row at once, within a model reset of the caller's.
    void ForgetShownRows() { Shown = 0; }

private:
    int Shown = 0;
};
