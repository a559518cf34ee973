#pragma once
// The rows of the connection list. Each row shows one connection and keeps
// its own copy of it, freed with the row. A refresh rewrites in place the
// rows of connections that are still there, so they keep their position and
// the user's selection; rows of connections that have gone are removed and
// new connections are added at the end. Rows are found through an index
// built once per refresh, so a refresh stays linear in the number of rows.
#include "monitor/NetStat.h"

#include <QTreeWidgetItem>
#include <array>
#include <cstdint>
#include <unordered_map>

class QTreeWidget;

class TConnectionRow final : public QTreeWidgetItem {
public:
    explicit TConnectionRow(const TNetStatEntry& Entry);

    const TNetStatEntry& Entry() const { return FEntry; }
    // Takes the entry's copy and rewrites the four texts from it.
    void Assign(const TNetStatEntry& Entry);

private:
    TNetStatEntry FEntry;
};

// The rows of a list by the protocol and the two endpoints they show.
class TConnectionRowIndex {
public:
    explicit TConnectionRowIndex(const QTreeWidget& List);

    // The position of the first row showing the entry's protocol, local and
    // remote endpoint, or -1.
    int FindConnectionRow(const TNetStatEntry& Entry) const;
    // Makes Row the answer for the entry unless a row already is.
    void Add(const TNetStatEntry& Entry, int Row);

    // The fields the row's first three texts are made of: equal keys give
    // equal texts, so rows are matched without formatting any address.
    struct TKey {
        std::array<uint8_t, 38> Bytes{};
        bool operator==(const TKey& Other) const = default;
    };
    struct THash {
        size_t operator()(const TKey& Key) const;
    };

private:
    std::unordered_map<TKey, int, THash> FRows;
};

// The columns "Protocol", "Local Address", "Remote Address" and "State".
void SetUpConnectionColumns(QTreeWidget& List);

// Brings the rows in line with the connections, as one batch update.
void UpdateConnectionRows(QTreeWidget& List, const TNetStat& Connections);
