#include "VVUnitFamilies.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

double same(double x) {
    return x;
}

// Distance, base metre. Dividing by whole numbers keeps 100 cm exactly 1 m.
double cmToM(double x) {
    return x / 100.0;
}
double mToCm(double x) {
    return x * 100.0;
}
double mmToM(double x) {
    return x / 1000.0;
}
double mToMm(double x) {
    return x * 1000.0;
}

// Temperature, base kelvin: affine mappings.
constexpr double kZeroCelsius = 273.15;
double cToK(double x) {
    return x + kZeroCelsius;
}
double kToC(double x) {
    return x - kZeroCelsius;
}
double fToK(double x) {
    return (x - 32.0) * 5.0 / 9.0 + kZeroCelsius;
}
double kToF(double x) {
    return (x - kZeroCelsius) * 9.0 / 5.0 + 32.0;
}

// Gain, base linear amplitude. Decibels: 20 log10 of the magnitude, so a
// linear 0 is -inf dB and -inf dB is 0. Midi: the common volume curve of
// 0...127 where 127 is unity and the amplitude grows with the square of the
// value (40 log10(midi / 127) dB): 0 is silence, 63.5 is a quarter
// (about -12 dB). A negative amplitude converts by its magnitude.
constexpr double kMidiUnity = 127.0;
double dbToLinear(double x) {
    return std::pow(10.0, x / 20.0);
}
double linearToDb(double x) {
    return 20.0 * std::log10(std::fabs(x));
}
double midiToLinear(double x) {
    const double ratio = x / kMidiUnity;
    return ratio * ratio;
}
double linearToMidi(double x) {
    return kMidiUnity * std::sqrt(std::fabs(x));
}

constexpr VVUnit kNone[] = {{"none", &same, &same}};
constexpr VVUnit kDistance[] = {
    {"m", &same, &same}, {"cm", &cmToM, &mToCm}, {"mm", &mmToM, &mToMm}};
constexpr VVUnit kTemperature[] = {{"C", &cToK, &kToC}, {"F", &fToK, &kToF}, {"K", &same, &same}};
constexpr VVUnit kGain[] = {{"linear", &same, &same},
                            {"dB", &dbToLinear, &linearToDb},
                            {"midi", &midiToLinear, &linearToMidi}};

constexpr std::array<VVUnitFamily, 4> kFamilies = {{
    {"none", kNone},
    {"distance", kDistance},
    {"temperature", kTemperature},
    {"gain", kGain},
}};

} // namespace

const VVUnit* VVUnitFamily::find(VVSymbol unitName) const {
    for (const VVUnit& unit : units)
        if (std::strcmp(unit.name, unitName.c_str()) == 0)
            return &unit;
    return nullptr;
}

const VVUnitFamily* VVFindUnitFamily(VVSymbol name) {
    for (const VVUnitFamily& family : kFamilies)
        if (std::strcmp(family.name, name.c_str()) == 0)
            return &family;
    return nullptr;
}
