#include "common/CodePage.h"
#include "quellar/db/UnitModule.h"

#include <string>

namespace quellar {

TXMLDb::TXMLDb() {
    InitHandlers(); // the base constructor could only set its own
}

void TXMLDb::Clear() {
    TXMLTag::Clear();
    LastPercent = -1;
}

void TXMLDb::InitHandlers() {
    TXMLTag::InitHandlers();
    OnNodeInserted = [this](TXMLNode, int Depth) { NodeInserted(Depth); };
}

void TXMLDb::NodeInserted(int Depth) {
    if (Depth == 2) // one range below the root
        ShowProgress();
}

void TXMLDb::ShowProgress() {
    if (!StatusBar)
        return;
    const int Percent = GetProgress();
    if (Percent == LastPercent)
        return;
    LastPercent = Percent;
    StatusBar->SetStatusText(Sjis("データベース読み込み中(" + std::to_string(Percent) + "%)..."));
    StatusBar->ProcessMessages();
}

} // namespace quellar
