/*
 * Looks the popup service up again on each call.
 */
#include "Dorvane.MainDataPopup.Intf.h"

std::shared_ptr<IDorvaneMainDataPopup> DorvaneMainDataPopup()
{
    return GetService<IDorvaneMainDataPopup>();
}
