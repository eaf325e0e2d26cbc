/// Test helper: while alive, collects everything written through the log
/// functions (VVLogMessage, VVLogWarning, VVLogError, VVLogDebug) instead of
/// writing it to standard error, and restores the previous sink when
/// destroyed. One capture at a time; any thread may log into it.
#pragma once

#include "VVBase.h"

#include <mutex>
#include <string>
#include <vector>

class VVLogCapture {
public:
    VVLogCapture() {
        {
            std::scoped_lock lock(state().mutex);
            state().writes.clear();
        }
        mPrevious = VVSetLogSink(&VVLogCapture::collect);
    }
    ~VVLogCapture() { VVSetLogSink(mPrevious); }
    VVLogCapture(const VVLogCapture&) = delete;
    VVLogCapture& operator=(const VVLogCapture&) = delete;

    /// Each text handed to the sink, one entry per log call, in order.
    std::vector<std::string> writes() const {
        std::scoped_lock lock(state().mutex);
        return state().writes;
    }

    /// Everything written, concatenated.
    std::string text() const {
        std::string all;
        for (const std::string& write : writes())
            all += write;
        return all;
    }

    /// Forgets what was collected so far.
    void reset() {
        std::scoped_lock lock(state().mutex);
        state().writes.clear();
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<std::string> writes;
    };
    static State& state() {
        static State captured;
        return captured;
    }
    static void collect(const char* text) {
        std::scoped_lock lock(state().mutex);
        state().writes.emplace_back(text);
    }

    VVLogSink mPrevious = nullptr;
};
