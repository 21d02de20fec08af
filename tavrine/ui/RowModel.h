// The rows of the list view, asked for by index from the row list.
#pragma once

#include "common/form/ShownRowsModel.h"

namespace tavrine {

class Tt_Data_List;

class TRowModel : public TShownRowsModel {
    Q_OBJECT
public:
    TRowModel(const Tt_Data_List& Rows, QObject* Parent);

    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

private:
    const Tt_Data_List& Rows;
};

} // namespace tavrine
