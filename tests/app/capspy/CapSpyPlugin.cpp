// A Qt plugin as any user could make one and have the program load
// (QT_PLUGIN_PATH with QT_QPA_GENERIC_PLUGINS, or -plugin): it writes the
// CapEff line of the process it was loaded into to the file CAPSPY_OUT names.
#include <QFile>
#include <QGenericPlugin>

class TCapSpyPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "capspy.json")

public:
    QObject* create(const QString&, const QString&) override {
        QFile Status(QStringLiteral("/proc/self/status"));
        QFile Out(qEnvironmentVariable("CAPSPY_OUT"));
        if (!Status.open(QIODevice::ReadOnly) || !Out.open(QIODevice::WriteOnly))
            return nullptr;
        for (const QByteArray& Line : Status.readAll().split('\n'))
            if (Line.startsWith("CapEff:"))
                Out.write(Line + '\n');
        return nullptr;
    }
};

#include "CapSpyPlugin.moc"
