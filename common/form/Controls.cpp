/*
 * Sets up a table view as a read-only list of rows, picked one whole row at a time.
 */
#include "common/form/Controls.h"

#include <QHeaderView>
#include <QTableView>

namespace Controls {

void SetUpRowList(QTableView& View) {
    View.setEditTriggers(QAbstractItemView::NoEditTriggers);
    View.setSelectionBehavior(QAbstractItemView::SelectRows);
    View.setSelectionMode(QAbstractItemView::SingleSelection);
    View.setShowGrid(false);
    View.setWordWrap(false);
    View.verticalHeader()->hide();
    View.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row height follows the view's font: a font line height of 15 pixels gives rows of 19.
    View.verticalHeader()->setDefaultSectionSize(View.fontMetrics().height() + 4);
}

} // namespace Controls
