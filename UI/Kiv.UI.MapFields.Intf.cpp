/*
 * Looks the mapping service up in the service registry at each call.
 */
#include "Kiv.UI.MapFields.Intf.h"

std::shared_ptr<IMapFields> MapFields()
{
    return GetService<IMapFields>();
}
