// The rows of the list view, asked for by index from the result rows.
#pragma once

#include "common/form/ShownRowsModel.h"

namespace quellar {

class Tt_Data_List;

class TResultModel : public TShownRowsModel {
    Q_OBJECT
public:
    explicit TResultModel(QObject* Parent);

    // The rows shown from now on (none before).
    void SetRows(const Tt_Data_List& List);
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

private:
    const Tt_Data_List* Rows = nullptr;
};

} // namespace quellar
