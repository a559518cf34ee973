#pragma once
// The filter dialog's protocol list: its seventeen entries in the order the
// user sees them, which is not the order of the stored values, and the
// classes of positions the dialog enables its controls by.
#include "rules/TrafficFilter.h"

#include <QStringList>

QStringList ProtocolListTexts();
TFilterProtocol ProtocolAtPosition(int Position);
// A value outside the enumeration shows as "Any".
int PositionOfProtocol(TFilterProtocol Protocol);

bool IsIPv4Position(int Position);
bool IsIPv6Position(int Position);
bool IsIPPosition(int Position);
// TCP, UDP and TCP/UDP of either family: the entries with port criteria.
bool IsPortPosition(int Position);
