// What the extraction run asks of the program that shows its rows.
#pragma once

#include "common/RunContext.h"

namespace tavrine {

// What the run asks of the program that shows its rows (window, command line, test).
class TExtractContext : public TRunContext {
public:
    // Rows the view currently shows, and bringing it up to Count rows (the view then
    // shows the last row, repaints and lets pending events run).
    virtual int ViewItemCount() const { return 0; }
    virtual void SetViewItemCount(int /*Count*/) {}
    // A date was attached to rows already shown.
    virtual void RepaintView() {}
    // False when status texts go nowhere: the run then does not build them.
    virtual bool ShowsStatus() const { return true; }
    // False while a status text given now would not be shown anyway (the screen follows
    // a run only a few times a second): the run then does not build it.
    virtual bool StatusDue() const { return true; }
};

} // namespace tavrine
