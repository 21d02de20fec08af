#include "common/form/FileDialogLocale.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace Dialogs {

namespace {

// The columns of Qt's file list model.
constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 3;

class TDefaultLocaleFiles : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& Index, int Role) const override {
        const auto* Files = qobject_cast<const QFileSystemModel*>(sourceModel());
        const int Column = Index.column();
        if (Role != Qt::DisplayRole || Files == nullptr ||
            (Column != kSizeColumn && Column != kDateColumn))
            return QIdentityProxyModel::data(Index, Role);
        const QModelIndex Source = mapToSource(Index);
        if (Column == kDateColumn)
            return QLocale().toString(Files->lastModified(Source), QLocale::ShortFormat);
        // A folder shows no size, as Qt's own column has it.
        return Files->isDir(Source) ? QString() : QLocale().formattedDataSize(Files->size(Source));
    }
};

} // namespace

void ShowSizesAndDatesInDefaultLocale(QFileDialog& Dialog) {
    // The dialog owns the proxy.
    Dialog.setProxyModel(new TDefaultLocaleFiles(&Dialog));
}

} // namespace Dialogs
