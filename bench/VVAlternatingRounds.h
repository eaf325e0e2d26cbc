/// A candidate against its reference, timed in one run: the two alternate in
/// batches inside the benchmark loop, so load on a shared machine shifts both
/// alike, and the run is cut into rounds whose ratios show how steady it was.
///
/// Counters set when run() returns:
///   "<name>_ns"       one candidate call, over the whole run
///   "reference_ns"    one reference call, over the whole run
///   "ratio"           the median of the rounds' ratios (candidate / reference)
///   "ratio_min", "ratio_max"  the range of the rounds' ratios
///   "rounds"          the number of rounds
/// The benchmark's own time is the candidate's (use it with UseManualTime()).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <type_traits>
#include <vector>

class VVAlternatingRounds {
public:
    /// batch calls of each side per loop iteration; a round closes once the
    /// candidate has run for at least roundTime.
    VVAlternatingRounds(benchmark::State& state, int batch, std::string name = "candidate",
                        std::chrono::nanoseconds roundTime = std::chrono::milliseconds(20))
        : mState(state), mBatch(batch), mName(std::move(name)), mRoundTime(roundTime) {}

    /// Runs the benchmark loop. Candidate and reference are called with no
    /// argument; the order of the two sides swaps every iteration so that
    /// neither always runs with the other's cache state.
    template <class Candidate, class Reference>
    void run(Candidate&& candidate, Reference&& reference) {
        runPrepared(NoPreparation{}, candidate, NoPreparation{}, reference);
    }

    /// As run, each call of a side preceded by its prepare call, untimed
    /// (for passes that need a fresh set-up: a new table, new texts).
    template <class PrepareCandidate, class Candidate, class PrepareReference, class Reference>
    void runPrepared(PrepareCandidate&& prepareCandidate, Candidate&& candidate,
                     PrepareReference&& prepareReference, Reference&& reference) {
        Duration roundCandidate{};
        Duration roundReference{};
        bool candidateFirst = true;
        for (auto _ : mState) {
            Duration candidateTime{};
            Duration referenceTime{};
            if (candidateFirst) {
                candidateTime = timeBatch(prepareCandidate, candidate);
                referenceTime = timeBatch(prepareReference, reference);
            } else {
                referenceTime = timeBatch(prepareReference, reference);
                candidateTime = timeBatch(prepareCandidate, candidate);
            }
            candidateFirst = !candidateFirst;
            mState.SetIterationTime(std::chrono::duration<double>(candidateTime).count());
            roundCandidate += candidateTime;
            roundReference += referenceTime;
            if (roundCandidate >= mRoundTime)
                closeRound(roundCandidate, roundReference);
        }
        // A short run's only round counts; a longer run's tail only adds time.
        if (mRatios.empty())
            closeRound(roundCandidate, roundReference);
        mCandidateTotal += roundCandidate;
        mReferenceTotal += roundReference;
        report();
    }

private:
    using Clock = std::chrono::steady_clock;
    struct NoPreparation {
        void operator()() const noexcept {}
    };
    using Duration = Clock::duration;

    template <class P, class F> Duration timeBatch(P& prepare, F& f) {
        if constexpr (std::is_same_v<std::decay_t<P>, NoPreparation>) {
            // Nothing to prepare (run): one clock read around the batch.
            const auto begin = Clock::now();
            for (int i = 0; i < mBatch; ++i)
                f();
            return Clock::now() - begin;
        } else {
            Duration total{};
            for (int i = 0; i < mBatch; ++i) {
                prepare();
                const auto begin = Clock::now();
                f();
                total += Clock::now() - begin;
            }
            return total;
        }
    }

    void closeRound(Duration& candidate, Duration& reference) {
        if (reference.count() > 0)
            mRatios.push_back(static_cast<double>(candidate.count()) /
                              static_cast<double>(reference.count()));
        mCandidateTotal += candidate;
        mReferenceTotal += reference;
        candidate = Duration{};
        reference = Duration{};
    }

    void report() {
        const double calls = static_cast<double>(mState.iterations()) * mBatch;
        if (calls <= 0)
            return;
        mState.counters[mName + "_ns"] =
            std::chrono::duration<double, std::nano>(mCandidateTotal).count() / calls;
        mState.counters["reference_ns"] =
            std::chrono::duration<double, std::nano>(mReferenceTotal).count() / calls;
        if (mRatios.empty())
            return;
        std::sort(mRatios.begin(), mRatios.end());
        mState.counters["ratio"] = mRatios[mRatios.size() / 2];
        mState.counters["ratio_min"] = mRatios.front();
        mState.counters["ratio_max"] = mRatios.back();
        mState.counters["rounds"] = static_cast<double>(mRatios.size());
    }

    benchmark::State& mState;
    int mBatch;
    std::string mName;
    Duration mRoundTime;
    Duration mCandidateTotal{};
    Duration mReferenceTotal{};
    std::vector<double> mRatios;
};
