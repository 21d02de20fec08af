// The one crossing between the engine's Shift_JIS text and the UTF-16 of Qt widgets.
#pragma once

#include "common/CodePage.h"

#include <QString>
#include <string>
#include <string_view>

inline QString SjisToQString(std::string_view Sjis) {
    return QString::fromStdU16String(SjisToUtf16(Sjis));
}

inline std::string QStringToSjis(const QString& Text) {
    return Utf16ToSjis(Text.toStdU16String());
}
