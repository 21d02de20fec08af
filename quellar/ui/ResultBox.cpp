/*
 * Maps the result code of a run to the text, caption and icon of its message box, through a fixed
 * table of four known codes.
 */
#include "quellar/ui/ResultBox.h"

#include "common/ResultCode.h"

namespace quellar {

std::optional<TResultBox> ResultBoxFor(int Code) {
    struct TKnown {
        TResultCode Code;
        const char16_t* Text;
        const char16_t* Caption;
        QMessageBox::Icon Icon;
    };
    static constexpr TKnown Known[] = {
        {TResultCode::Finished, u"正常終了しました。", u"確認", QMessageBox::Information},
        {TResultCode::Failed, u"異常終了しました。", u"エラー", QMessageBox::Critical},
        {TResultCode::DbDamaged, u"データベースが壊れています。", u"エラー", QMessageBox::Critical},
        {TResultCode::Stopped, u"中断しました。", u"警告", QMessageBox::Warning},
    };
    // A code that maps to None gets no box at all.
    if (ResultCodeOf(Code) == TResultCode::None)
        return std::nullopt;
    for (const TKnown& Box : Known)
        if (Box.Code == ResultCodeOf(Code))
            return TResultBox{QString::fromUtf16(Box.Text), QString::fromUtf16(Box.Caption),
                              Box.Icon};
    // Any code the table does not hold gets a generic critical error box.
    return TResultBox{QStringLiteral("未知のエラーが発生しました。"), QStringLiteral("エラー"),
                      QMessageBox::Critical};
}

} // namespace quellar
