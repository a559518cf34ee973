#include "persistence/ProfileWriter.h"

#include "persistence/ProfileScenario.h"

#include <QDomDocument>
#include <algorithm>

namespace {

class TDocumentBuilder {
public:
    QDomDocument Document;

    QDomElement Add(QDomNode Parent, const QString& Name) {
        return Parent.appendChild(Document.createElement(Name)).toElement();
    }
    // A reader drops text made only of blanks and line breaks, so such a value
    // goes into a CDATA section, which readers keep as it is.
    void Add(QDomNode Parent, const QString& Name, const QString& Value) {
        const bool OnlyBlanks =
            !Value.isEmpty() && std::all_of(Value.begin(), Value.end(), [](QChar C) {
                return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r';
            });
        Add(Parent, Name)
            .appendChild(OnlyBlanks ? QDomNode(Document.createCDATASection(Value))
                                    : QDomNode(Document.createTextNode(Value)));
    }
    void Add(QDomNode Parent, const QString& Name, int32_t Value) {
        Add(Parent, Name, QString::number(Value));
    }
    void Add(QDomNode Parent, const QString& Name, bool Value) {
        Add(Parent, Name, Value ? QStringLiteral("true") : QStringLiteral("false"));
    }
};

QString AddressText(const TIPAddr& Addr) {
    return QString::fromStdString(Addr.ToString());
}

void AddGeneral(TDocumentBuilder& B, QDomElement Root, const TProfileGeneral& General) {
    const QDomElement Element = B.Add(Root, QStringLiteral("general"));
    const QDomElement Rates = B.Add(Element, QStringLiteral("rates"));
    if (General.Rates)
        for (const TShapingRate& Rate : *General.Rates) {
            if (Rate.IsUnlimited())
                continue;
            const QDomElement Item = B.Add(Rates, QStringLiteral("item"));
            B.Add(Item, QStringLiteral("name"), QString::fromStdString(Rate.Name));
            B.Add(Item, QStringLiteral("rate"), QString::fromStdString(Rate.RateText()));
        }
    B.Add(Element, QStringLiteral("direction"), General.Direction);
    B.Add(Element, QStringLiteral("rateindex"), General.RateIndex);
    B.Add(Element, QStringLiteral("cardindex"), General.CardIndex);
}

void AddImpairments(TDocumentBuilder& B, QDomElement Root, const TProfileValues& V) {
    QDomElement E = B.Add(Root, QStringLiteral("latency"));
    B.Add(E, QStringLiteral("enabled"), V.Latency->Enabled);
    B.Add(E, QStringLiteral("type"), V.Latency->Type);
    B.Add(E, QStringLiteral("delayfrom"), V.Latency->DelayFrom);
    B.Add(E, QStringLiteral("delayto"), V.Latency->DelayTo);
    B.Add(E, QStringLiteral("impact"), V.Latency->Impact);
    B.Add(E, QStringLiteral("correlation"), V.Latency->Correlation);
    E = B.Add(Root, QStringLiteral("loss"));
    B.Add(E, QStringLiteral("enabled"), V.Loss->Enabled);
    B.Add(E, QStringLiteral("impact"), V.Loss->Impact);
    B.Add(E, QStringLiteral("type"), V.Loss->Type);
    B.Add(E, QStringLiteral("burstlo"), V.Loss->BurstLo);
    B.Add(E, QStringLiteral("bursthi"), V.Loss->BurstHi);
    E = B.Add(Root, QStringLiteral("duplication"));
    B.Add(E, QStringLiteral("enabled"), V.Duplication->Enabled);
    B.Add(E, QStringLiteral("impact"), V.Duplication->Impact);
    B.Add(E, QStringLiteral("type"), V.Duplication->Type);
    E = B.Add(Root, QStringLiteral("reordering"));
    B.Add(E, QStringLiteral("enabled"), V.Reordering->Enabled);
    B.Add(E, QStringLiteral("impact"), V.Reordering->Impact);
    B.Add(E, QStringLiteral("gap"), V.Reordering->Gap);
}

void AddOtherSections(TDocumentBuilder& B, QDomElement Root, const TProfileValues& V) {
    QDomElement E = B.Add(Root, QStringLiteral("corruption"));
    B.Add(E, QStringLiteral("enabled"), V.Corruption->Enabled);
    B.Add(E, QStringLiteral("impact"), V.Corruption->Impact);
    B.Add(E, QStringLiteral("type"), V.Corruption->Type);
    B.Add(E, QStringLiteral("berval"), V.Corruption->BerValue);
    B.Add(E, QStringLiteral("time"), V.Corruption->Time);
    E = B.Add(Root, QStringLiteral("capture"));
    B.Add(E, QStringLiteral("enabled"), V.Capture->Enabled);
    B.Add(E, QStringLiteral("before"), V.Capture->Before);
    B.Add(E, QStringLiteral("after"), V.Capture->After);
    B.Add(E, QStringLiteral("writemode"), V.Capture->WriteMode);
    E = B.Add(Root, QStringLiteral("blocking"));
    B.Add(E, QStringLiteral("enabled"), V.Blocking->Enabled);
    B.Add(E, QStringLiteral("portlist"), V.Blocking->PortList);
}

void AddGroups(TDocumentBuilder& B, QDomElement Root, const TGroupList& Groups) {
    const QDomElement Element = B.Add(Root, QStringLiteral("groups"));
    for (int I = 0; I < Groups.Count(); ++I) {
        QDomElement Group = B.Add(Element, QStringLiteral("group"));
        Group.setAttribute(QStringLiteral("name"), QString::fromStdString(Groups.Name(I)));
        for (const TIPAddr& Addr : Groups.GroupAddresses(I))
            B.Add(Group, QStringLiteral("item"), AddressText(Addr));
    }
}

void AddEndpoint(TDocumentBuilder& B, QDomElement Filter, const QString& Side,
                 const TFilterEndpoint& Endpoint) {
    const QDomElement Element = B.Add(Filter, Side);
    const QDomElement Address = B.Add(Element, QStringLiteral("address"));
    B.Add(Address, QStringLiteral("type"), int32_t(Endpoint.AddrKind));
    B.Add(Address, QStringLiteral("address-1"), AddressText(Endpoint.Addr));
    B.Add(Address, QStringLiteral("address-2"), AddressText(Endpoint.AddrTo));
    B.Add(Address, QStringLiteral("mac"), QString::fromStdString(HWAddrToStr(Endpoint.MacAddr)));
    B.Add(Address, QStringLiteral("groupid"), Endpoint.GroupIndex);
    const QDomElement Port = B.Add(Element, QStringLiteral("port"));
    B.Add(Port, QStringLiteral("type"), int32_t(Endpoint.PortKind));
    const QDomElement Items = B.Add(Port, QStringLiteral("items"));
    for (uint16_t Number : Endpoint.Ports)
        B.Add(Items, QStringLiteral("item"), int32_t(Number));
}

void AddFilter(TDocumentBuilder& B, QDomElement Root, const TTrafficFilter& Filter) {
    const QDomElement Element = B.Add(Root, QStringLiteral("filter"));
    B.Add(Element, QStringLiteral("enabled"), int32_t(Filter.Scope));
    B.Add(Element, QStringLiteral("protocol"), int32_t(Filter.Protocol));
    B.Add(Element, QStringLiteral("vlanid"), int32_t(Filter.VlanId));
    AddEndpoint(B, Element, QStringLiteral("source"), Filter.Source);
    AddEndpoint(B, Element, QStringLiteral("destination"), Filter.Destination);
}

// Sections a caller left out are written with the values a reader would
// assume for them, so every document has the same shape.
TProfileValues Completed(TProfileValues Values) {
    Values.General = Values.General.value_or(TProfileGeneral{});
    Values.Latency = Values.Latency.value_or(TProfileLatency{});
    Values.Loss = Values.Loss.value_or(TProfileLoss{});
    Values.Duplication = Values.Duplication.value_or(TProfileDuplication{});
    Values.Reordering = Values.Reordering.value_or(TProfileReordering{});
    Values.Corruption = Values.Corruption.value_or(TProfileCorruption{});
    Values.Capture = Values.Capture.value_or(TProfileCapture{});
    Values.Blocking = Values.Blocking.value_or(TProfileBlocking{});
    Values.Filter = Values.Filter.value_or(TTrafficFilter{});
    return Values;
}

} // namespace

QByteArray WriteProfileDocument(const TProfileValues& Source) {
    const TProfileValues Values = Completed(Source);
    TDocumentBuilder B;
    B.Document.appendChild(B.Document.createProcessingInstruction(
        QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
    const QDomElement Root = B.Add(B.Document, QStringLiteral("simulator-profile"));
    AddGeneral(B, Root, *Values.General);
    AddImpairments(B, Root, Values);
    AddOtherSections(B, Root, Values);
    AddGroups(B, Root, Values.Groups);
    AddFilter(B, Root, *Values.Filter);
    if (Values.Scenario)
        WriteProfileScenario(B.Document, Root, *Values.Scenario);
    return B.Document.toByteArray(2);
}
