#pragma once
// Sets the default locale for one test and restores the previous one.
#include <QLocale>

class TDefaultLocale {
public:
    explicit TDefaultLocale(const QLocale& Locale) { QLocale::setDefault(Locale); }
    ~TDefaultLocale() { QLocale::setDefault(FSaved); }
    TDefaultLocale(const TDefaultLocale&) = delete;
    TDefaultLocale& operator=(const TDefaultLocale&) = delete;

private:
    QLocale FSaved;
};
