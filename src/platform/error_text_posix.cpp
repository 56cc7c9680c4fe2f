/*
 * Returns the standard library's message for the error unchanged.
 */
#include "platform/error_text.h"

namespace korvalin {

std::string error_text(const std::error_code& error) {
    return error.message();
}

}  // namespace korvalin
