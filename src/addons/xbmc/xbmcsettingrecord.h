#pragma once

#include <QString>
#include <QStringList>

class XbmcPlugin;

// One add-on setting, from settings.xml or added by a script.
struct XbmcSettingRecord
{
    // Type codes of settings.xml; 0 for a type without a code (dropped).
    enum Type {
        kNone = 0,
        kEnum = 1,
        kFolder = 2,
        kLabelEnum = 3,
        kText = 4,
        kBool = 5,
        kSelect = 6,
        kAddedByScript = 7
    };

    QString id;
    int label = 0; // string-table id of the caption
    int type = kNone;
    QStringList values; // the choices
    QString value;

    // The value; an empty select setting answers the localized text of its
    // first choice.
    QString effectiveValue(const XbmcPlugin* plugin) const;

    static int typeCode(const QString& typeText);
};
