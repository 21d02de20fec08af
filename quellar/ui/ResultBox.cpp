#include "quellar/ui/ResultBox.h"

namespace quellar {

std::optional<TResultBox> ResultBoxFor(int Code) {
    struct TKnown {
        int Code;
        const char16_t* Text;
        const char16_t* Caption;
        QMessageBox::Icon Icon;
    };
    static constexpr TKnown Known[] = {
        {100, u"正常終了しました。", u"確認", QMessageBox::Information},
        {200, u"異常終了しました。", u"エラー", QMessageBox::Critical},
        {300, u"データベースが壊れています。", u"エラー", QMessageBox::Critical},
        {888, u"中断しました。", u"警告", QMessageBox::Warning},
    };
    if (Code == 0)
        return std::nullopt;
    for (const TKnown& Box : Known)
        if (Box.Code == Code)
            return TResultBox{QString::fromUtf16(Box.Text), QString::fromUtf16(Box.Caption),
                              Box.Icon};
    return TResultBox{QStringLiteral("未知のエラーが発生しました。"), QStringLiteral("エラー"),
                      QMessageBox::Critical};
}

} // namespace quellar
