/// Runs a test body that needs a process of its own (the one-time start-ups)
/// in a fresh child process: this executable run again, so every run of the
/// test, repeated or shuffled, starts from nothing.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

/// Runs body in a child process; the failures it records there are written to
/// the child's error output, shown by the failure of the parent's test.
#define VV_EXPECT_IN_FRESH_PROCESS(body)                                                           \
    do {                                                                                           \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                            \
        EXPECT_EXIT(                                                                               \
            {                                                                                      \
                ::testing::TestPartResultArray failures;                                           \
                {                                                                                  \
                    ::testing::ScopedFakeTestPartResultReporter reporter(                          \
                        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS,        \
                        &failures);                                                                \
                    body();                                                                        \
                }                                                                                  \
                for (int i = 0; i < failures.size(); ++i)                                          \
                    std::cerr << failures.GetTestPartResult(i) << '\n';                            \
                std::cerr.flush();                                                                 \
                std::_Exit(failures.size() == 0 ? 0 : 1);                                          \
            },                                                                                     \
            ::testing::ExitedWithCode(0), "");                                                     \
    } while (false)
