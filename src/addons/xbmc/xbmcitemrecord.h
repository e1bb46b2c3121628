#pragma once

#include <QString>

// What an add-on sets on a list item; the listing keeps copies.
struct XbmcItemRecord
{
    QString label;
    QString label2;
    QString iconImage;
    QString thumbnailImage;
    QString path; // the plugin URL of a folder, the address of a playable item
    bool isFolder = false;
};
