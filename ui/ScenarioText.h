#pragma once
// How the scenario table shows a step: one short text per column, "keep"
// where the step leaves a setting as it is, "off" where it switches an
// impairment off, and otherwise the words of the tabs' own labels.
#include "scenario/Scenario.h"

#include <QString>
#include <QStringList>

// The column headers, in the order of ScenarioCells.
QStringList ScenarioColumns();
QStringList ScenarioCells(const TScenarioStep& Step);
