/*
 * Defines the stop exception, whose message is the Shift_JIS "stopped" text.
 */
#include "common/RunContext.h"

#include "common/CodePage.h"

EExecSuspend::EExecSuspend() : std::runtime_error(Sjis("中断しました。")) {}
