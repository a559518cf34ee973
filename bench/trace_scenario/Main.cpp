// The <scenario> element a profile holds for a delivery-opportunity trace, as
// the program's own reader and profile writer make it, for the trace rows of
// bench/accuracy_scenario.sh: the row then measures the reading of the trace
// as well as its playing. Its bins are a second long, as the seconds the row
// judges; the window's import counts in 100 ms bins.
//   lb_trace_scenario TRACE   prints the element on one line: a step a second,
//                             the rate limiting outgoing traffic
#include "persistence/ProfileScenario.h"
#include "scenario/TraceReader.h"

#include <QDomDocument>
#include <QString>
#include <QTextStream>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lb_trace_scenario TRACE\n");
        return 2;
    }
    try {
        std::ifstream Trace(argv[1], std::ios::binary);
        if (!Trace)
            throw std::runtime_error(std::string("cannot open ") + argv[1]);
        const TScenario Scenario = ReadOpportunityTrace(Trace, tdOutgoing, 1000);
        QDomDocument Document;
        QDomElement Profile = Document.createElement(QStringLiteral("simulator-profile"));
        Document.appendChild(Profile);
        WriteProfileScenario(Document, Profile, Scenario);
        QString Element;
        QTextStream Stream(&Element);
        Profile.firstChild().save(Stream, -1);
        Stream.flush();
        std::printf("%s\n", Element.toUtf8().constData());
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "lb_trace_scenario: %s\n", Error.what());
        return 1;
    }
    return 0;
}
