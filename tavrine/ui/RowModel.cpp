/*
 * Serves the extracted rows to a table view as three columns (address, date, detail), reading each
 * cell on demand from the row list held by reference and converting its Shift_JIS text to QString;
 * header captions are fixed text.
 */
#include "tavrine/ui/RowModel.h"

#include "common/form/QtText.h"
#include "tavrine/ExtractedRows.h"

namespace tavrine {

TRowModel::TRowModel(const Tt_Data_List& Rows, QObject* Parent)
    : TShownRowsModel(Parent), Rows(Rows) {}

int TRowModel::columnCount(const QModelIndex& Parent) const {
    // The table is flat: only the root index has columns.
    return Parent.isValid() ? 0 : 3;
}

QVariant TRowModel::data(const QModelIndex& Index, int Role) const {
    // The row list may have been emptied by a new run before the view heard of it.
    if (Role != Qt::DisplayRole || !Index.isValid() || Index.row() >= Rows.Count())
        return {};
    // The bounds check above returns an empty value for an index past the current rows, so this
    // read stays in range.
    const Tt_Data& Row = Rows[Index.row()];
    switch (Index.column()) {
    case 0:
        return SjisToQString(Row.Address);
    case 1:
        return SjisToQString(Row.Date);
    case 2:
        return SjisToQString(Row.Detail);
    default:
        return {};
    }
}

QVariant TRowModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole)
        return {};
    switch (Section) {
    case 0:
        return QStringLiteral("IPアドレス");
    case 1:
        return QStringLiteral("日付");
    case 2:
        return QStringLiteral("詳細");
    default:
        return {};
    }
}

} // namespace tavrine
