#pragma once
// The profile's optional <scenario> element: a loop attribute and one <step>
// per step with its duration in ms as an attribute. A step holds <rate> ("in:out"
// or one value for both, in bit/s, 0 or "Unlimited" for no limit) and any of
// the profile's own sections <latency>, <loss>, <duplication>, <reordering>,
// <corruption> and <blocking>, with their children, units and defaults, so a
// step's section reads as the profile's does; what a step leaves out it does
// not change. Elements it does not know are passed over, as an older reader
// passes over the whole element.
#include "scenario/Scenario.h"

#include <QDomDocument>
#include <QDomElement>

// Checks every value as the window's controls would; raises EProfileError
// naming the step, its line and what is wrong.
TScenario ReadProfileScenario(const QDomElement& Element);

// Appends <scenario> to Parent: every section a step names with all its
// children, so it reads back as written.
void WriteProfileScenario(QDomDocument& Document, QDomElement Parent, const TScenario& Scenario);
