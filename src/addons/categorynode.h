#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One entry of an add-on listing, or one step of the browsing path.
struct CategoryNode
{
    QString name;
    int type = 0;
};

// The bits of CategoryNode::type and the values the add-on host produces.
namespace CategoryType {
inline constexpr int kHoverArrow = 0x02;
inline constexpr int kFolderBit = 0x08;
inline constexpr int kPlayButton = 0x10;
inline constexpr int kPlayableBit = 0x40;

inline constexpr int kPathStep = 1; // also the answer for an index out of range
inline constexpr int kFolder = 8;
inline constexpr int kAddOn = 10;    // an add-on in the list of add-ons
inline constexpr int kPlayable = 80; // 0x50: play button and URL
} // namespace CategoryType

Q_DECLARE_METATYPE(CategoryNode)
Q_DECLARE_METATYPE(QList<CategoryNode>)

// Registers "QList<CategoryNode>" for queued signals; repeated calls are harmless.
void registerCategoryNodeTypes();
