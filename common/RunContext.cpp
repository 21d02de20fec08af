#include "RunContext.h"

#include "CodePage.h"

EExecSuspend::EExecSuspend() : std::runtime_error(Sjis("中断しました。")) {}
