#pragma once
// Writes TProfileValues as a profile document: UTF-8, indented, one element
// per line, every section present. The "Unlimited" row of the rate table is
// left out; a reader adds it back.
#include "persistence/ProfileValues.h"

#include <QByteArray>

QByteArray WriteProfileDocument(const TProfileValues& Values);
