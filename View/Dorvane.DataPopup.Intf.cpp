/*
 * Looks the service up anew at each call, keeping nothing between.
 */
#include "Dorvane.DataPopup.Intf.h"

std::shared_ptr<IDorvaneDataPopup> DorvaneDataPopup()
{
    return GetService<IDorvaneDataPopup>();
}
