// Qt's file dialog writes file sizes and dates in the system's locale, not in the one the
// windows set for all of Qt (Japanese): these show them in the latter.
#pragma once

class QFileDialog;

namespace Dialogs {

// Sizes and modification dates of Dialog's file list in QLocale(), the default locale.
// A dialog of the desktop's own (not Qt's widgets) is left as it is.
void ShowSizesAndDatesInDefaultLocale(QFileDialog& Dialog);

} // namespace Dialogs
