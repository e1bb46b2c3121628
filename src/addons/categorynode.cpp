#include "categorynode.h"

void registerCategoryNodeTypes()
{
    qRegisterMetaType<CategoryNode>("CategoryNode");
    qRegisterMetaType<QList<CategoryNode>>("QList<CategoryNode>");
}
