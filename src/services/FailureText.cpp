/*
 * Turns a caught failure into the text to show for it, by rethrowing it and letting the first
 * handler that matches its type choose the wording.
 */
#include "services/FailureText.h"

#include "services/APIError.h"
#include "services/InstallError.h"
#include "services/UpdateError.h"
#include "utilities/DescribedError.h"

namespace kavoro {

QString failureText(std::exception_ptr failure) {
    try {
        // The pointer must not be null, because std::rethrow_exception requires an exception to
        // throw.
        std::rethrow_exception(failure);
    } catch (const APIError& e) {
        return e.displayText();
    } catch (const InstallError& e) {
        return e.displayText();
    } catch (const UpdateError& e) {
        return e.displayText();
    } catch (const DescribedError& e) {
        return e.displayText();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

} // namespace kavoro
