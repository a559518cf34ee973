/*
 * Matches a fresh set of connections against the rows on show. ApplyConnections maps the present
 * rows by a byte key of protocol and endpoints, then looks each connection up: a match is marked
 * as seen and rewritten if it changed, an unknown one becomes a new row. Removal waits until the
 * lookups are done, because the index holds row positions that a removal would shift. The new rows
 * are appended last, in one call.
 */
#include "monitor/ConnectionRows.h"

#include "gui/Common.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

enum TConnectionColumn { ccProtocol, ccLocal, ccRemote, ccState };

// The key is 1 + 1 + 16 + 16 + 2 + 2 = 38 bytes: protocol, local address version, two address
// slots and two ports. An IPv4 address fills only the start of its slot; the rest stays zero from
// the key's initialiser, and must, since comparison and hash read all 38 bytes.
TConnectionRowIndex::TKey KeyOf(const TNetStatEntry& Entry) {
    TConnectionRowIndex::TKey Key;
    uint8_t* At = Key.Bytes.data();
    *At++ = Entry.Protocol;
    *At++ = Entry.LocalAddr.Ver;
    for (const TIPAddr* Addr : {&Entry.LocalAddr, &Entry.RemoteAddr}) {
        const size_t Size = Addr->Ver == atIPv4 ? sizeof Addr->V4Addr : sizeof Addr->V6Addr;
        std::memcpy(At, &Addr->V4Addr, Size);
        At += sizeof Addr->V6Addr;
    }
    std::memcpy(At, &Entry.LocalPort, sizeof Entry.LocalPort);
    std::memcpy(At + sizeof Entry.LocalPort, &Entry.RemotePort, sizeof Entry.RemotePort);
    return Key;
}

bool SameShown(const TNetStatEntry& A, const TNetStatEntry& B) {
    return A.State == B.State && A.Interface == B.Interface;
}

// Removes the rows not marked as seen, from the last to the first, each run
// of neighbours in one step.
void RemoveStaleRows(QTreeWidget& List, const std::vector<bool>& Seen) {
    // With Seen = {1, 0, 0, 1} the first pass removes nothing and steps over row 3; the second
    // removes rows 1 and 2 in one call. Working from the end leaves lower positions, and so the
    // indexes into Seen, valid.
    int Row = static_cast<int>(Seen.size());
    while (Row > 0) {
        const int End = Row;
        while (Row > 0 && !Seen[Row - 1])
            --Row;
        if (Row < End)
            List.model()->removeRows(Row, End - Row);
        while (Row > 0 && Seen[Row - 1])
            --Row;
    }
}

void ApplyConnections(QTreeWidget& List, const TNetStat& Connections) {
    const int Existing = List.topLevelItemCount();
    TConnectionRowIndex Index(List);
    std::vector<bool> Seen(static_cast<size_t>(Existing), false);
    QList<QTreeWidgetItem*> Added;
    for (const TNetStatEntry& Entry : Connections) {
        const int Row = Index.FindConnectionRow(Entry);
        if (Row < 0) {
            // A position past the existing rows marks the key as taken, so a repeat of a new
            // connection matches neither branch and adds no second row. It need not be the final
            // position: with 3 existing rows the first new one is indexed as 3 but lands at 2 if
            // one stale row goes.
            Index.Add(Entry, Existing + static_cast<int>(Added.size()));
            Added.append(new TConnectionRow(Entry));
        } else if (Row < Existing) {
            Seen[static_cast<size_t>(Row)] = true;
            auto* Item = static_cast<TConnectionRow*>(List.topLevelItem(Row));
            if (!SameShown(Item->Entry(), Entry))
                Item->Assign(Entry);
        }
    }
    RemoveStaleRows(List, Seen);
    List.addTopLevelItems(Added);
}

} // namespace

TConnectionRow::TConnectionRow(const TNetStatEntry& Entry) {
    Assign(Entry);
}

void TConnectionRow::Assign(const TNetStatEntry& Entry) {
    FEntry = Entry;
    setText(ccProtocol, FEntry.ProtocolText());
    setText(ccLocal, FEntry.LocalText());
    setText(ccRemote, FEntry.RemoteText());
    setText(ccState, FEntry.StateText());
}

TConnectionRowIndex::TConnectionRowIndex(const QTreeWidget& List) {
    const int Count = List.topLevelItemCount();
    FRows.reserve(static_cast<size_t>(Count));
    // The cast relies on the list holding no items but TConnectionRow.
    for (int Row = 0; Row < Count; ++Row)
        Add(static_cast<const TConnectionRow*>(List.topLevelItem(Row))->Entry(), Row);
}

int TConnectionRowIndex::FindConnectionRow(const TNetStatEntry& Entry) const {
    const auto Found = FRows.find(KeyOf(Entry));
    return Found == FRows.end() ? -1 : Found->second;
}

void TConnectionRowIndex::Add(const TNetStatEntry& Entry, int Row) {
    FRows.try_emplace(KeyOf(Entry), Row);
}

size_t TConnectionRowIndex::THash::operator()(const TKey& Key) const {
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(Key.Bytes.data()), Key.Bytes.size()));
}

void SetUpConnectionColumns(QTreeWidget& List) {
    List.setColumnCount(4);
    List.setHeaderLabels({QTreeWidget::tr("Protocol"), QTreeWidget::tr("Local Address"),
                          QTreeWidget::tr("Remote Address"), QTreeWidget::tr("State")});
    const int Widths[] = {78, 209, 209, 157};
    for (int Column = 0; Column < 4; ++Column)
        List.setColumnWidth(Column, ScaleForDpi(Widths[Column]));
    // Every row is one line of text; the view need not measure each.
    List.setUniformRowHeights(true);
}

void UpdateConnectionRows(QTreeWidget& List, const TNetStat& Connections) {
    List.setUpdatesEnabled(false);
    if (Connections.Count() == 0)
        List.clear();
    else
        ApplyConnections(List, Connections);
    List.setUpdatesEnabled(true);
}
