#include "quellar/db/DbErrors.h"

#include <exception>

namespace quellar {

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
