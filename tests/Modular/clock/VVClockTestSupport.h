/// Helpers of the clock suites: a log of the clock notifications an object
/// sends, in the order they arrive.
#pragma once

#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "VVCallback.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVValue.h"

/// Observes subject for each named notification and logs "<name> <value>".
class VVNotificationLog {
public:
    // Makes one callback object per notification name, each with its own entry as baton, because
    // the data received does not say which notification it belongs to.
    VVNotificationLog(VVObjectBase& subject, std::initializer_list<const char*> notifications)
        : mSubject(subject) {
        for (const char* name : notifications) {
            // Allocated on its own because the callback keeps the entry's raw address, which must
            // not change when the vector grows.
            auto entry = std::make_unique<Entry>(Entry{this, name, VVObject(VVSymbol("callback"))});
            VVObjectBase* callback = entry->callback.instance();
            EXPECT_EQ(kVVErrNone, callback->setAttributeValue(VVSymbol("function"),
                                                              VVValue(reinterpret_cast<void*>(
                                                                  &VVNotificationLog::record))));
            EXPECT_EQ(kVVErrNone, callback->setAttributeValue(
                                      VVSymbol("baton"), VVValue(static_cast<void*>(entry.get()))));
            EXPECT_EQ(kVVErrNone, callback->setAttributeValue(VVSymbol("notification"),
                                                              VVValue(VVSymbol(name))));
            EXPECT_EQ(kVVErrNone, subject.registerObserverForNotifications(entry->callback));
            mEntries.push_back(std::move(entry));
        }
    }
    // Unregisters before the entries are freed, so no callback is left on the subject with a
    // dangling baton. The subject must therefore outlive the log.
    ~VVNotificationLog() {
        for (const auto& entry : mEntries)
            EXPECT_EQ(kVVErrNone, mSubject.unregisterObserverForNotifications(entry->callback));
    }
    // Entries point back to this log, and the destructor unregisters their callbacks, so a copy
    // would log into the wrong object and unregister twice.
    VVNotificationLog(const VVNotificationLog&) = delete;
    VVNotificationLog& operator=(const VVNotificationLog&) = delete;

    std::vector<std::string> lines;

private:
    struct Entry {
        VVNotificationLog* log;
        std::string name;
        VVObject callback;
    };
    // Finds its entry through the baton and writes the name followed by each number. A float64 of
    // 100.0 is printed without decimals, giving "ClockOffsetChanged 100".
    static VVErr record(const VVValue& baton, const VVValue& data) {
        auto* entry = static_cast<Entry*>(baton[0].pointer());
        std::ostringstream line;
        line << entry->name;
        for (const VVElement& element : data)
            line << ' ' << element.as<double>(); // the clock notifies float64 only
        entry->log->lines.push_back(line.str());
        return kVVErrNone;
    }
    VVObjectBase& mSubject;
    std::vector<std::unique_ptr<Entry>> mEntries;
};
