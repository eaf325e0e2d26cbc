/// What a Pd scenario test file defines (see ZelmioPdScenarioTestMain.cpp):
/// the scenario, started on Pd's thread from the external's setup routine,
/// driven afterwards by Pd clocks of its own, and the question of whether it
/// has finished (asked on Pd's thread). Its suites then check what it saw.
#pragma once

void zelmioScenarioStart();
bool zelmioScenarioFinished();
