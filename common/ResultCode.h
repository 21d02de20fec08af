// How a run of either program ended, as the windows tell it in their message boxes.
#pragma once

enum class TResultCode : int {
    None = 0,        // cancelled, or already told: no box
    Finished = 100,  // "正常終了しました。"
    Failed = 200,    // "異常終了しました。"
    DbDamaged = 300, // "データベースが壊れています。"
    Stopped = 888,   // "中断しました。"
};

// The number a result code is known by outside the engine (return values of the runs,
// the box table).
constexpr int ResultCodeNumber(TResultCode Code) {
    return static_cast<int>(Code);
}

// A number from outside the engine as a result code; any number keeps its value.
constexpr TResultCode ResultCodeOf(int Number) {
    return static_cast<TResultCode>(Number);
}
