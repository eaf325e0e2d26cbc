/// Console reporting shared by the binding's sources: outside text always
/// travels as an argument, never as a format, and no exception leaves a
/// function that Pd (or a C caller) called.
#pragma once

#include <exception>

#include "VVObject.h"
#include "m_pd.h"

/// Prints text as one error line on the Pd console (Pd's error form with no
/// object).
inline void zelmioConsoleError(const char* text) {
    pd_error(nullptr, "%s", text);
}

/// Runs body; an exception it throws is reported on the console as
/// "<where>: <reason>" and goes no further. Answers whether body ended
/// normally.
template <class Body> bool zelmioGuarded(const char* where, Body&& body) noexcept {
    try {
        body();
        return true;
    } catch (const VVException& exception) {
        pd_error(nullptr, "%s: %s", where, exception.what());
    } catch (const std::exception& exception) {
        pd_error(nullptr, "%s: %s", where, exception.what());
    } catch (...) {
        pd_error(nullptr, "%s: unknown exception", where);
    }
    return false;
}
