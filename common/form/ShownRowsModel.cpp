/*
 * A model that shows the first Shown rows of data it does not hold, growing by row insertions and
 * shrinking by a model reset.
 */
#include "common/form/ShownRowsModel.h"

void TShownRowsModel::SetRowCount(int Count) {
    if (Count == Shown)
        return;
    if (Count > Shown) {
        beginInsertRows(QModelIndex(), Shown, Count - 1);
        Shown = Count;
        endInsertRows();
    } else {
        beginResetModel();
        Shown = Count;
        endResetModel();
    }
}

int TShownRowsModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : Shown;
}
