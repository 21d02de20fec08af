#include "quellar/ui/ResultModel.h"

#include "common/form/QtText.h"
#include "quellar/investigate/ResultRows.h"

#include <array>

namespace quellar {

namespace {

// The columns in the order of the list view, each with the row field it shows.
struct TColumn {
    const char16_t* Caption;
    Tt_Data::TField Field;
};

const std::array<TColumn, 8> kColumns = {{
    {u"日付", Tt_Data::kDate},
    {u"IPアドレス", Tt_Data::kAddress},
    {u"IPアドレス範囲", Tt_Data::kRange},
    {u"ネットワーク名", Tt_Data::kNetName},
    {u"組織名", Tt_Data::kOrgName},
    {u"国名", Tt_Data::kCountry},
    {u"参照サーバ", Tt_Data::kServer},
    {u"通知アドレス", Tt_Data::kMailTo},
}};

} // namespace

TResultModel::TResultModel(QObject* Parent) : TShownRowsModel(Parent) {}

void TResultModel::SetRows(const Tt_Data_List& List) {
    beginResetModel();
    Rows = &List;
    ForgetShownRows();
    endResetModel();
}

int TResultModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(kColumns.size());
}

QVariant TResultModel::data(const QModelIndex& Index, int Role) const {
    // The row list may have been emptied by a new run before the view heard of it.
    if (Role != Qt::DisplayRole || !Rows || !Index.isValid() || Index.row() >= Rows->Count() ||
        Index.column() >= columnCount())
        return {};
    const Tt_Data& Row = (*Rows)[Index.row()];
    return SjisToQString(Row.Text(kColumns[static_cast<std::size_t>(Index.column())].Field));
}

QVariant TResultModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole || Section < 0 ||
        Section >= columnCount())
        return {};
    return QString::fromUtf16(kColumns[static_cast<std::size_t>(Section)].Caption);
}

} // namespace quellar
