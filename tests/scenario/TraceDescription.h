#pragma once
// A step read from a trace as one line of text, so that tables of cases can
// state whole scenarios: "250ms rate 1000000:0 latency 20 loss 5". Latency
// and loss print their value only in the form the readers produce (fixed on
// every frame; percentage in single frames) and print the whole record
// otherwise, so a wrong mode or flag shows as a difference.
#include "scenario/Scenario.h"

#include <string>
#include <vector>

std::string DescribeStep(const TScenarioStep& Step);
std::vector<std::string> DescribeSteps(const TScenario& Scenario);
