#pragma once

#include <QString>

#include <exception>

// The banner text of a failed request of the signed-out screens: the AuthException's
// own message, else "Unexpected error: " and what went wrong.
QString taverinAuthFailureText(std::exception_ptr failure);
