#include "quellar/db/DbErrors.h"

#include "common/CodePage.h"
#include "common/LibFile.h"
#include "quellar/db/XMLErrors.h"

#include <cerrno>
#include <exception>

namespace quellar {

namespace {

// " 3行5桁目で", or empty when the parser gave no position.
std::string WhereItStopped() {
    try {
        throw;
    } catch (const EXMLParseError& Error) {
        const TParseDiagnostic& At = Error.Diagnostic();
        if (At.StartLine > 0 && At.StartColumn > 0)
            return std::to_string(At.StartLine) + Sjis("行") + std::to_string(At.StartColumn) +
                   Sjis("桁目で");
    } catch (...) {
    }
    return {};
}

} // namespace

void RaiseUnreadable(const std::string& Kind, const std::string& Empty,
                     const std::string& FileName) {
    try {
        throw;
    } catch (const EFileError& Error) {
        // EIO is what a file too short to be a store says, as a read that failed would.
        if (Error.ErrorCode() != EIO)
            throw;
    } catch (...) {
    }
    throw EDbDamaged(Kind + "(" + Utf8ToSjis(FileName) + Sjis(")は") + WhereItStopped() +
                         Sjis("壊れているので、コピーから戻すか、別の場所へ移して空の") + Empty +
                         Sjis("から始めてください。"),
                     CurrentErrorText());
}

std::string CurrentErrorText() {
    try {
        throw;
    } catch (const std::exception& Error) {
        return Error.what();
    } catch (...) {
        return {};
    }
}

} // namespace quellar
