#pragma once
#include <QString>
#include <string>

// Each prints its figures and returns whether they meet the target.
bool RunLossBench(const QString& selfPath, int count);
bool RunLatencyBench(const std::string& showFolder);
bool RunCueTimingBench();
